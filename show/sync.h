// The two flags through which the music drives the show, and the music player.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// Non-zero while the current scene phase goes on; a phase marker stores 0.
extern std::atomic<int> noexit;
// Set to 1 by an accent marker; scenes that react to accents clear it.
extern std::atomic<int> effekt;
// Ends playsong's update cycle when non-zero. Nothing in the show sets it.
extern std::atomic<int> premature;

// Where playsong is with its module: loading it, playing it (or done with
// it), or unable to load it.
enum { SONG_LOADING, SONG_PLAYING, SONG_FAILED };
extern std::atomic<int> song_state;

constexpr int16_t SYNC_HANDLE_NEXT = 34;
constexpr int16_t SYNC_HANDLE_EFFEKT = 35;

// Called on the music thread for every voice the mixer takes up.
void mixer_sync_hook(int16_t handle);

// Plays the module at path once through; returns when it has ended or failed to load.
void playsong(const char *path);
// The module's length in samples of output, mixed through once without a
// device (its markers have no effect); 0 when it does not load.
int64_t song_length(const char *path);
// Where the sound goes when the show is paced by frames (see show/clock.h):
// each mixed block, count stereo samples of 16 bits. Null: nowhere.
void set_sound_sink(void (*sink)(const int16_t *samples, size_t count));

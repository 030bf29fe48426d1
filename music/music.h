// Playing the show's module: the music thread's work, the marker check that
// the mixer runs for every voice it takes up, and the sink for rendered sound.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The show's music, relative to the folder the program runs in.
inline constexpr const char *music_path = "data/vorn.it";

// Called on the music thread for every voice the mixer takes up: a marker
// handle stores into its flag at once or when heard (see music/clock.h).
void mixer_sync_hook(int16_t handle);

// Where the music starts: at order `order` of the module (0: its beginning),
// whose first sample is stream position `position` of the whole song. The
// song's first tick is mixed unheard before the order is set, so that the
// settings of its first row hold (the channels' panning). The music is then
// mixed silently, its markers queued, until stream position `mix_to`, before
// anything is heard or handed to a sink.
struct MusicStart {
    int order;
    int64_t position;
    int64_t mix_to;
};
// The start of the next playsong (not of song_length's pass): from the
// beginning unless set (order 0 with mix_to 0); each playsong takes it and
// clears it.
void music_start_at(const MusicStart &start);

// Plays the module at path once through; returns when it has ended, failed
// to load or was stopped (premature).
void playsong(const char *path);
// The module's length in samples of output, mixed through once without a
// device (its markers have no effect); 0 when it does not load. With
// markers, also every marker the mixer took up, in order: (stream position,
// handle).
int64_t song_length(const char *path, std::vector<std::pair<int64_t, int16_t>> *markers = nullptr);
// The module mixed without a device from start (null: its beginning) to its
// end: stereo samples of 16 bits, from stream position start->position on.
// Empty when it does not load. Its markers have no effect.
std::vector<int16_t> song_mix(const char *path, const MusicStart *start = nullptr);
// The same, only as far as stream position until (or the module's end),
// keeping the samples in samples unless null; returns the position reached,
// -1 when the module does not load. What a jump's music costs.
int64_t song_mix_to(const char *path, const MusicStart *start, int64_t until, std::vector<int16_t> *samples);
// The stream position at which each order of the module's list begins to
// play, mixed from its beginning (-1 for an order never played).
std::vector<int64_t> song_order_starts(const char *path);
// Where the sound goes when the show is paced by frames (see music/clock.h):
// each mixed block, count stereo samples of 16 bits, and a null block once
// the music has ended. Null: nowhere. Returns the sink set before.
using SoundSink = void (*)(const int16_t *samples, size_t count);
SoundSink set_sound_sink(SoundSink sink);

// The loudness of what is heard, from 0 (silent) to music_full_volume (the
// music as mixed, the default); any thread may set it. Only the sound given
// to the output changes, never the music's time or its markers; natively it
// reaches the sound the device already holds too, within 20 ms or so. A
// rendering and its sink are never changed.
inline constexpr int music_full_volume = 256;
void music_set_volume(int volume);
int music_volume();

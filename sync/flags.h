// The flags through which the music drives the show, shared by the music
// thread and the show thread; each is one atomic word with relaxed ordering.
#pragma once
#include <atomic>
#include <cstdint>

// Non-zero while the current scene phase goes on; a phase marker stores 0.
extern std::atomic<int> noexit;
// Set to 1 by an accent marker; scenes that react to accents clear it.
extern std::atomic<int> effekt;
// Non-zero once a stop was asked for (Escape, the window's close button,
// Ctrl-C, kill, the page's leave button): the music's update cycle ends and
// the show leaves at its next frame or wait.
extern std::atomic<int> premature;

// Non-zero while the viewer has paused the show (Space): the show holds its
// next present and the music its output, until it is cleared again.
extern std::atomic<int> paused;

// Where the music is with its module: loading it, playing it, unable to
// load it, or done with it (its output has played out or was stopped).
enum { SONG_LOADING, SONG_PLAYING, SONG_FAILED, SONG_ENDED };
extern std::atomic<int> song_state;

// The sample handles of the module's two marker samples.
constexpr int16_t SYNC_HANDLE_NEXT = 34;
constexpr int16_t SYNC_HANDLE_EFFEKT = 35;

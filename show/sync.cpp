// The synchronisation flags and the marker check that the mixer runs per voice start.
#include "show/sync.h"

#include "show/clock.h"

std::atomic<int> noexit{1};
std::atomic<int> effekt{0};
std::atomic<int> premature{0};
std::atomic<int> song_state{SONG_LOADING};

void mixer_sync_hook(int16_t handle)
{
    // Stored at once, or when the marker is heard: see show/clock.h.
    clock_marker(handle);
}

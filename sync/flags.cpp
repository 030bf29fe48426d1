// The synchronisation flags and the stop request.
#include "sync/flags.h"

std::atomic<int> noexit{1};
std::atomic<int> effekt{0};
std::atomic<int> premature{0};
std::atomic<int> paused{0};
std::atomic<int> song_state{SONG_LOADING};

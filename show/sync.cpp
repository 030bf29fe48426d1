// The synchronisation flags and the marker check that the mixer runs per voice start.
#include "show/sync.h"

std::atomic<int> noexit{1};
std::atomic<int> effekt{0};
std::atomic<int> premature{0};

void mixer_sync_hook(int16_t handle)
{
    if (handle == SYNC_HANDLE_NEXT)
        noexit.store(0, std::memory_order_relaxed);
    else if (handle == SYNC_HANDLE_EFFEKT)
        effekt.store(1, std::memory_order_relaxed);
}

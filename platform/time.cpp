// The monotonic clock, the same in a native process and a browser tab.
#include "platform/time.h"

#include <ctime>

double clock_now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

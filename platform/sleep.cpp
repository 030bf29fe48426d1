// Waiting in a native process: nanosleep, and presents that show themselves.
#include "platform/time.h"

#include <cerrno>
#include <ctime>

void clock_sleep_until(double when)
{
    double left = when - clock_now();
    if (left <= 0)
        return;
    timespec t;
    t.tv_sec = static_cast<time_t>(left);
    t.tv_nsec = static_cast<long>((left - static_cast<double>(t.tv_sec)) * 1e9);
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

void platform_wait_for_refresh()
{
    // The display's own present waits for its refresh, or the show keeps
    // its own pace.
}

void platform_hand_back()
{
    // A native thread has the machine's other threads beside it.
}

void platform_set_wait_work(void (*)())
{
    // A native thread sleeps; the music has a thread of its own.
}

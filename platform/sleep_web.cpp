// Waiting in a browser tab: the show runs on the page's thread, so
// every present and every sleep hands the thread back to the page (the
// program is built with Emscripten's ASYNCIFY) and does the wait's work
// (mixing the music) first.
#include "platform/time.h"

#include <emscripten.h>

extern "C" {
// In web/library.js: resumes at the page's next animation frame.
void web_page_refresh();
}

namespace {
void (*wait_work)() = nullptr;

void do_wait_work()
{
    if (wait_work)
        wait_work();
}
} // namespace

void clock_sleep_until(double when)
{
    // Short naps, so that the wait's work is done while sleeping.
    for (;;) {
        do_wait_work();
        double left = when - clock_now();
        if (left <= 0)
            return;
        emscripten_sleep(static_cast<unsigned>((left < 0.02 ? left : 0.02) * 1000));
    }
}

void platform_wait_for_refresh()
{
    do_wait_work();
    web_page_refresh();
}

void platform_hand_back()
{
    emscripten_sleep(0);
}

void platform_set_wait_work(void (*work)())
{
    wait_work = work;
}

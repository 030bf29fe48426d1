// The show's waits in a browser tab: the show runs on the page's thread, so
// every present and every sleep hands the thread back to the page (the
// program is built with Emscripten's ASYNCIFY), and mixes the music first.
#ifdef __EMSCRIPTEN__
#include "show/web.h"

#include "show/clock.h"

#include <emscripten.h>

extern "C" {
// In web/library.js: resumes at the page's next animation frame.
void web_page_refresh();
}

void web_wait_for_refresh()
{
    web_music_pump();
    web_page_refresh();
}

void web_sleep_until(double when)
{
    // Short naps, so that the music's queue is topped up while sleeping.
    for (;;) {
        web_music_pump();
        double left = when - clock_now();
        if (left <= 0)
            return;
        emscripten_sleep(static_cast<unsigned>((left < 0.02 ? left : 0.02) * 1000));
    }
}
#endif

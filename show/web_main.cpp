// The program's entry in a browser tab: the page calls main after the click
// that lets it play sound, with the options from its address. The show runs
// on the page's thread and the music is mixed in its waits (show/web.h).
#ifdef __EMSCRIPTEN__
#include "display/gfx.h"
#include "show/clock.h"
#include "show/options.h"
#include "show/show.h"
#include "show/sync.h"
#include "show/web.h"

#include <emscripten.h>
#include <pthread.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

namespace {

// The closing banner: after the whole show, and here also when the show is
// left early (the page shows it over the canvas either way).
void closing_banner()
{
    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
}

} // namespace

// The page's leave button: the show ends at its next frame or wait, as on a
// stop request.
extern "C" EMSCRIPTEN_KEEPALIVE void web_leave()
{
    premature.store(1, std::memory_order_relaxed);
}

// The show and the music share the page's one thread, which keeps its name.
extern "C" int pthread_setname_np(pthread_t, const char *)
{
    return 0;
}

// The end of the show thread's work. In the browser the show runs on the
// page's thread, called from main, so the rest of the show's end follows
// here: the music plays out, then the closing banner.
extern "C" void pthread_exit(void *)
{
    while (!web_music_done())
        web_sleep_until(clock_now() + 0.02);
    if (premature.load(std::memory_order_relaxed)) {
        printf("Leaving the vorn...\n");
        exit(0);
    }
    exit(song_state.load(std::memory_order_relaxed) == SONG_FAILED ? 3 : 1);
}

int main(int argc, char **argv)
{
    ShowOptions options;
    int status = take_options(argc, argv, options);
    if (status >= 0)
        return status;
    clock_setup(ClockMode::heard, options.audio_delay_ms);
    gfx_set_pacing(true);
    // Escape and the leave button end the program through exit().
    atexit(closing_banner);

    printf("Vorn version %s\n", "16.845");
    printf("Loading...\n");
    fflush(stdout);
    web_music_start("data/vorn.it");
    show_thread_main(nullptr);
}
#endif

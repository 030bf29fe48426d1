// The program's entry in a browser tab: the page calls main after the click
// that lets it play sound, with the options from its address. The show runs
// on the page's thread and the music is mixed in its waits.
#include "app/ending.h"
#include "app/options.h"
#include "display/gfx.h"
#include "music/clock.h"
#include "music/music.h"
#include "music/player_web.h"
#include "platform/time.h"
#include "show/show.h"
#include "sync/flags.h"

#include <emscripten.h>
#include <cstdlib>

// The page's leave button: the show ends at its next frame or wait, as on a
// stop request.
extern "C" EMSCRIPTEN_KEEPALIVE void web_leave()
{
    premature.store(1, std::memory_order_relaxed);
}

int main(int argc, char **argv)
{
    ShowOptions options;
    int taken = take_options(argc, argv, options, true);
    if (taken >= 0)
        return taken;
    clock_setup(ClockMode::heard, options.audio_delay_ms);
    gfx_set_pacing(true);
    gfx_set_present_listener(show_presented);
    gfx_set_leave(show_leaving);
    // The page shows the closing banner over the canvas however the show
    // ends, Escape and the leave button included.
    atexit(say_closing_banner);

    say_opening();
    web_music_start(music_path);
    ShowEnd end = run_show();
    // The show is over: the music plays out, then the program ends.
    while (!web_music_done())
        clock_sleep_until(clock_now() + 0.02);
    exit(end_show(end, false));
}

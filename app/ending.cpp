// The program's opening lines, its ending and its exit statuses.
#include "app/ending.h"

#include "app/version.h"
#include "display/present.h"
#include "display/xlost.h"
#include "show/show.h"
#include "sync/flags.h"

#include <cstdio>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

// The display's own ending, when its X server goes away, is a show without a window.
static_assert(display_lost_status == EXIT_NO_SHOW);

void say_opening()
{
    printf("Vorn version %s\n", vorn_version);
    printf("Loading...\n");
    fflush(stdout);
}

void say_closing_banner()
{
    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
}

int end_show(ShowEnd end, bool banner)
{
    if (end == ShowEnd::complete && premature.load(std::memory_order_relaxed))
        end = ShowEnd::left;
    switch (end) {
    case ShowEnd::left:
        gfx_end_rate_line();
        printf("Leaving the vorn...\n");
        fflush(stdout);
        return EXIT_LEFT;
    case ShowEnd::no_memory:
    case ShowEnd::no_window: return EXIT_NO_SHOW;
    case ShowEnd::no_music:
        if (banner)
            say_closing_banner();
        return EXIT_NO_MUSIC;
    case ShowEnd::complete: break;
    }
    if (banner)
        say_closing_banner();
    return EXIT_COMPLETE;
}

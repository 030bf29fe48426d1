// The program's opening lines, its ending and its exit statuses.
#include "app/ending.h"

#include "app/version.h"
#include "display/gfx.h"
#include "sync/flags.h"

#include <cstdio>
#include <cstdlib>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

void say_opening()
{
    printf("Vorn version %s\n", vorn_version);
    printf("Loading...\n");
    fflush(stdout);
}

void say_leaving()
{
    printf("Leaving the vorn...\n");
    fflush(stdout);
}

void say_closing_banner()
{
    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
}

void leave_show()
{
    say_leaving();
    close_gfx();
    exit(EXIT_LEFT);
}

int show_status()
{
    if (premature.load(std::memory_order_relaxed))
        return EXIT_LEFT;
    return song_state.load(std::memory_order_relaxed) == SONG_FAILED ? EXIT_NO_MUSIC : EXIT_COMPLETE;
}

// Program entry: starts the music thread and the show thread, waits for both.
#include "display/gfx.h"
#include "show/clock.h"
#include "show/options.h"
#include "show/show.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

int main(int argc, char **argv)
{
    ShowOptions options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        fprintf(stderr, "vorn: %s\nTry 'vorn --help' for more information.\n", error.c_str());
        return 2;
    }
    if (options.help) {
        fputs(options_help(), stdout);
        return 0;
    }
    if (!options.timing_log.empty() && !gfx_set_timing_log(options.timing_log.c_str())) {
        fprintf(stderr, "vorn: cannot write the timing log %s: %s\n", options.timing_log.c_str(),
                strerror(errno));
        return 2;
    }
    // The live show: markers act when they are heard, frames keep the
    // display's pace.
    clock_setup(ClockMode::heard, options.audio_delay_ms);
    gfx_set_pacing(true);

    printf("Vorn version %s\n", "16.845");
    printf("Loading...\n");
    fflush(stdout);

    pthread_t music_thread, show_thread;
    int err = pthread_create(&music_thread, nullptr, music_thread_main, nullptr);
    if (err) {
        printf("Cannot start the music thread: %s\n", strerror(err));
        return 2;
    }
    err = pthread_create(&show_thread, nullptr, show_thread_main, nullptr);
    if (err) {
        printf("Cannot start the show thread: %s\n", strerror(err));
        fflush(stdout);
        _exit(2);
    }

    printf("Waiting for libmikmod thread to exit...\n");
    fflush(stdout);
    pthread_join(music_thread, nullptr);
    printf("Waiting for vorn thread to exit...\n");
    fflush(stdout);
    pthread_join(show_thread, nullptr);

    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
    return 1;
}

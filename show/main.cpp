// Program entry: starts the music thread and the show thread, waits for both.
#include "display/gfx.h"
#include "show/clock.h"
#include "show/options.h"
#include "show/record.h"
#include "show/show.h"
#include "show/sync.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

#ifndef VORN_HOMEPAGE
#define VORN_HOMEPAGE "https://qev.example.org/vorn"
#endif

namespace {

// The first Ctrl-C or kill asks the show to end; a second one ends the
// process at once, should the show not be able to.
void request_stop(int signal_number)
{
    if (premature.exchange(1, std::memory_order_relaxed)) {
        ::signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ShowOptions options;
    int status = take_options(argc, argv, options);
    if (status >= 0)
        return status;
    bool rendering = !options.record.empty() || !options.frame_hashes.empty();
    if (rendering) {
        // Rendered: no window, no sound device; the music's time passes a
        // frame at a time.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        clock_setup(ClockMode::frames, 0);
        RecordSettings settings;
        settings.video = options.record;
        settings.scale = options.record_scale;
        settings.hashes = options.frame_hashes;
        settings.save_frame = options.save_frame;
        const std::string &beside = options.record.empty() ? options.frame_hashes : options.record;
        size_t slash = beside.rfind('/');
        settings.save_path = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) +
                             "frame-" + std::to_string(options.save_frame) + ".ppm";
        settings.song_samples = song_length(music_path);
        std::string error;
        if (!record_open(settings, error)) {
            fprintf(stderr, "vorn: %s\n", error.c_str());
            return 2;
        }
        set_sound_sink(record_sound);
    } else {
        // The live show: markers act when they are heard, frames keep the
        // display's pace.
        clock_setup(ClockMode::heard, options.audio_delay_ms);
        gfx_set_pacing(true);
        gfx_set_window(options.scale, options.fullscreen);
    }

    // Ctrl-C and kill end the show as Escape does: the music stops at once
    // and the show leaves at its next frame or wait.
    struct sigaction stop = {};
    stop.sa_handler = request_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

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
    if (rendering && !record_close())
        return 2;
    if (premature.load(std::memory_order_relaxed)) {
        // Stopped after the show had closed its window.
        printf("Leaving the vorn...\n");
        fflush(stdout);
        return 0;
    }

    printf("\n-*- %s -*-\n", VORN_HOMEPAGE);
    printf("Thanks for watching. Greetings to everyone who still writes demos.\n");
    fflush(stdout);
    return song_state.load(std::memory_order_relaxed) == SONG_FAILED ? 3 : 1;
}

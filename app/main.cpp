// Program entry: sets up the live show or a rendering, starts the music
// thread and the show thread, waits for both and ends the program.
#include "app/ending.h"
#include "app/options.h"
#include "display/gfx.h"
#include "music/clock.h"
#include "music/music.h"
#include "render/record.h"
#include "show/show.h"
#include "sync/flags.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

void *music_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-music");
    playsong(music_path);
    return nullptr;
}

void *show_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-show");
    run_show();
    return nullptr;
}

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
    int taken = take_options(argc, argv, options);
    if (taken >= 0)
        return taken;
    bool rendering = !options.record.empty() || !options.frame_hashes.empty();
    if (rendering) {
        // Rendered: no window, no sound device; the music's time passes a
        // frame at a time.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        clock_setup(ClockMode::frames, 0);
        gfx_set_rendering(true);
        gfx_set_present_listener(record_presented);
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
            return EXIT_BAD_OPTION;
        }
        set_sound_sink(record_sound);
    } else {
        // The live show: markers act when they are heard, frames keep the
        // display's pace.
        clock_setup(ClockMode::heard, options.audio_delay_ms);
        gfx_set_pacing(true);
        gfx_set_window(options.scale, options.fullscreen);
        gfx_set_present_listener(show_presented);
    }
    gfx_set_leave(leave_show);

    // Ctrl-C and kill end the show as Escape does: the music stops at once
    // and the show leaves at its next frame or wait.
    struct sigaction stop = {};
    stop.sa_handler = request_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);

    say_opening();

    pthread_t music_thread, show_thread;
    int err = pthread_create(&music_thread, nullptr, music_thread_main, nullptr);
    if (err) {
        printf("Cannot start the music thread: %s\n", strerror(err));
        return EXIT_BAD_OPTION;
    }
    err = pthread_create(&show_thread, nullptr, show_thread_main, nullptr);
    if (err) {
        printf("Cannot start the show thread: %s\n", strerror(err));
        fflush(stdout);
        _exit(EXIT_BAD_OPTION);
    }

    printf("Waiting for libmikmod thread to exit...\n");
    fflush(stdout);
    pthread_join(music_thread, nullptr);
    printf("Waiting for vorn thread to exit...\n");
    fflush(stdout);
    pthread_join(show_thread, nullptr);
    if (rendering && !record_close())
        return EXIT_BAD_OPTION;
    int status = show_status();
    if (status == EXIT_LEFT) {
        // Stopped after the show had closed its window.
        say_leaving();
        return status;
    }
    say_closing_banner();
    return status;
}

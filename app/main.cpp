// Program entry: sets up the live show or a rendering, starts the music
// thread and the show thread, waits for both and ends the program.
#include "app/ending.h"
#include "app/options.h"
#include "display/present.h"
#include "display/window.h"
#include "music/clock.h"
#include "music/music.h"
#include "render/record.h"
#include "show/course.h"
#include "show/rounds.h"
#include "show/show.h"
#include "sync/flags.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

void *music_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-music");
    playsong(music_path);
    return nullptr;
}

// The show thread runs every show of the program (each round of a loop, the
// show again after a jump back), so that one thread opens, uses and closes
// the window; between shows it reads the window's events. The main thread
// asks for a show (rounds_asked) and waits for it to end (rounds_done).
std::mutex round_lock;
std::condition_variable round_changed;
int rounds_asked = 0;
int rounds_done = 0;
bool show_thread_ends = false;
bool show_thread_started = false;
pthread_t show_thread;
// How the last show ended.
ShowEnd show_end = ShowEnd::complete;

void *show_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-show");
    std::unique_lock<std::mutex> guard(round_lock);
    while (!show_thread_ends) {
        if (rounds_done < rounds_asked) {
            guard.unlock();
            ShowEnd end = run_show();
            guard.lock();
            show_end = end;
            rounds_done++;
            round_changed.notify_all();
            continue;
        }
        guard.unlock();
        show_idle();
        guard.lock();
        round_changed.wait_for(guard, std::chrono::milliseconds(10));
    }
    guard.unlock();
    // A window kept open for a show that did not come.
    gfx_keep_open(false);
    close_gfx();
    return nullptr;
}

// Ends the show thread (closing the window it may have kept open).
void end_show_thread()
{
    if (!show_thread_started)
        return;
    {
        std::lock_guard<std::mutex> guard(round_lock);
        show_thread_ends = true;
    }
    round_changed.notify_all();
    pthread_join(show_thread, nullptr);
    show_thread_started = false;
}

// Ends a rendering: closes the file, says what it holds, and returns the
// exit status.
int finish_rendering(ShowEnd end)
{
    if (end == ShowEnd::complete && premature.load(std::memory_order_relaxed))
        end = ShowEnd::left;
    bool failed = record_failed();
    RecordEnd how = failed || end == ShowEnd::left ? RecordEnd::stopped
                    : end == ShowEnd::complete     ? RecordEnd::complete
                                                   : RecordEnd::abandoned;
    bool written = record_close(how);
    if (failed || !written)
        return EXIT_BAD_OPTION;
    switch (end) {
    case ShowEnd::complete: return EXIT_LEFT;
    case ShowEnd::left: return EXIT_STOPPED;
    case ShowEnd::no_music: return EXIT_NO_MUSIC;
    case ShowEnd::no_memory:
    case ShowEnd::no_window: break;
    }
    return EXIT_NO_SHOW;
}

// A live show needs a display, unless SDL was told on purpose which video
// driver to use (dummy: no picture). True when there is one to try.
bool display_to_show_on()
{
    for (const char *name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char *value = getenv(name);
        if (value && *value)
            return true;
    }
    printf("vorn: there is no display to show the show on (DISPLAY is not set): run it on a desktop, "
           "or with SDL_VIDEODRIVER=dummy to play it without a picture, or render it with --record\n");
    fflush(stdout);
    return false;
}

// The show needs its data/ folder in the folder it runs in.
void check_data_folder()
{
    struct stat st;
    if (stat("data", &st) == 0 && S_ISDIR(st.st_mode))
        return;
    char here[4096];
    const char *cwd = getcwd(here, sizeof here) ? here : ".";
    printf("vorn: there is no data/ folder in %s: start vorn from the folder that holds data/, or through "
           "./play or the installed vorn\n",
           cwd);
    fflush(stdout);
}

// The first Ctrl-C or kill asks the show to end; a second one ends the
// process at once, should the show not be able to. (Escape, which asks the
// show to end too, is no signal: a Ctrl-C after it is the first.)
std::atomic<int> signals_taken{0};
void request_stop(int signal_number)
{
    if (signals_taken.fetch_add(1, std::memory_order_relaxed) > 0) {
        ::signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    show_stop();
}

// The program's side of a round (show/rounds.h): the music on a thread of
// its own, the show on the show thread, and the main thread waiting for both.
bool rendering_program = false;
bool music_started = false;
pthread_t music_thread;

void start_music(bool jumped)
{
    if (!jumped)
        say_opening();
    int err = pthread_create(&music_thread, nullptr, music_thread_main, nullptr);
    music_started = err == 0;
    if (err) {
        printf("Cannot start the music thread: %s\n", std::generic_category().message(err).c_str());
        fflush(stdout);
    }
}

ShowEnd run_on_show_thread()
{
    if (!music_started)
        return ShowEnd::no_memory;
    if (!show_thread_started) {
        int err = pthread_create(&show_thread, nullptr, show_thread_main, nullptr);
        if (err) {
            printf("Cannot start the show thread: %s\n", std::generic_category().message(err).c_str());
            fflush(stdout);
            show_stop();
            premature.store(1, std::memory_order_relaxed);
            pthread_join(music_thread, nullptr);
            return ShowEnd::no_memory;
        }
        show_thread_started = true;
    }
    {
        std::lock_guard<std::mutex> guard(round_lock);
        rounds_asked++;
    }
    round_changed.notify_all();

    printf("Waiting for libmikmod thread to exit...\n");
    fflush(stdout);
    pthread_join(music_thread, nullptr);
    printf("Waiting for vorn thread to exit...\n");
    fflush(stdout);
    std::unique_lock<std::mutex> guard(round_lock);
    round_changed.wait(guard, [] { return rounds_done == rounds_asked; });
    return show_end;
}

int round_ended(ShowEnd end, bool jumped, bool)
{
    if (rendering_program)
        return finish_rendering(end);
    // A jump says where it goes instead ("Jumping to ..." as it was taken).
    if (jumped)
        return EXIT_LEFT;
    return end_show(end, true);
}

} // namespace

int main(int argc, char **argv)
{
    ShowOptions options;
    int taken = take_options(argc, argv, options, false);
    if (taken >= 0)
        return taken;
    bool rendering = !options.record.empty() || !options.frame_hashes.empty();
    check_data_folder();

    // Ctrl-C and kill end the show as Escape does: the music stops at once
    // and the show leaves at its next frame or wait. A stop while a
    // rendering prepares (the scenes' starts are found) ends it before its
    // first frame.
    struct sigaction stop = {};
    stop.sa_handler = request_stop;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    // A peer that closed its end (an X server that shuts each connection at
    // once or dies mid-show, ffmpeg, a reader of the console) is reported by
    // the write that found it closed, never by a signal that would end the
    // program with no line of its own.
    signal(SIGPIPE, SIG_IGN);
    if (rendering) {
        // Rendered: no window, no sound device; the music's time passes a
        // frame at a time.
        // No thread runs yet, and setenv fails only without memory:
        // NOLINTNEXTLINE(concurrency-mt-unsafe,bugprone-unused-return-value)
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        clock_setup(ClockMode::frames, 0);
        gfx_set_presenting(Presenting::unseen);
        show_set_recorder(record_presented);
        RecordSettings settings;
        settings.video = options.record;
        settings.scale = options.record_scale > 0 ? options.record_scale : 4;
        if (options.record_width > 0) {
            // The largest whole-number scale that fits, centred on black.
            settings.scale = std::min(options.record_width / 320, options.record_height / 240);
            settings.width = options.record_width;
            settings.height = options.record_height;
        }
        settings.hashes = options.frame_hashes;
        settings.save_frame = options.save_frame;
        const std::string &beside = options.record.empty() ? options.frame_hashes : options.record;
        size_t slash = beside.rfind('/');
        settings.save_path = (slash == std::string::npos ? std::string() : beside.substr(0, slash + 1)) +
                             "frame-" + std::to_string(options.save_frame) + ".ppm";
        settings.song_samples = song_length(music_path);
        settings.clip = !options.scene.empty();
        settings.clip_scene = settings.clip ? show_find_scene(options.scene.c_str()) : 0;
        settings.clip_to_music_end = settings.clip_scene == show_scene_count() - 1;
        // A video's chapters and a clip's length: where the scenes start, up
        // to the one after the clip's, or to the show's end for the last.
        if (!options.record.empty() || settings.clip) {
            int last = settings.clip ? std::min(settings.clip_scene + 1, show_scene_count() - 1) : -1;
            bool to_end = !settings.clip || settings.clip_to_music_end;
            settings.scene_starts =
                show_scene_starts(music_path, last, to_end ? &settings.show_frames : nullptr);
        }
        std::string error;
        if (!record_open(settings, error)) {
            fprintf(stderr, "vorn: %s\n", error.c_str());
            return EXIT_BAD_OPTION;
        }
        set_sound_sink(record_sound);
    } else {
        if (!display_to_show_on())
            return EXIT_NO_SHOW;
        // A window must fit the screen, its title bar too.
        int width, height;
        if (options.scale > 0 && !options.fullscreen && gfx_screen_size(width, height) &&
            options.scale > gfx_largest_scale(width, height)) {
            int fit = gfx_largest_scale(width, height);
            return option_refused("--scale " + std::to_string(options.scale) + " makes a window of " +
                                  std::to_string(320 * options.scale) + " x " +
                                  std::to_string(240 * options.scale) + ", which does not fit the " +
                                  std::to_string(width) + " x " + std::to_string(height) +
                                  " screen; the largest scale that fits is " + std::to_string(fit) + " (" +
                                  std::to_string(320 * fit) + " x " + std::to_string(240 * fit) + ")");
        }
        // The live show: markers act when they are heard, frames keep the
        // display's pace.
        clock_setup(ClockMode::heard, options.audio_delay_ms);
        gfx_set_pacing(true);
        gfx_set_window(options.scale, options.fullscreen);
    }
    gfx_set_present_listener(show_presented);
    show_set_looping(options.loop);

    // One show, or with --loop one round after another until one does not
    // run to its end; a jump back starts the show again at its scene. A
    // rendering renders its scene alone.
    rendering_program = rendering;
    int first = options.scene.empty() ? 0 : show_find_scene(options.scene.c_str());
    Rounds rounds = {first, rendering && !options.scene.empty() ? first : show_scene_count() - 1,
                     options.loop};
    int status = run_rounds(rounds, {start_music, run_on_show_thread, round_ended});
    end_show_thread();
    return status;
}

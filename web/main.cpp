// The program's entry in a browser tab: the page calls main after the click
// that lets it play sound, with the options from its address. The show runs
// on the page's thread and the music is mixed in its waits; the page's keys,
// its bar and its media controls pause it and jump from scene to scene.
#include "app/ending.h"
#include "app/options.h"
#include "display/input.h"
#include "display/present.h"
#include "music/clock.h"
#include "music/music.h"
#include "music/player_web.h"
#include "platform/time.h"
#include "show/course.h"
#include "show/rounds.h"
#include "show/show.h"

#include <cstdio>
#include <cstdlib>
#include <emscripten.h>

extern "C" {
// In web/library.js: the scene named begins (the page's timeline shows it);
// a jump to the scene named is under way (the page says so until it begins).
void web_page_scene(const char *name);
void web_page_jumping(const char *name);
// The show's pause changed (the page's button and media controls show it).
void web_page_paused(int on);
}

namespace {

void scene_begins(int scene)
{
    web_page_scene(show_scene_name(scene));
}

void jump_taken(int target)
{
    web_page_jumping(show_scene_name(target));
}

void pause_changed(bool on)
{
    web_page_paused(on ? 1 : 0);
}

// The page's side of a round (show/rounds.h): the music is mixed on the
// page's thread, in the show's waits; after the last show it plays out.
void start_music(bool jumped)
{
    if (!jumped)
        say_opening();
    web_music_start(music_path);
}

int round_ended(ShowEnd end, bool, bool again)
{
    if (again) {
        web_music_stop();
        return EXIT_LEFT;
    }
    while (!web_music_done()) {
        show_idle();
        clock_sleep_until(clock_now() + 0.02);
    }
    return end_show(end, false);
}

} // namespace

// The page's leave button: the show ends at its next frame or wait, as on a
// stop request.
extern "C" EMSCRIPTEN_KEEPALIVE void web_leave()
{
    show_stop();
}

// The page's media keys: the same requests as the keys (key: 0 pause or go
// on, 1 the next scene, 2 the previous one).
extern "C" EMSCRIPTEN_KEEPALIVE void web_key(int key)
{
    if (key >= 0 && key <= static_cast<int>(ShowKey::previous))
        show_key(static_cast<ShowKey>(key));
}

// The page's play button and its media controls' play and pause: the show
// pauses (on) or goes on, whatever it did before.
extern "C" EMSCRIPTEN_KEEPALIVE void web_pause(int on)
{
    show_ask_pause(on != 0);
}

// A click on the page's timeline: a jump to that scene, taken at the show's
// next present or wait.
extern "C" EMSCRIPTEN_KEEPALIVE void web_jump(int scene)
{
    show_jump_to(scene);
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
    show_set_scene_listener(scene_begins);
    show_set_jump_listener(jump_taken);
    show_set_pause_listener(pause_changed);
    show_set_wait_for_sound(true);
    // The page shows the closing banner over the canvas however the show
    // ends, Escape and the leave button included.
    atexit(say_closing_banner);

    // The show, and after a jump back the show again from its start: the
    // scenes before the target run unseen with the music mixed silently.
    // --scene (the page's address #scene=NAME): the scenes before it run
    // unseen first, so that it starts on its own first beat.
    int first = options.scene.empty() ? 0 : show_find_scene(options.scene.c_str());
    int status = run_rounds({first, show_scene_count() - 1, false}, {start_music, run_show, round_ended});
    exit(status); // NOLINT(concurrency-mt-unsafe): the page's program has one thread
}

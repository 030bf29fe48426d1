// The course of a running show: the viewer's requests, the pause, the volume,
// the stop and the jump target, taken and changed at one point.
#include "show/course.h"

#include "display/indicator.h"
#include "display/input.h"
#include "display/overlay.h"
#include "display/present.h"
#include "display/window.h"
#include "music/clock.h"
#include "music/music.h"
#include "music/timing_log.h"
#include "platform/random.h"
#include "platform/time.h"
#include "show/keyframes.h"
#include "show/live.h"
#include "show/show.h"
#include "sync/flags.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <string>

namespace {

// --- The viewer's requests and the show's course ---
//
// A key, a click or a signal only records a request (show_key, show_jump_to,
// show_ask_pause, show_stop); the show takes them at one point, after every
// present and wait (take_requests), and makes there every change that they
// imply. The rules:
//  - A stop beats everything: from the moment it is taken no jump is taken,
//    the pause is lifted, and the show ends.
//  - The latest jump wins: a jump asked for before an earlier one was taken
//    replaces it, and so does one asked for during a jump (while the scenes
//    before its target run unseen, or while the show ends to start again).
//    Next and previous count from the latest target asked for until it is
//    reached, so four quick presses of Right move four scenes. Next from the
//    last scene asks nothing; previous from the first asks for the first.
//  - A jump ahead of the scene running renders the rest of the way unseen;
//    one to the scene running or before it ends the show, which starts again
//    at the target (show_take_jump). A target ahead of the scene running
//    unseen changes where the run lands; one at it or before it ends the run.
//  - The pause is one fact, the viewer's (pause_wanted). The show is held
//    (the sync flag `paused`: the picture and the sound stand still) while
//    the viewer's pause stands and the show is live. A jump taken while the
//    show is held ends the pause (the held sound is dropped, not heard
//    again); a pause asked for during a jump applies when it lands, through
//    any number of jumps after it, restarts included. An asked pause replaces
//    the presses of Space before it.
//  - The window's fullscreen and the volume are the viewer's alone: they
//    change whatever the show is doing (during a jump, between shows), and
//    each change shows on the indicator. A step of the volume while muted
//    unmutes it first. They outlast a jump back and a round of a loop.
// Stopping, leaving a scene's phase and jumping are separate facts: stop_asked
// is the viewer's stop; `course` is what the show is doing; premature is only
// the music's signal to stop and the scenes' to leave, set here.
enum class Course {
    live,       // the scenes are shown as the music is heard
    running,    // the scenes before first_shown run unseen (a jump ahead, a round's start)
    restarting, // the show ends, to start again at jump_target
    stopping,   // the show ends for good
    between,    // no show runs (before the first, between rounds, after the last)
};
Course course = Course::between;

// The scenes shown, as the show runs; the scene running, shown or not (-1
// before the first).
int first_shown = 0;
int last_shown = show_scene_count() - 1;
int running_scene = -1;
// The scenes the next show is to show, as set before it starts (possibly
// from another thread than the show's).
std::atomic<int> round_first{0};
std::atomic<int> round_last{show_scene_count() - 1};
bool wait_for_sound = false;
// While the first scene shown waits for its sound (show_set_wait_for_sound):
// the show is live, but a pause or a jump asked for then is one asked for
// during the jump, as nothing of the target has been seen yet.
bool landing = false;
// The keyframe the next show starts from (set before it starts, possibly
// from another thread than the show's), and the one the show running
// started from; null: it runs its scenes from the first.
std::atomic<const Keyframe *> round_keyframe{nullptr};
const Keyframe *started_from = nullptr;

// The requests not yet taken. A stop can come from a signal handler.
std::atomic<int> stop_asked{0};
int asked_jump = -1;            // the latest scene asked for
int asked_flips = 0;            // presses of pause
int asked_pause = -1;           // a pause asked for as such: 1 pause, 0 go on
int asked_fullscreen_flips = 0; // presses of fullscreen
int asked_mute_flips = 0;       // presses of mute
int asked_volume_steps = 0;     // steps of the volume (+ louder)

bool pause_wanted = false;        // the viewer's pause
std::atomic<int> jump_target{-1}; // the scene a restart starts at

void (*jump_listener)(int) = nullptr;
void (*pause_listener)(bool) = nullptr;
void (*recorder)(const Present &) = nullptr;

// The volume: a level of volume_levels steps, and whether it is muted.
constexpr int volume_levels = 10;
int volume_level = volume_levels;
bool muted = false;

// The music's volume for a level: the steps are even to the ear, each about
// 3 dB below the one above (the level squared, as a share of the full).
int volume_for(int level)
{
    return music_full_volume * level * level / (volume_levels * volume_levels);
}

// Takes the viewer's fullscreen and volume requests (at any point of the
// show's course).
void take_window_and_volume()
{
    int fullscreen_flips = asked_fullscreen_flips;
    int mute_flips = asked_mute_flips;
    int steps = asked_volume_steps;
    asked_fullscreen_flips = 0;
    asked_mute_flips = 0;
    asked_volume_steps = 0;
    if (fullscreen_flips % 2 != 0)
        gfx_toggle_fullscreen();
    if (mute_flips == 0 && steps == 0)
        return;
    if (mute_flips % 2 != 0)
        muted = !muted;
    if (steps != 0) {
        muted = false;
        volume_level += steps;
        volume_level = volume_level < 0 ? 0 : volume_level > volume_levels ? volume_levels : volume_level;
    }
    music_set_volume(muted ? 0 : volume_for(volume_level));
    timing_log_event("volume", muted ? "muted" : std::to_string(volume_level).c_str(), clock_now());
    char text[16];
    snprintf(text, sizeof text, "%c %s", sign_speaker, muted ? "MUTED" : "VOLUME");
    gfx_indicate(text, muted ? 0 : volume_level, volume_levels);
}

// Shows a scene's name on the indicator, in capitals.
void indicate_scene(int scene)
{
    char text[16];
    snprintf(text, sizeof text, "%s", show_scene_name(scene));
    for (char *c = text; *c; c++)
        *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    gfx_indicate(text, 0, 0);
}

// The show is held while the viewer's pause stands and the show is live:
// the one function that changes the hold (the music thread sees what a jump
// set up before it sees the hold end). With `indicate`, a change shows the
// pause or the play sign.
void follow_pause(bool indicate)
{
    bool hold = pause_wanted && course == Course::live && !landing;
    if (hold == (paused.load(std::memory_order_relaxed) != 0))
        return;
    paused.store(hold ? 1 : 0, std::memory_order_release);
    timing_log_event("pause", hold ? "on" : "off", clock_now());
    if (indicate) {
        const char text[2] = {hold ? sign_pause : sign_play, 0};
        gfx_indicate(text, 0, 0);
    }
}

// The viewer's pause changes (the one function that changes it).
void set_pause(bool on, bool indicate)
{
    if (on != pause_wanted) {
        pause_wanted = on;
        if (pause_listener)
            pause_listener(on);
    }
    follow_pause(indicate);
}

// Where next and previous count from: the latest target asked for until the
// show reaches it, else the scene running.
int aim()
{
    if (asked_jump >= 0)
        return asked_jump;
    // A restart not yet started.
    if (jump_target.load(std::memory_order_relaxed) >= 0)
        return jump_target.load(std::memory_order_relaxed);
    if (course == Course::running)
        return first_shown;
    if (course == Course::between)
        return round_first.load(std::memory_order_relaxed);
    return running_scene < 0 ? 0 : running_scene;
}

// The keyframe a show that starts at scene first can start from: a live
// show's (its random numbers are the time's anyway), or a rendering's whose
// random numbers can be set as the whole show had them. Null: the show runs
// the scenes before first unseen.
const Keyframe *usable_keyframe(int first)
{
    if (first <= 0)
        return nullptr;
    ClockMode mode = clock_mode();
    if (mode == ClockMode::immediate)
        return nullptr;
    bool rendering = mode == ClockMode::frames && !clock_fast_forwarding();
    const Keyframe *keyframe = keyframe_for(first);
    if (!keyframe || (rendering && !random_restorable(keyframe->random)))
        return nullptr;
    return keyframe;
}

// A jump ahead in the middle of a live show: the scene now running is
// rendered to its end at full speed, unseen and unheard, from what is heard
// now, and the show goes on live at the target. False when the music's
// position is not known yet.
bool run_ahead(int target)
{
    int64_t heard = clock_heard_at(clock_now());
    if (heard < 0)
        return false;
    first_shown = target;
    live_run_starts(heard);
    // The clock first, then the hold: a held output that goes on into a run
    // drops what it held.
    clock_jump_ahead();
    course = Course::running;
    follow_pause(false);
    return true;
}

// Takes a jump to target, by the rules above.
// False when it cannot be taken yet: a jump ahead waits until the music of
// the show is heard, so that the run knows where it starts from.
bool take_jump(int target)
{
    bool held = course == Course::live && paused.load(std::memory_order_relaxed) != 0;
    if (course == Course::running && target > running_scene && !started_from && !usable_keyframe(target)) {
        first_shown = target; // the run lands elsewhere
    } else if (course == Course::restarting) {
        jump_target.store(target, std::memory_order_relaxed);
    } else if (course == Course::live && target > running_scene && !usable_keyframe(target)) {
        if (!run_ahead(target))
            return false;
    } else {
        // Back, to the scene running, or to a scene with a keyframe: the
        // show ends and starts again at the target. The music stops before
        // the hold is lifted, so the held sound is not heard again.
        jump_target.store(target, std::memory_order_relaxed);
        course = Course::restarting;
        show_leaving();
        follow_pause(false);
    }
    // A jump from a held show ends the pause.
    if (held)
        set_pause(false, false);
    timing_log_event("jump", show_scene_name(target), clock_now());
    show_say_jump(target);
    indicate_scene(target);
    if (jump_listener)
        jump_listener(target);
    return true;
}

// The one point where the show takes the viewer's requests.
void take_requests()
{
    take_window_and_volume();
    if (stop_asked.load(std::memory_order_relaxed)) {
        if (course != Course::stopping) {
            course = Course::stopping;
            asked_jump = -1;
            asked_flips = 0;
            asked_pause = -1;
            show_leaving();
            set_pause(false, false);
            timing_log_event("stop", "-", clock_now());
        }
        return;
    }
    if (course == Course::stopping || course == Course::between)
        return; // taken when the next show starts
    int target = asked_jump;
    int flips = asked_flips;
    int asked = asked_pause;
    asked_jump = -1;
    asked_flips = 0;
    asked_pause = -1;
    if (target >= 0 && !take_jump(target))
        asked_jump = target;
    if (asked < 0 && flips % 2 == 0)
        return;
    bool on = asked >= 0 ? asked != 0 : pause_wanted;
    if (flips % 2 != 0)
        on = !on;
    set_pause(on, true);
}

// The input read and the requests taken; while the show runs unseen, every
// 10 ms, with the thread handed back to a page every 40 ms so that it shows
// that it is working and takes clicks.
double next_input = 0.0;
double next_hand_back = 0.0;
void read_and_take()
{
    if (course == Course::running && clock_fast_forwarding()) {
        double now = clock_now();
        if (now < next_input)
            return;
        next_input = now + 0.01;
        if (now >= next_hand_back) {
            platform_hand_back();
            next_hand_back = now + 0.04;
        }
    }
    gfx_read_input(show_key);
    take_requests();
}

// While the show is held: the picture stays as it is, and the input is read
// every 10 ms (Space goes on, Escape leaves). The pace then starts afresh.
void hold_while_paused()
{
    if (!paused.load(std::memory_order_relaxed))
        return;
    unsigned shown_changes = ~gfx_indicator_changes();
    while (paused.load(std::memory_order_relaxed) && !premature.load(std::memory_order_relaxed)) {
        if (shown_changes != gfx_indicator_changes()) {
            // The pause sign, or what a key changed meanwhile.
            shown_changes = gfx_indicator_changes();
            gfx_present_again();
        }
        clock_sleep_until(clock_now() + 0.01);
        read_and_take();
    }
    gfx_pace_afresh();
}

// How the next presents are made: none once the show is left (a stop, a
// jump back, the end of a rendering), unseen while the music's time passes
// by frames (a rendering, a run unseen).
Presenting presenting()
{
    if (premature.load(std::memory_order_relaxed)) {
        noexit.store(0, std::memory_order_relaxed);
        return Presenting::off;
    }
    return clock_mode() == ClockMode::frames ? Presenting::unseen : Presenting::shown;
}

} // namespace

void show_set_wait_for_sound(bool on)
{
    wait_for_sound = on;
}

void show_set_jump_listener(void (*listener)(int target))
{
    jump_listener = listener;
}

void show_set_pause_listener(void (*listener)(bool on))
{
    pause_listener = listener;
}

void show_set_recorder(void (*new_recorder)(const Present &))
{
    recorder = new_recorder;
}

void show_key(ShowKey key)
{
    static const char *const names[] = {"pause",      "next", "previous", "start", "stop",
                                        "fullscreen", "mute", "louder",   "softer"};
    timing_log_key(names[static_cast<int>(key)], clock_now());
    switch (key) {
    case ShowKey::pause: asked_flips++; break;
    case ShowKey::next:
        if (aim() + 1 < show_scene_count())
            asked_jump = aim() + 1;
        break;
    case ShowKey::previous: asked_jump = aim() > 0 ? aim() - 1 : 0; break;
    case ShowKey::start: asked_jump = 0; break;
    case ShowKey::stop: show_stop(); break;
    case ShowKey::fullscreen: asked_fullscreen_flips++; break;
    case ShowKey::mute: asked_mute_flips++; break;
    case ShowKey::louder: asked_volume_steps++; break;
    case ShowKey::softer: asked_volume_steps--; break;
    }
}

void show_jump_to(int target)
{
    if (target < 0 || target >= show_scene_count())
        return;
    timing_log_key(show_scene_name(target), clock_now());
    asked_jump = target;
}

void show_ask_pause(bool on)
{
    timing_log_key(on ? "pause-on" : "pause-off", clock_now());
    asked_pause = on ? 1 : 0;
    asked_flips = 0;
}

bool show_stop()
{
    return stop_asked.exchange(1, std::memory_order_relaxed) != 0;
}

bool show_stop_asked()
{
    return stop_asked.load(std::memory_order_relaxed) != 0;
}

int show_take_jump()
{
    int target = jump_target.exchange(-1, std::memory_order_relaxed);
    return stop_asked.load(std::memory_order_relaxed) ? -1 : target;
}

void show_next_round()
{
    // The music's stop signal is cleared first and set again when a stop has
    // been asked for, so that a stop asked for in between is never lost.
    premature.store(0, std::memory_order_relaxed);
    if (stop_asked.load(std::memory_order_relaxed))
        premature.store(1, std::memory_order_relaxed);
    paused.store(0, std::memory_order_relaxed);
    noexit.store(1, std::memory_order_relaxed);
    effekt.store(0, std::memory_order_relaxed);
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
}

void show_set_scenes(int first, int last)
{
    round_first.store(first, std::memory_order_relaxed);
    round_last.store(last, std::memory_order_relaxed);
    // Nothing of the show before is heard in this one (the music starts it
    // again as it loads).
    clock_start_stream();
    // A live show runs the scenes before its first as a rendering does,
    // presenting nothing, with the music mixed silently alongside: the
    // music starts that way.
    if (clock_fast_forwarding())
        clock_go_live();
    // From a keyframe the music starts where the keyframe says, mixed
    // silently as far as the whole show had it there.
    const Keyframe *keyframe = usable_keyframe(first);
    round_keyframe.store(keyframe, std::memory_order_relaxed);
    if (keyframe)
        music_start_at({keyframe->music_order, keyframe->music_from, keyframe->sound_from});
    else
        music_start_at({0, 0, 0});
    if (first > 0 && clock_mode() == ClockMode::heard)
        clock_fast_forward();
}

bool show_skipping()
{
    return course == Course::running;
}

Presenting show_presented(const Present &present)
{
    if (present.shown != Shown::nothing) {
        if (recorder)
            recorder(present);
        else
            live_presented(present, course == Course::running);
    }
    read_and_take();
    hold_while_paused();
    return presenting();
}

void show_idle()
{
    gfx_read_input(show_key);
    take_requests();
}

void show_leaving()
{
    premature.store(1, std::memory_order_relaxed);
    noexit.store(0, std::memory_order_relaxed);
}

void course_start()
{
    first_shown = round_first.load(std::memory_order_relaxed);
    last_shown = round_last.load(std::memory_order_relaxed);
    running_scene = -1;
    started_from = round_keyframe.load(std::memory_order_relaxed);
    course = first_shown > 0 ? Course::running : Course::live;
    if (first_shown > 0 && clock_fast_forwarding())
        live_run_starts(0);
    // A stop asked for as the show starts ends it before its first frame; a
    // pause asked for during a jump that restarted the show stands.
    take_requests();
    follow_pause(true);
    gfx_set_presenting(presenting());
}

const Keyframe *course_keyframe()
{
    return started_from;
}

int course_first_shown()
{
    return first_shown;
}

int course_last_shown()
{
    return last_shown;
}

void course_scene_begins(int i)
{
    running_scene = i;
    if (i != first_shown || course != Course::running)
        return;
    // Keys pressed while the show started (the later ones of a quick run of
    // jumps) are taken before its first picture, so that a scene passed on
    // the way shows none.
    gfx_read_input(show_key);
    take_requests();
    if (course != Course::running || i != first_shown)
        return;
    // At the first scene shown: the live show goes on in real time from the
    // music's present position (and a pause asked for on the way applies,
    // once the scene's sound is heard where the show waits for it).
    course = Course::live;
    bool wait = wait_for_sound && clock_fast_forwarding();
    landing = wait;
    follow_pause(true);
    if (!clock_fast_forwarding())
        return;
    gfx_set_presenting(Presenting::shown);
    int64_t from = clock_go_live();
    // Half a second at most, should the output not report.
    double give_up = clock_now() + 0.5;
    while (wait && course == Course::live && !premature.load(std::memory_order_relaxed) &&
           clock_now() < give_up && clock_heard_at(clock_now() + 1.0 / 60) < from)
        show_wait(1000);
    landing = false;
    follow_pause(true);
}

void course_wait_for_music_end()
{
    while (course == Course::live && clock_mode() == ClockMode::heard &&
           song_state.load(std::memory_order_relaxed) == SONG_PLAYING &&
           !premature.load(std::memory_order_relaxed))
        show_wait(10000);
}

bool course_restarting()
{
    return course == Course::restarting;
}

void course_end()
{
    // A live show left in the middle of a run unseen: the music's clock is
    // live again for the next.
    if (clock_fast_forwarding())
        clock_go_live();
    if (course != Course::stopping)
        course = Course::between;
    started_from = nullptr;
}

// The show thread's work (frame buffers, tables, window, the scenes in
// order) and the live show's side of every present.
#include "show/show.h"

#include "display/gfx.h"
#include "display/indicator.h"
#include "effects/tables.h"
#include "music/clock.h"
#include "music/music.h"
#include "music/timing_log.h"
#include "platform/time.h"
#include "scenes/scenes.h"
#include "sync/flags.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// A frame is 240 rows of 320 bytes between two zero guard rows, with one
// spare zero byte before and after so that filters may read the outermost
// neighbours of the first and last guard pixel.
constexpr size_t frame_block_size = 77440 + 2;

uint8_t *allocate_frame(const char *name, uint8_t **block)
{
    *block = static_cast<uint8_t *>(calloc(1, frame_block_size));
    if (!*block) {
        printf("Error allocating %s.\n", name);
        fflush(stdout);
        return nullptr;
    }
    return *block + 1 + 320;
}

std::atomic<const char *> scene_name{"-"};

constexpr int scene_count = 8;
const char *const scene_names[scene_count] = {"intro",    "psychadelic", "jupiter", "bump",
                                              "rotozoom", "fuse",        "rain",    "credits"};

// The scenes shown, and whether the ones before them are being run unseen.
int first_shown = 0;
int last_shown = scene_count - 1;
// The scenes the next show is to show, as set before it starts (possibly
// from another thread than the show's).
std::atomic<int> round_first{0};
std::atomic<int> round_last{scene_count - 1};
std::atomic<bool> skipping{false};
bool looping = false;
bool wait_for_sound = false;
// The viewer has asked the show to end (show_stop).
std::atomic<int> stop_asked{0};
void (*scene_listener)(int) = nullptr;
void (*jump_listener)(int) = nullptr;

// --- The viewer's requests and the show's course ---
//
// A key, a click or a signal only records a request (show_key, show_jump_to,
// show_stop); the show takes them at one point, at a present or a wait
// (take_requests), and makes there every change that they imply. The rules:
//  - A stop beats everything: from the moment it is asked for no jump is
//    taken, a pause is lifted, and the show ends at its next present or wait.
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
//  - A jump ends a pause (the held sound is dropped, not heard again). A
//    pause asked for during a jump applies when it lands.
//  - The window's fullscreen and the volume are the viewer's alone: they
//    change whatever the show is doing (during a jump, between shows), and
//    each change shows on the indicator. A step of the volume while muted
//    unmutes it first. They outlast a jump back and a round of a loop.
// Stopping, leaving a scene's phase and jumping are separate facts: stop_asked
// is the stop; `course` is what the show is doing; premature is only the
// music's signal to stop and the scenes' to leave.
enum class Course {
    live,       // the scenes are shown as the music is heard
    running,    // the scenes before first_shown run unseen (a jump ahead, a round's start)
    restarting, // the show ends, to start again at jump_target
    stopping,   // the show ends for good
    between,    // no show runs (before the first, between rounds, after the last)
};
Course course = Course::between;
int running_scene = -1;           // the scene running, shown or not (-1 before the first)
int asked_jump = -1;              // the latest scene asked for and not yet taken
int asked_flips = 0;              // presses of pause not yet taken
int asked_fullscreen_flips = 0;   // presses of fullscreen not yet taken
int asked_mute_flips = 0;         // presses of mute not yet taken
int asked_volume_steps = 0;       // steps of the volume not yet taken (+ louder)
bool pause_on_landing = false;    // a pause asked for during a jump
std::atomic<int> jump_target{-1}; // the scene a restart starts at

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
    snprintf(text, sizeof text, "%s", scene_names[scene]);
    for (char *c = text; *c; c++)
        *c = static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    gfx_indicate(text, 0, 0);
}

// Shows the pause sign while paused, and the play sign when the show goes on.
void indicate_pause(bool on)
{
    const char text[2] = {on ? sign_pause : sign_play, 0};
    gfx_indicate(text, 0, 0);
}

// The live show's skipped presents: each is the next 60th of a second of the
// music, mixed silently, as in a rendering.
int64_t skipped_presents = 0;
int64_t skipped_from = 0; // the stream position the run started at
void skipped_present()
{
    skipped_presents++;
    clock_release_before(skipped_from + (skipped_presents + 1) * CLOCK_FRAME_SAMPLES);
}

// Where next and previous count from: the latest target asked for until the
// show reaches it, else the scene running.
int aim()
{
    if (asked_jump >= 0)
        return asked_jump;
    // A restart not yet started (it is until the next show starts).
    if (jump_target.load(std::memory_order_relaxed) >= 0)
        return jump_target.load(std::memory_order_relaxed);
    if (course == Course::running)
        return first_shown;
    return running_scene < 0 ? 0 : running_scene;
}

// A jump or a stop ends a pause (the music thread sees what the jump set
// up before it sees the pause end).
void end_pause()
{
    if (paused.exchange(0, std::memory_order_release))
        timing_log_event("pause", "off", clock_now());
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
    course = Course::running;
    skipping.store(true, std::memory_order_relaxed);
    skipped_presents = 0;
    skipped_from = heard;
    // The clock first, then the pause: a paused output that goes on into a
    // run drops what it held.
    clock_jump_ahead();
    end_pause();
    gfx_set_rendering(true);
    return true;
}

// Takes a jump to target, by the rules above.
// False when it cannot be taken yet: a jump ahead waits until the music of
// the show is heard, so that the run knows where it starts from.
bool take_jump(int target)
{
    if (course == Course::running && target > running_scene) {
        first_shown = target; // the run lands elsewhere
    } else if (course == Course::restarting) {
        jump_target.store(target, std::memory_order_relaxed);
    } else if (course == Course::live && target > running_scene) {
        if (!run_ahead(target))
            return false;
    } else {
        // Back, or to the scene running: the show ends and starts again at
        // the target. The music stops before the pause is lifted, so the
        // held sound is not heard again.
        jump_target.store(target, std::memory_order_relaxed);
        course = Course::restarting;
        show_leaving();
        end_pause();
    }
    timing_log_event("jump", scene_names[target], clock_now());
    show_say_jump(target);
    indicate_scene(target);
    if (jump_listener)
        jump_listener(target);
    return true;
}

// The one point where the show takes the viewer's requests: at every present
// and wait of a live show (see gfx_set_request_taker).
void take_requests()
{
    take_window_and_volume();
    if (stop_asked.load(std::memory_order_relaxed)) {
        if (course != Course::stopping) {
            course = Course::stopping;
            asked_jump = -1;
            asked_flips = 0;
            pause_on_landing = false;
            show_leaving();
            end_pause();
            timing_log_event("stop", "-", clock_now());
        }
        return;
    }
    if (course == Course::stopping || course == Course::between)
        return; // taken when the next show starts
    int target = asked_jump;
    int flips = asked_flips;
    asked_jump = -1;
    asked_flips = 0;
    if (target >= 0 && !take_jump(target))
        asked_jump = target;
    if (flips % 2 == 0)
        return;
    if (course == Course::live) {
        paused.fetch_xor(1, std::memory_order_relaxed);
        bool on = paused.load(std::memory_order_relaxed) != 0;
        timing_log_event("pause", on ? "on" : "off", clock_now());
        indicate_pause(on);
    } else {
        pause_on_landing = !pause_on_landing;
    }
}

// At the first scene shown: the live show goes on in real time from the
// music's present position (and a pause asked for on the way applies).
void stop_skipping()
{
    if (!skipping.load(std::memory_order_relaxed))
        return;
    skipping.store(false, std::memory_order_relaxed);
    course = Course::live;
    if (pause_on_landing) {
        pause_on_landing = false;
        paused.store(1, std::memory_order_relaxed);
        timing_log_event("pause", "on", clock_now());
        indicate_pause(true);
    }
    if (!clock_fast_forwarding())
        return;
    gfx_set_rendering(false);
    int64_t from = clock_go_live();
    // Half a second at most, should the output not report.
    double give_up = clock_now() + 0.5;
    while (wait_for_sound && course == Course::live && !premature.load(std::memory_order_relaxed) &&
           clock_now() < give_up && clock_heard_at(clock_now() + 1.0 / 60) < from)
        show_wait(1000);
}

// A show starts: the scenes it shows, as last set, and its course.
void start_course()
{
    first_shown = round_first.load(std::memory_order_relaxed);
    last_shown = round_last.load(std::memory_order_relaxed);
    running_scene = -1;
    pause_on_landing = false;
    jump_target.store(-1, std::memory_order_relaxed);
    skipping.store(first_shown > 0, std::memory_order_relaxed);
    course = first_shown > 0 ? Course::running : Course::live;
    if (first_shown > 0 && clock_fast_forwarding()) {
        skipped_presents = 0;
        skipped_from = 0;
        gfx_set_rendering(true);
    }
}

// After the last scene of a live show: the window stays, its events are
// read, until the music has played its last bars (or the show is left).
void wait_for_music_end()
{
    while (course == Course::live && clock_mode() == ClockMode::heard &&
           song_state.load(std::memory_order_relaxed) == SONG_PLAYING &&
           !premature.load(std::memory_order_relaxed))
        show_wait(10000);
}

// Runs scene number i. Each is called by name, never through a pointer: in
// a browser tab the scenes hand the page's thread back while they run, and
// the build's unwinding of the stack for that follows direct calls only.
void run_scene(int i, uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer)
{
    switch (i) {
    case 0: intro(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 1: psychadelic(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 2: jupiter(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 3: bump(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 4: rotozoom(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 5: fuse(screen_buffer, temp1_buffer, temp2_buffer); break;
    case 6: rain(screen_buffer, temp1_buffer, temp2_buffer); break;
    default: credits(screen_buffer, nullptr, nullptr); break;
    }
}

// A show that cannot run stops its music at once rather than letting it
// play to its end.
void stop_music()
{
    premature.store(1, std::memory_order_relaxed);
}

} // namespace

int show_scene_count()
{
    return scene_count;
}

const char *show_scene_name(int index)
{
    return index >= 0 && index < scene_count ? scene_names[index] : nullptr;
}

int show_find_scene(const char *name)
{
    for (int i = 0; i < scene_count; i++)
        if (strcmp(scene_names[i], name) == 0)
            return i;
    return -1;
}

void show_set_looping(bool on)
{
    looping = on;
}

void show_set_wait_for_sound(bool on)
{
    wait_for_sound = on;
}

void show_set_scene_listener(void (*listener)(int scene))
{
    scene_listener = listener;
}

void show_set_jump_listener(void (*listener)(int target))
{
    jump_listener = listener;
}

void show_key(ShowKey key)
{
    static const char *const names[] = {"pause",      "next", "previous", "start", "stop",
                                        "fullscreen", "mute", "louder",   "softer"};
    timing_log_key(names[static_cast<int>(key)], clock_now());
    switch (key) {
    case ShowKey::pause: asked_flips++; break;
    case ShowKey::next:
        if (aim() + 1 < scene_count)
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
    if (target < 0 || target >= scene_count)
        return;
    timing_log_key(scene_names[target], clock_now());
    asked_jump = target;
}

void show_take_requests()
{
    take_requests();
}

int show_take_jump()
{
    if (stop_asked.load(std::memory_order_relaxed))
        return -1;
    return jump_target.load(std::memory_order_relaxed);
}

void show_say_jump(int target)
{
    // The line starts afresh over the intro's spinner, should it be there.
    gfx_end_rate_line();
    printf("\rJumping to %s.\n", scene_names[target]);
    fflush(stdout);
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

bool show_stop()
{
    // The stop first, then the music's signal (see show_next_round).
    bool before = stop_asked.exchange(1, std::memory_order_relaxed) != 0;
    premature.store(1, std::memory_order_relaxed);
    return before;
}

bool show_stop_asked()
{
    return stop_asked.load(std::memory_order_relaxed) != 0;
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
    if (first > 0 && clock_mode() == ClockMode::heard)
        clock_fast_forward();
}

bool show_skipping()
{
    return skipping.load(std::memory_order_relaxed);
}

const char *show_scene()
{
    return scene_name.load(std::memory_order_relaxed);
}

void show_presented(const Present &present)
{
    if (skipping.load(std::memory_order_relaxed)) {
        skipped_present();
        return;
    }
    if (present.shown == Shown::frame || present.shown == Shown::colours) {
        // The log shows what this present showed: the markers released before it.
        int phases, accents;
        clock_released(phases, accents);
        timing_log_present(present.shown == Shown::frame ? "frame" : "colours", present.at, phases, accents);
    }
    if (clock_mode() != ClockMode::heard)
        return;
    clock_release_until(present.until);
    // Once the live music has played out nothing more will be heard: what is
    // still queued acts now, and no phase waits for a marker that can no
    // longer come (the clock may not have reached the last ones when the
    // output stopped reporting).
    if (song_state.load(std::memory_order_relaxed) == SONG_ENDED) {
        clock_release_all();
        noexit.store(0, std::memory_order_relaxed);
    }
}

void show_leaving()
{
    premature.store(1, std::memory_order_relaxed);
    noexit.store(0, std::memory_order_relaxed);
}

ShowEnd run_show()
{
    uint8_t *blocks[3] = {nullptr, nullptr, nullptr};
    printf("Allocating memory...\n");
    fflush(stdout);
    // A block that cannot be had ends the show, releasing those before it.
    static const char *const names[3] = {"screen_buffer", "temp1_buffer", "temp2_buffer"};
    uint8_t *buffers[3];
    for (int i = 0; i < 3; i++) {
        buffers[i] = allocate_frame(names[i], &blocks[i]);
        if (!buffers[i]) {
            for (int j = 0; j < i; j++)
                free(blocks[j]);
            stop_music();
            clock_end_of_frames();
            return ShowEnd::no_memory;
        }
    }
    uint8_t *screen_buffer = buffers[0];
    uint8_t *temp1_buffer = buffers[1];
    uint8_t *temp2_buffer = buffers[2];

    ShowEnd end = ShowEnd::complete;
    if (!init_math()) {
        printf("Cannot build the sine tables: out of memory. The show will not run.\n");
        end = ShowEnd::no_memory;
    } else {
        init_gfx();
        if (!SDLscreen) {
            printf("Cannot open the window. The show will not run.\n");
            end = ShowEnd::no_window;
        }
    }
    if (end == ShowEnd::complete) {
        // The scenes follow the music: without it there is no show.
        while (song_state.load(std::memory_order_relaxed) == SONG_LOADING &&
               !premature.load(std::memory_order_relaxed)) {
            gfx_read_events();
            usleep(2000);
        }
        if (song_state.load(std::memory_order_relaxed) == SONG_FAILED) {
            printf("The show needs its music, and it did not load. The show will not run.\n");
            end = ShowEnd::no_music;
        }
    }
    fflush(stdout);

    if (end == ShowEnd::complete && !premature.load(std::memory_order_relaxed)) {
        // A rendered show is the same every time; a live one differs.
        srand(clock_mode() == ClockMode::frames ? 1u : static_cast<unsigned>(time(nullptr)));
        set_caption(". V O R N .", "vorn-sdl");
        printf("And now, my friends, the action begins.  Hopefully.\n");
        fflush(stdout);
        start_course();
        for (int i = 0; i <= last_shown && !premature.load(std::memory_order_relaxed); i++) {
            running_scene = i;
            scene_name.store(scene_names[i], std::memory_order_relaxed);
            if (i == first_shown)
                stop_skipping();
            if (premature.load(std::memory_order_relaxed))
                break;
            if (i >= first_shown) {
                timing_log_event("scene", scene_names[i], clock_now());
                if (scene_listener)
                    scene_listener(i);
            }
            run_scene(i, screen_buffer, temp1_buffer, temp2_buffer);
        }
        if (!premature.load(std::memory_order_relaxed))
            wait_for_music_end();
    }
    if (end != ShowEnd::complete)
        stop_music();
    else if (premature.load(std::memory_order_relaxed))
        end = ShowEnd::left;
    scene_name.store("end", std::memory_order_relaxed);
    // The window stays for the next show of a loop, and for a jump.
    gfx_keep_open((looping && end == ShowEnd::complete && !premature.load(std::memory_order_relaxed)) ||
                  course == Course::restarting);
    close_gfx();
    clock_end_of_frames();
    // A live show left in the middle of a run unseen: its rendering ends
    // here, and the music's clock is live again for the next.
    if (skipping.exchange(false, std::memory_order_relaxed) && clock_fast_forwarding()) {
        gfx_set_rendering(false);
        clock_go_live();
    }
    if (course != Course::stopping)
        course = Course::between;

    // A show that was left says only that it leaves (see app/).
    bool quiet = end == ShowEnd::left;
    if (!quiet)
        printf("\nCleaning up.");
    free(blocks[0]);
    if (!quiet)
        printf(".");
    free(blocks[1]);
    if (!quiet)
        printf(".");
    free(blocks[2]);
    if (!quiet)
        printf(".\n");
    fflush(stdout);
    return end;
}

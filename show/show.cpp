// The show thread's work (frame buffers, tables, window, the scenes in
// order) and the live show's side of every present.
#include "show/show.h"

#include "display/gfx.h"
#include "effects/tables.h"
#include "music/clock.h"
#include "music/timing_log.h"
#include "platform/time.h"
#include "scenes/scenes.h"
#include "sync/flags.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
const char *const scene_names[scene_count] = {"intro", "psychadelic", "jupiter", "bump",
                                              "rotozoom", "fuse", "rain", "credits"};

// The scenes shown, and whether the ones before them are being run unseen.
int first_shown = 0;
int last_shown = scene_count - 1;
std::atomic<bool> skipping{false};
bool looping = false;
bool wait_for_sound = false;
std::atomic<int> jump_target{-1};
// The viewer has asked the show to end (show_stop).
std::atomic<int> stop_asked{0};
void (*scene_listener)(int) = nullptr;

// The live show's skipped presents: each is the next 60th of a second of the
// music, mixed silently, as in a rendering.
int64_t skipped_presents = 0;
int64_t skipped_from = 0;  // the stream position the run started at
void skipped_present(const Present &)
{
    skipped_presents++;
    clock_release_before(skipped_from + (skipped_presents + 1) * CLOCK_FRAME_SAMPLES);
}

// A jump to the next scene in the middle of a live show: the scene now
// running is rendered to its end at full speed, unseen and unheard, from
// what is heard now, and the show goes on live at the next one. False when
// the music's position is not known yet.
bool jump_ahead(int target)
{
    int64_t heard = clock_heard_at(clock_now());
    if (heard < 0 || skipping.load(std::memory_order_relaxed))
        return false;
    first_shown = target;
    skipping.store(true, std::memory_order_relaxed);
    skipped_presents = 0;
    skipped_from = heard;
    clock_jump_ahead();
    gfx_set_rendering(true);
    gfx_set_present_listener(skipped_present);
    return true;
}

// At the first scene shown: the live show goes on in real time from the
// music's present position.
void stop_skipping()
{
    if (!skipping.load(std::memory_order_relaxed))
        return;
    skipping.store(false, std::memory_order_relaxed);
    if (!clock_fast_forwarding())
        return;
    gfx_set_rendering(false);
    gfx_set_present_listener(show_presented);
    int64_t from = clock_go_live();
    // Half a second at most, should the output not report.
    double give_up = clock_now() + 0.5;
    while (wait_for_sound && !premature.load(std::memory_order_relaxed) && clock_now() < give_up &&
           clock_heard_at(clock_now() + 1.0 / 60) < from)
        show_wait(1000);
}

// A jump from the scene now running to scene target: ahead, the rest of the
// show up to the target runs unseen (jump_ahead); back, or to the start of
// the scene now running, the show ends here as when it is left, and starts
// again at the target (show_take_jump).
void jump(int target)
{
    int now = show_find_scene(scene_name.load(std::memory_order_relaxed));
    if (now < 0 || target < 0 || target >= scene_count)
        return;
    paused.store(0, std::memory_order_relaxed);
    if (target > now && jump_ahead(target)) {
        show_say_jump(target);
        return;
    }
    jump_target.store(target, std::memory_order_relaxed);
    show_leaving();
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

void show_key(ShowKey key)
{
    static const char *const names[] = {"pause", "next", "previous", "start"};
    timing_log_key(names[static_cast<int>(key)], clock_now());
    if (key == ShowKey::pause) {
        paused.fetch_xor(1, std::memory_order_relaxed);
        return;
    }
    int now = show_find_scene(show_scene());
    jump(key == ShowKey::start ? 0 : key == ShowKey::previous ? (now > 0 ? now - 1 : 0) : now + 1);
}

void show_jump_to(int target)
{
    if (target < 0 || target >= scene_count)
        return;
    timing_log_key(scene_names[target], clock_now());
    jump(target);
}

bool show_jump_pending()
{
    return jump_target.load(std::memory_order_relaxed) >= 0;
}

int show_take_jump()
{
    return jump_target.exchange(-1, std::memory_order_relaxed);
}

void show_say_jump(int target)
{
    gfx_end_rate_line();
    printf("Jumping to %s.\n", scene_names[target]);
    fflush(stdout);
}

void show_next_round()
{
    premature.store(stop_asked.load(std::memory_order_relaxed), std::memory_order_relaxed);
    paused.store(0, std::memory_order_relaxed);
    noexit.store(1, std::memory_order_relaxed);
    effekt.store(0, std::memory_order_relaxed);
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
}

bool show_stop()
{
    premature.store(1, std::memory_order_relaxed);
    return stop_asked.exchange(1, std::memory_order_relaxed) != 0;
}

bool show_stop_asked()
{
    return stop_asked.load(std::memory_order_relaxed) != 0;
}

void show_set_scenes(int first, int last)
{
    first_shown = first;
    last_shown = last;
    if (first == 0 || clock_mode() != ClockMode::heard)
        return;
    // A live show runs the scenes before its first as a rendering does,
    // presenting nothing, with the music mixed silently alongside.
    skipped_presents = 0;
    skipped_from = 0;
    clock_fast_forward();
    gfx_set_rendering(true);
    gfx_set_present_listener(skipped_present);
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
    if (present.shown == Shown::frame || present.shown == Shown::colours) {
        // The log shows what this present showed: the markers released before it.
        int phases, accents;
        clock_released(phases, accents);
        timing_log_present(present.shown == Shown::frame ? "frame" : "colours", present.at, phases, accents);
    }
    if (clock_mode() == ClockMode::heard)
        clock_release_until(present.until);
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
               !premature.load(std::memory_order_relaxed))
            usleep(2000);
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
        skipping.store(first_shown > 0, std::memory_order_relaxed);
        for (int i = 0; i <= last_shown && !premature.load(std::memory_order_relaxed); i++) {
            if (i == first_shown)
                stop_skipping();
            scene_name.store(scene_names[i], std::memory_order_relaxed);
            if (i >= first_shown && scene_listener)
                scene_listener(i);
            run_scene(i, screen_buffer, temp1_buffer, temp2_buffer);
        }
    }
    if (end != ShowEnd::complete)
        stop_music();
    else if (premature.load(std::memory_order_relaxed))
        end = ShowEnd::left;
    scene_name.store("end", std::memory_order_relaxed);
    // The window stays for the next show of a loop, and for a jump.
    gfx_keep_open((looping && end == ShowEnd::complete && !premature.load(std::memory_order_relaxed)) ||
                  jump_target.load(std::memory_order_relaxed) >= 0);
    close_gfx();
    clock_end_of_frames();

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

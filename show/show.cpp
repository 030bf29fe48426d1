// The show thread's work for one show: frame buffers, tables, window, the
// scenes in order.
#include "show/show.h"

#include "display/palette.h"
#include "display/present.h"
#include "display/window.h"
#include "effects/tables.h"
#include "music/clock.h"
#include "music/music.h"
#include "music/timing_log.h"
#include "platform/random.h"
#include "platform/time.h"
#include "scenes/scenes.h"
#include "show/course.h"
#include "show/keyframes.h"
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
// neighbours of the first and last guard pixel (frame_block_size).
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

bool looping = false;
void (*scene_listener)(int) = nullptr;

// Runs scene number i.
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

// The blocks of the show running, for a keyframe's making.
uint8_t *running_blocks[3] = {nullptr, nullptr, nullptr};

// A show that starts from a keyframe: once the music is mixed as far as the
// whole show had it there, the frames, the colours, the flags and the random
// numbers are set as they were.
void restore_keyframe(const Keyframe &keyframe, uint8_t *const blocks[3])
{
    clock_skip_to(keyframe.mixed, keyframe.released, keyframe.phases, keyframe.accents);
    if (premature.load(std::memory_order_relaxed))
        return;
    for (int k = 0; k < 3; k++)
        memcpy(blocks[k], keyframe.blocks[k], frame_block_size);
    Palette colours{const_cast<uint8_t *>(keyframe.colours), 0, 256, 0};
    set_palette(&colours);
    gfx_set_screen_pixels(keyframe.shown);
    noexit.store(keyframe.noexit, std::memory_order_relaxed);
    effekt.store(keyframe.effekt, std::memory_order_relaxed);
    random_restore(keyframe.random);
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

void show_set_scene_listener(void (*listener)(int scene))
{
    scene_listener = listener;
}

void show_say_jump(int target)
{
    // The line starts afresh over the intro's spinner, should it be there.
    gfx_end_rate_line();
    printf("\rJumping to %s.\n", scene_names[target]);
    fflush(stdout);
}

uint8_t *show_block(int k)
{
    return k >= 0 && k < 3 ? running_blocks[k] : nullptr;
}

const char *show_scene()
{
    return scene_name.load(std::memory_order_relaxed);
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
            show_idle();
            usleep(2000);
        }
        show_idle();
        if (song_state.load(std::memory_order_relaxed) == SONG_FAILED) {
            printf("The show needs its music, and it did not load. The show will not run.\n");
            end = ShowEnd::no_music;
        }
    }
    fflush(stdout);

    if (end == ShowEnd::complete && !premature.load(std::memory_order_relaxed)) {
        // A rendered show is the same every time; a live one differs.
        random_seed(clock_mode() == ClockMode::frames ? 1u : static_cast<unsigned>(time(nullptr)));
        set_caption(". V O R N .", "vorn-sdl");
        printf("And now, my friends, the action begins.  Hopefully.\n");
        fflush(stdout);
        course_start();
        int last = course_last_shown();
        // From a keyframe, the scenes before it are not run at all.
        const Keyframe *keyframe = course_keyframe();
        running_blocks[0] = blocks[0];
        running_blocks[1] = blocks[1];
        running_blocks[2] = blocks[2];
        for (int i = keyframe ? keyframe->scene : 0; i <= last && !premature.load(std::memory_order_relaxed);
             i++) {
            scene_name.store(scene_names[i], std::memory_order_relaxed);
            if (keyframe && i == keyframe->scene)
                restore_keyframe(*keyframe, blocks);
            if (premature.load(std::memory_order_relaxed))
                break;
            course_scene_begins(i);
            if (premature.load(std::memory_order_relaxed))
                break;
            if (i >= course_first_shown()) {
                timing_log_event("scene", scene_names[i], clock_now());
                if (scene_listener)
                    scene_listener(i);
            }
            run_scene(i, screen_buffer, temp1_buffer, temp2_buffer);
        }
        if (!premature.load(std::memory_order_relaxed))
            course_wait_for_music_end();
    }
    if (end != ShowEnd::complete)
        stop_music();
    else if (premature.load(std::memory_order_relaxed))
        end = ShowEnd::left;
    scene_name.store("end", std::memory_order_relaxed);
    running_blocks[0] = running_blocks[1] = running_blocks[2] = nullptr;
    // The window stays for the next show of a loop, and for a jump.
    gfx_keep_open((looping && end == ShowEnd::complete && !premature.load(std::memory_order_relaxed)) ||
                  course_restarting());
    close_gfx();
    clock_end_of_frames();
    course_end();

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

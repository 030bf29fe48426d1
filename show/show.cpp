// The show thread's work (frame buffers, tables, window, the scenes in
// order) and the live show's side of every present.
#include "show/show.h"

#include "display/gfx.h"
#include "effects/tables.h"
#include "music/clock.h"
#include "music/timing_log.h"
#include "scenes/scenes.h"
#include "sync/flags.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

} // namespace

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

void run_show()
{
    uint8_t *blocks[3] = {nullptr, nullptr, nullptr};
    printf("Allocating memory...\n");
    fflush(stdout);
    // A block that cannot be had ends the thread, releasing those before it.
    static const char *const names[3] = {"screen_buffer", "temp1_buffer", "temp2_buffer"};
    uint8_t *buffers[3];
    for (int i = 0; i < 3; i++) {
        buffers[i] = allocate_frame(names[i], &blocks[i]);
        if (!buffers[i]) {
            for (int j = 0; j < i; j++)
                free(blocks[j]);
            clock_end_of_frames();
            return;
        }
    }
    uint8_t *screen_buffer = buffers[0];
    uint8_t *temp1_buffer = buffers[1];
    uint8_t *temp2_buffer = buffers[2];

    bool ready = true;
    if (!init_math()) {
        printf("Cannot build the sine tables: out of memory. The show will not run.\n");
        ready = false;
    } else {
        init_gfx();
        if (!SDLscreen) {
            printf("Cannot open the window. The show will not run.\n");
            ready = false;
        }
    }
    if (ready) {
        // The scenes follow the music: without it there is no show.
        while (song_state.load(std::memory_order_relaxed) == SONG_LOADING)
            usleep(2000);
        if (song_state.load(std::memory_order_relaxed) == SONG_FAILED) {
            printf("The show needs its music, and it did not load. The show will not run.\n");
            ready = false;
        }
    }
    fflush(stdout);

    if (ready) {
        // A rendered show is the same every time; a live one differs.
        srand(clock_mode() == ClockMode::frames ? 1u : static_cast<unsigned>(time(nullptr)));
        set_caption(". V O R N .", "vorn-sdl");
        printf("And now, my friends, the action begins.  Hopefully.\n");
        fflush(stdout);

        using Scene = void (*)(uint8_t *, uint8_t *, uint8_t *);
        static const struct { const char *name; Scene run; } scenes[] = {
            {"intro", intro}, {"psychadelic", psychadelic}, {"jupiter", jupiter}, {"bump", bump},
            {"rotozoom", rotozoom}, {"fuse", fuse}, {"rain", rain}, {"credits", credits},
        };
        for (const auto &scene : scenes) {
            scene_name.store(scene.name, std::memory_order_relaxed);
            if (scene.run == credits)
                scene.run(screen_buffer, nullptr, nullptr);
            else
                scene.run(screen_buffer, temp1_buffer, temp2_buffer);
        }
    }
    scene_name.store("end", std::memory_order_relaxed);
    close_gfx();
    clock_end_of_frames();

    printf("\nCleaning up.");
    free(blocks[0]);
    printf(".");
    free(blocks[1]);
    printf(".");
    free(blocks[2]);
    printf(".\n");
    fflush(stdout);
}

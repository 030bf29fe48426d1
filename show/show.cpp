// The show thread (frame buffers, tables, window, the scenes in order) and
// the music thread.
#include "show/show.h"

#include "display/gfx.h"
#include "effects/tables.h"
#include "scenes/scenes.h"
#include "show/sync.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>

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

} // namespace

void *music_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-music");
    playsong("data/vorn.it");
    pthread_exit(nullptr);
}

void *show_thread_main(void *)
{
    pthread_setname_np(pthread_self(), "vorn-show");
    uint8_t *blocks[3] = {nullptr, nullptr, nullptr};
    printf("Allocating memory...\n");
    fflush(stdout);
    uint8_t *screen_buffer = allocate_frame("screen_buffer", &blocks[0]);
    if (!screen_buffer)
        pthread_exit(nullptr);
    uint8_t *temp1_buffer = allocate_frame("temp1_buffer", &blocks[1]);
    if (!temp1_buffer)
        pthread_exit(nullptr);
    uint8_t *temp2_buffer = allocate_frame("temp2_buffer", &blocks[2]);
    if (!temp2_buffer)
        pthread_exit(nullptr);

    bool ready = true;
    if (!init_math()) {
        printf("Cannot build the sine tables: out of memory. The show will not run.\n");
        ready = false;
    } else if (!init_gfx()) {
        printf("Cannot open the window. The show will not run.\n");
        ready = false;
    }
    fflush(stdout);

    if (ready) {
        srand(static_cast<unsigned>(time(nullptr)));
        set_caption(". V O R N .", "vorn-sdl");
        printf("And now, my friends, the action begins.  Hopefully.\n");
        fflush(stdout);

        intro(screen_buffer, temp1_buffer, temp2_buffer);
        psychadelic(screen_buffer, temp1_buffer, temp2_buffer);
        jupiter(screen_buffer, temp1_buffer, temp2_buffer);
        bump(screen_buffer, temp1_buffer, temp2_buffer);
        rotozoom(screen_buffer, temp1_buffer, temp2_buffer);
        fuse(screen_buffer, temp1_buffer, temp2_buffer);
        rain(screen_buffer, temp1_buffer, temp2_buffer);
        credits(screen_buffer, nullptr, nullptr);
    }
    close_gfx();

    printf("\nCleaning up.");
    free(blocks[0]);
    printf(".");
    free(blocks[1]);
    printf(".");
    free(blocks[2]);
    printf(".\n");
    fflush(stdout);
    pthread_exit(nullptr);
}

// The intro: waits on the console for the music's first marker, then shows the
// three title pictures one per phase, each drawn over the last frame and
// blurred so that it glows, while the palette fades in once from black.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "effects/blur.h"
#include "image/blit.h"
#include "image/sprite.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

void intro(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *)
{
    static const char *const spinner[4] = {"-", "/", "|", "\\"};

    Sprite *pictures[3];
    pictures[0] = load_sprite("data/qev.img");
    pictures[1] = load_sprite("data/presents.img");
    pictures[2] = load_sprite("data/vorn.img");
    Palette *target = load_palette("data/spiralpal.pal");

    // The palette that is set while fading: 256 colours, all black at first.
    uint8_t *black = static_cast<uint8_t *>(calloc(768, 1));
    Palette *fade = new_palette_struct();
    if (fade && black) {
        fade->colors = black;
        fade->count = 256;
        fade->type = 0;
        set_palette(fade);
    } else {
        free(black);
        if (fade)
            unload_palette(fade);
        fade = nullptr;
    }

    printf("Waiting for libmikmod...\n");
    unsigned turn = 0;
    while (noexit.load(std::memory_order_relaxed)) {
        turn++;
        printf("\r%s", spinner[turn % 4]);
        fflush(stdout);
        show_wait(1);
    }
    noexit.store(1, std::memory_order_relaxed);

    int fading = 1;
    uint8_t *work = screen_buffer;
    uint8_t *display = temp1_buffer;
    for (Sprite *picture : pictures) {
        while (noexit.load(std::memory_order_relaxed)) {
            if (picture)
                draw_sprite_trans_center(picture, work, 320, 240);
            blur_opt(work, display);
            draw_screen(display);
            if (fading) {
                fading = fade_step(fade, fade_colours(target), fade_count(target), 10);
                if (!fading) {
                    // The screen keeps the colours last set.
                    if (target)
                        unload_palette(target);
                    if (fade)
                        unload_palette(fade);
                    target = nullptr;
                    fade = nullptr;
                }
            }
            std::swap(work, display);
        }
        if (picture)
            unload_sprite(picture);
        noexit.store(1, std::memory_order_relaxed);
    }

    // A fade that the pictures' phases did not see to its end.
    if (target)
        unload_palette(target);
    if (fade)
        unload_palette(fade);
}

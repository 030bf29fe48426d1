// The rotozoom scene: a 64 x 64 picture tiled over the screen, turned and
// zoomed every frame; each accent reverses the turning.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "effects/rotate.h"
#include "effects/tables.h"
#include "image/sprite.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void rotozoom(uint8_t *screen_buffer, uint8_t *, uint8_t *)
{
    Palette *current = get_palette();
    Sprite *picture = load_sprite("data/penguin.img");
    Palette *picture_palette = load_palette("data/penguin.pal");
    uint8_t *black = static_cast<uint8_t *>(calloc(768, 1));
    const uint8_t *to_black = black ? black : no_colours;

    // The rotation reads a 64 x 64 texture; any other picture is refused and
    // the phase shows black frames.
    const uint8_t *texture = nullptr;
    if (picture) {
        if (picture->width == 64 && picture->height == 64)
            texture = picture->pixels;
        else
            printf("Cannot turn data/penguin.img: it is %u x %u pixels, the rotozoom needs 64 x 64.\n",
                   picture->width, picture->height);
    }

    fade_fully(current, to_black, 256, 10, 1);

    noexit.store(1, std::memory_order_relaxed);
    int fading = 1;
    int step = 2;
    int angle = 2;
    for (;;) {
        int zoom = 3328 + ((sin_lookup(angle) * 2560) >> 8);
        if (texture)
            rotate(texture, angle, zoom, screen_buffer);
        else
            memset(screen_buffer, 0, 76800);
        draw_screen(screen_buffer);

        if (effekt.load(std::memory_order_relaxed)) {
            effekt.store(0, std::memory_order_relaxed);
            step = step < 0 ? 2 : -2;
        }

        if (fading) {
            fading = fade_step(current, fade_colours(picture_palette), fade_count(picture_palette), 10);
            if (!fading && picture_palette) {
                unload_palette(picture_palette);
                picture_palette = nullptr;
            }
        }

        if (!noexit.load(std::memory_order_relaxed))
            break;
        angle += step;
    }

    free(black);
    if (picture)
        unload_sprite(picture);
    if (current)
        unload_palette(current);
    // A fade that the phase did not see to its end.
    if (picture_palette)
        unload_palette(picture_palette);
}

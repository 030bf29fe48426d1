// The rain scene: drops fall at random into a water surface whose heights are
// lit as a relief by a light travelling a figure of eight, in a palette of
// blues; the number of drops swells and ebbs with a cosine.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "effects/bumpmap.h"
#include "effects/tables.h"
#include "effects/water.h"
#include "image/sprite.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

void make_rain_palette(uint8_t *colours)
{
    for (ptrdiff_t i = 0; i < 256; i++) {
        colours[3 * i] = static_cast<uint8_t>(i >> 1);
        colours[3 * i + 1] = static_cast<uint8_t>((2 * i) / 3);
        colours[3 * i + 2] = static_cast<uint8_t>(i);
    }
}

void rain(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *)
{
    noexit.store(1, std::memory_order_relaxed);

    Palette *current = get_palette();
    Sprite *light = load_sprite("data/light-small.img");
    uint8_t *black = static_cast<uint8_t *>(calloc(768, 1));
    const uint8_t *to_black = black ? black : no_colours;
    uint8_t rain_palette[768];
    make_rain_palette(rain_palette);
    // Without water the relief stays flat.
    Water *water = new_water(320, 240);

    // Straight to black, with no frames and no pauses.
    while (fade_step(current, to_black, 256, 10)) {
    }

    int fading = 1;
    int angle = 0;
    if (noexit.load(std::memory_order_relaxed)) {
        for (;;) {
            int drops = (cos_lookup(angle) * 2560) >> 16;
            drops = drops < 0 ? -drops : drops;
            for (int i = 0; i < drops; i++) {
                // rand() gives 0 to 2147483647: scale to the frame.
                int x = static_cast<int>((static_cast<int64_t>(rand()) * 320) >> 31);
                int y = static_cast<int>((static_cast<int64_t>(rand()) * 240) >> 31);
                // Drops too near the edge are left out by the splash itself.
                if (water)
                    splash_water(water, x + 1, y + 1);
            }
            if (water) {
                move_water(water, 4);
                draw_water(water, screen_buffer);
            } else {
                memset(screen_buffer, 0, 76800);
            }

            int c = cos_lookup(angle);
            int s = sin_lookup(angle);
            int lx = 160 + ((((s * 25600) >> 8) * c) >> 16);
            int ly = 120 + ((c * 25600) >> 16);
            if (light)
                bumpmap(screen_buffer, temp1_buffer, lx, ly, 320, 240, light);
            else
                memset(temp1_buffer, 0, 76800);
            draw_screen(temp1_buffer);

            if (fading)
                fading = fade_step(current, rain_palette, 256, 10);
            angle += 2;
            if (!noexit.load(std::memory_order_relaxed))
                break;
        }
    }

    free(black);
    if (water)
        del_water(water);
    if (light)
        unload_sprite(light);
    if (current)
        unload_palette(current);
}

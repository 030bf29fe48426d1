// The bump scene: a relief picture lit by a light circling the centre, in a
// warm palette; on the accents logos rise out of the relief and sink back,
// one after another, through fades on a hidden canvas that is blurred into
// the relief.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "effects/blur.h"
#include "effects/bumpmap.h"
#include "effects/fade_sprite.h"
#include "effects/tables.h"
#include "image/blit.h"
#include "image/sprite.h"
#include "sync/flags.h"

#include <cstddef>
#include <cstring>
#include <utility>

void set_bump_palette()
{
    uint8_t colours[768];
    for (ptrdiff_t i = 0; i < 256; i++) {
        colours[3 * i] = static_cast<uint8_t>(i);
        colours[3 * i + 1] = static_cast<uint8_t>(i / 3);
        colours[3 * i + 2] = static_cast<uint8_t>(i / 5);
    }
    Palette *palette = new_palette_struct();
    if (!palette)
        return;
    palette->colors = colours;
    palette->count = 256;
    palette->type = 0;
    set_palette(palette);
    // The colour block is this function's own: release the record alone.
    palette->colors = nullptr;
    unload_palette(palette);
}

void bump(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer)
{
    static const char *const logo_paths[9] = {
        "data/moon.img",  "data/atomic.img", "data/star.img",   "data/hearts.img",     "data/ql.img",
        "data/brosk.img", "data/malver.img", "data/tarrow.img", "data/plindermop.img",
    };

    noexit.store(1, std::memory_order_relaxed);

    Sprite *relief = load_sprite("data/bump.img");
    Sprite *light = load_sprite("data/light-huge.img");
    Sprite *logos[9];
    for (int i = 0; i < 9; i++)
        logos[i] = load_sprite(logo_paths[i]);

    // One black frame, still in the previous scene's palette.
    memset(screen_buffer, 0, 76800);
    draw_screen(screen_buffer);

    if (relief) {
        draw_sprite(relief, screen_buffer, 0, 0, 320, 240);
        draw_sprite(relief, temp2_buffer, 0, 0, 320, 240);
    }
    // The hidden canvas the logos are faded on; it wraps temp2_buffer.
    Sprite canvas = {temp2_buffer, 320, 240, 0};
    set_bump_palette();

    if (noexit.load(std::memory_order_relaxed)) {
        int angle = 0;
        int stage = 0; // 0: no logo yet, 1: the logo rises, 2: it sinks
        int logo = 0;
        int fading = 1;
        uint8_t *relief_buffer = screen_buffer;
        uint8_t *output = temp1_buffer;
        for (;;) {
            int x = 160 + ((cos_lookup(angle) * 10240) >> 16);
            int y = 120 + ((sin_lookup(angle) * 10240) >> 16);
            if (light)
                bumpmap(relief_buffer, output, x, y, 320, 240, light);
            else
                memset(output, 0, 76800);
            draw_screen(output);

            if (fading && stage != 0) {
                // A logo (or relief) that did not load has nothing to fade.
                if (stage == 1)
                    fading = logos[logo] ? fade_sprite_center_in(canvas, *logos[logo], 35, 2) : 0;
                else
                    fading = logos[logo] && relief
                                 ? fade_sprite_center_out(canvas, *relief, *logos[logo], 35, 3)
                                 : 0;
                draw_sprite(&canvas, relief_buffer, 0, 0, 320, 240);
                blur_opt(relief_buffer, output);
                std::swap(relief_buffer, output);
            }

            if (effekt.load(std::memory_order_relaxed)) {
                if (logo < 8) {
                    stage++;
                    if (stage < 3) {
                        fading = 1;
                    } else {
                        if (logos[logo])
                            unload_sprite(logos[logo]);
                        logos[logo] = nullptr;
                        logo++;
                        stage = 1;
                        fading = 1;
                    }
                }
                effekt.store(0, std::memory_order_relaxed);
            }

            if (!noexit.load(std::memory_order_relaxed))
                break;
            angle += 2;
        }
    }

    // The logos already shown were released as they went.
    for (Sprite *sprite : logos)
        if (sprite)
            unload_sprite(sprite);
    if (relief)
        unload_sprite(relief);
    if (light)
        unload_sprite(light);
}

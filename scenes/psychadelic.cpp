// The psychadelic scene: a turning spiral of points plotted over the last
// frame and blurred into glowing trails; each accent flashes the screen,
// reverses the turning and fades toward a new palette made of sine waves.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "effects/blur.h"
#include "effects/spiral.h"
#include "effects/tables.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstdlib>
#include <cstring>
#include <utility>

void make_sine_palette(Palette *palette, int red_start, int green_start, int blue_start)
{
    if (!palette || !palette->colors)
        return;
    const int starts[3] = {red_start, green_start, blue_start};
    uint8_t *colour = palette->colors;
    for (unsigned j = 0; j < palette->count; j++) {
        for (int c = 0; c < 3; c++) {
            // Only the low eight bits of the angle matter to the lookup.
            unsigned angle = static_cast<unsigned>(starts[c]) + j * static_cast<unsigned>(starts[c] >> 1);
            int value = (sin_lookup(static_cast<int>(angle & 255)) * 65280) >> 16;
            *colour++ = static_cast<uint8_t>(value < 0 ? -value : value);
        }
    }
}

void psychadelic(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer)
{
    noexit.store(1, std::memory_order_relaxed);
    effekt.store(0, std::memory_order_relaxed);

    Palette *current = get_palette();
    // Only its count is used: its colours are made anew on every accent.
    // Without the file the accents still get all 256 colours.
    Palette *accent = load_palette("data/newpal.pal");
    if (!accent && (accent = new_palette_struct()) != nullptr) {
        accent->colors = static_cast<uint8_t *>(calloc(768, 1));
        accent->count = accent->colors ? 256 : 0;
    }

    // The flash frame.
    memset(temp2_buffer, 255, 76800);

    if (noexit.load(std::memory_order_relaxed)) {
        double angle = 0.0;
        double angle_step = 0.0;
        double radius = 0.01;
        double speed = -0.91;
        int flash = 0;
        int fading = 0;
        uint8_t *work = screen_buffer;
        uint8_t *display = temp1_buffer;
        for (;;) {
            if (flash == 0) {
                spiral(work, 360, angle, angle_step, radius, radius, 320, 240, 160, 120);
                blur_opt(work, display);
                draw_screen(display);
                std::swap(work, display);
            } else {
                flash--;
                draw_screen(temp2_buffer);
            }

            if (effekt.load(std::memory_order_relaxed)) {
                effekt.store(0, std::memory_order_relaxed);
                speed = speed < 0.0 ? 0.091 : -0.091;
                int r1 = rand();
                int r2 = rand();
                int r3 = rand();
                make_sine_palette(accent, r1 >> 28, r2 >> 28, r3 >> 28);
                flash = 6;
                fading = 1;
            }

            if (!noexit.load(std::memory_order_relaxed))
                break;

            if (fading)
                fading = fade_step(current, fade_colours(accent), fade_count(accent), 7);

            angle += speed;
            radius += 0.0005;
            angle_step += 0.0008;
        }
    }

    if (current)
        unload_palette(current);
    if (accent)
        unload_palette(accent);
}

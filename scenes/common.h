// Small helpers the scenes share: palette fades that tolerate missing
// palettes, and the still-picture sequence of jupiter and fuse.
#pragma once
#include "display/palette.h"
#include "display/present.h"
#include "image/blit.h"
#include "image/sprite.h"

#include <cstdint>
#include <cstring>

// 256 black colours: the fade target that stands in for a palette that did
// not load.
inline constexpr uint8_t no_colours[768] = {};

// The colours a fade moves toward: the palette's own, or black when it is
// missing or empty.
inline const uint8_t *fade_colours(const Palette *palette)
{
    return palette && palette->colors ? palette->colors : no_colours;
}

// How many colours a fade toward the palette covers: its count, never more
// than the screen's 256; 256 (of black) when it is missing or empty.
inline int fade_count(const Palette *palette)
{
    if (!palette || !palette->colors)
        return 256;
    return palette->count < 256 ? palette->count : 256;
}

// Copies the palette's colours into a 256-colour block; the colours it lacks
// (all of them when it is missing) are black.
inline void fill_fade_target(const Palette *palette, uint8_t *colours)
{
    memset(colours, 0, 768);
    if (palette && palette->colors)
        memcpy(colours, palette->colors, static_cast<size_t>(fade_count(palette)) * 3);
}

// One step of a screen fade: moves current's colours toward target and sets
// current on the screen. Returns fade_pal's result; 0 when there is no
// current palette to fade.
inline int fade_step(Palette *current, const uint8_t *target, int count, int step)
{
    if (!current || !current->colors)
        return 0;
    int changed = fade_pal(current->colors, target, count, step);
    set_palette(current);
    return changed;
}

// Repeats fade steps, each shown by a wait of sleep_us microseconds, until a
// step changes nothing.
inline void fade_fully(Palette *current, const uint8_t *target, int count, int step, unsigned sleep_us)
{
    int changed;
    do {
        changed = fade_step(current, target, count, step);
        show_wait(sleep_us);
    } while (changed);
}

// Clears the frame, draws the picture centred (if it loaded), presents the
// frame once and releases the picture.
inline void show_picture_once(Sprite *picture, uint8_t *screen_buffer)
{
    memset(screen_buffer, 0, 76800);
    if (picture) {
        draw_sprite_center(picture, screen_buffer, 320, 240);
        unload_sprite(picture);
    }
    draw_screen(screen_buffer);
}

// Fades the screen to black, shows the picture once centred on black, fades
// its palette in over 256 colours, holds until the phase ends, and fades to
// black again. Used by jupiter and fuse.
void still_picture(uint8_t *screen_buffer, const char *picture_path, const char *palette_path);

// Sprite fades: one step per call, the progress kept in the canvas pixels.
#include "effects/fade_sprite.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

// Rows j0..j1-1 and columns i0..i1-1 of the picture or mask that lie over
// the canvas (and over the background, when there is one).
struct Area {
    int64_t i0, i1, j0, j1;
};

bool clip_area(const Sprite &canvas, const Sprite &over, const Sprite *background, int x, int y,
               Area *a)
{
    int64_t cols = canvas.width;
    int64_t rows = canvas.height;
    if (background) {
        cols = std::min<int64_t>(cols, background->width);
        rows = std::min<int64_t>(rows, background->height);
    }
    a->i0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    a->j0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    a->i1 = std::min<int64_t>(over.width, cols - x);
    a->j1 = std::min<int64_t>(over.height, rows - y);
    return a->i0 < a->i1 && a->j0 < a->j1;
}

bool known_type(unsigned type)
{
    if (type >= 1 && type <= 3)
        return true;
    printf("Unknown fade type\n");
    return false;
}

// Floor of half the difference between the canvas's size and the sprite's.
int centre_offset(uint32_t canvas_size, uint32_t size)
{
    return static_cast<int>((static_cast<int64_t>(canvas_size) - size) >> 1);
}

} // namespace

int fade_sprite_in_plain(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type)
{
    if (!known_type(type))
        return 0;
    Area a;
    if (!clip_area(canvas, picture, nullptr, x, y, &a))
        return 0;
    int changed = 0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        for (int64_t i = a.i0; i < a.i1; i++) {
            const int s = picture.pixels[j * picture.width + i];
            if (s == picture.key)
                continue;
            uint8_t *c = canvas.pixels + (y + j) * canvas.width + (x + i);
            if (*c < s) {
                const uint8_t v = static_cast<uint8_t>(std::min<int64_t>(*c + int64_t{step}, s));
                if (v != *c) {
                    *c = v;
                    changed = 1;
                }
            }
        }
    }
    return changed;
}

int fade_sprite_out_plain(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step,
                          unsigned type)
{
    if (!known_type(type))
        return 0;
    Area a;
    if (!clip_area(canvas, mask, &background, x, y, &a))
        return 0;
    int changed = 0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        for (int64_t i = a.i0; i < a.i1; i++) {
            if (mask.pixels[j * mask.width + i] == mask.key)
                continue;
            uint8_t *c = canvas.pixels + (y + j) * canvas.width + (x + i);
            const int t = background.pixels[(y + j) * background.width + (x + i)];
            int64_t v = *c;
            if (v < t)
                v = std::min<int64_t>(v + step, t);
            else if (v > t)
                v = std::max<int64_t>(v - step, t);
            if (static_cast<uint8_t>(v) != *c) {
                *c = static_cast<uint8_t>(v);
                changed = 1;
            }
        }
    }
    return changed;
}

int fade_sprite_in(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type)
{
    return fade_sprite_in_plain(canvas, picture, x, y, step, type);
}

int fade_sprite_out(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step,
                    unsigned type)
{
    return fade_sprite_out_plain(canvas, background, mask, x, y, step, type);
}

int fade_sprite_center_in(Sprite canvas, Sprite picture, int step, unsigned type)
{
    return fade_sprite_in(canvas, picture, centre_offset(canvas.width, picture.width),
                          centre_offset(canvas.height, picture.height), step, type);
}

int fade_sprite_center_out(Sprite canvas, Sprite background, Sprite mask, int step,
                           unsigned type)
{
    return fade_sprite_out(canvas, background, mask, centre_offset(canvas.width, mask.width),
                           centre_offset(canvas.height, mask.height), step, type);
}

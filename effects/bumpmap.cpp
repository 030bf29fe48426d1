// Bump mapping with a light map, and the linear variant without one.
#include "effects/bumpmap.h"

#include "effects/tables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The part of the light map that lies over the frame: texel columns i0..i1-1
// and rows j0..j1-1; the light's centre is texel (hw, hh).
struct LightArea {
    int64_t i0, i1, j0, j1;
    int64_t left, top; // frame column and row of texel (0, 0)
    int hw, hh;
};

bool clip_light(int light_x, int light_y, int width, int height, const Sprite *light,
                LightArea *a)
{
    a->hw = static_cast<int>(light->width / 2);
    a->hh = static_cast<int>(light->height / 2);
    a->left = static_cast<int64_t>(light_x) - a->hw;
    a->top = static_cast<int64_t>(light_y) - a->hh;
    a->i0 = std::max<int64_t>(0, -a->left);
    a->i1 = std::min<int64_t>(light->width, static_cast<int64_t>(width) - a->left);
    a->j0 = std::max<int64_t>(0, -a->top);
    a->j1 = std::min<int64_t>(light->height, static_cast<int64_t>(height) - a->top);
    return a->i0 < a->i1 && a->j0 < a->j1;
}

inline int light_term(int difference, int k)
{
    int t = cos_lookup(difference < 0 ? -difference : difference) * k;
    return t < 0 ? 0 : t;
}

} // namespace

void bumpmap_plain(const uint8_t *relief, uint8_t *destination, int light_x, int light_y,
                   int width, int height, const Sprite *light)
{
    if (width > 0 && height > 0)
        memset(destination, 0, static_cast<size_t>(width) * height);
    LightArea a;
    if (!clip_light(light_x, light_y, width, height, light, &a))
        return;
    for (int64_t j = a.j0; j < a.j1; j++) {
        for (int64_t i = a.i0; i < a.i1; i++) {
            const int l = light->pixels[j * light->width + i];
            if (l == 0)
                continue;
            const ptrdiff_t p = (a.top + j) * width + (a.left + i);
            const int gx = relief[p + 1] - relief[p - 1];
            const int gy = relief[p + width] - relief[p - width];
            const int k = l >> 1;
            const int c = static_cast<int>(i) - a.hw;
            const int r = static_cast<int>(j) - a.hh;
            destination[p] = static_cast<uint8_t>((light_term(gx - c, k) + light_term(gy - r, k)) >> 8);
        }
    }
}

void bumpmap(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width,
             int height, const Sprite *light)
{
    bumpmap_plain(relief, destination, light_x, light_y, width, height, light);
}

void bumpmap_linear(const uint8_t *relief, uint8_t *destination, int light_x, int light_y,
                    unsigned width, unsigned height)
{
    const ptrdiff_t w = width;
    for (int64_t y = 0; y < height; y++) {
        uint8_t *out = destination + y * w;
        const int64_t ry = y - light_y;
        if (ry < -159 || ry > 159) {
            memset(out, 0, width);
            continue;
        }
        const uint8_t *row = relief + y * w;
        for (int64_t x = 0; x < w; x++) {
            const int64_t rx = x - light_x;
            if (rx < -159 || rx > 159) {
                out[x] = 0;
                continue;
            }
            const int gx = row[x + 1] - row[x - 1];
            const int gy = row[x + w] - row[x - w];
            if (gx == 0 || gy == 0) {
                out[x] = 0;
                continue;
            }
            const int64_t dx = std::min<int64_t>(127, rx > gx ? rx - gx : gx - rx);
            const int64_t dy = std::min<int64_t>(127, ry > gy ? ry - gy : gy - ry);
            out[x] = static_cast<uint8_t>((127 - dx) + (127 - dy));
        }
    }
}

// Sprite blitters with clipping: the opaque forms copy each visible row as
// one block, the transparent forms skip pixels equal to the sprite's key.
#include "image/blit.h"

#include "image/sprite.h"

#include <cstring>

namespace {

// The visible part of a sprite placed at (x, y): sprite rows and columns
// from (sx, sy), cols x rows of them, landing at (dx, dy).
struct Clip {
    int64_t sx, sy, dx, dy, cols, rows;
};

// Clips a sprite at (x, y) to the buffer; false when nothing is visible.
// 64-bit throughout so that no position or size can overflow.
bool clip(const Sprite *sprite, int64_t x, int64_t y, int dst_width, int dst_height, Clip &c)
{
    c.sx = 0;
    c.sy = 0;
    c.dx = x;
    c.dy = y;
    if (x < 0) {
        c.sx = -x;
        c.dx = 0;
    }
    if (y < 0) {
        c.sy = -y;
        c.dy = 0;
    }
    c.cols = int64_t(sprite->width) - c.sx;
    c.rows = int64_t(sprite->height) - c.sy;
    if (c.dx + c.cols > dst_width)
        c.cols = dst_width - c.dx;
    if (c.dy + c.rows > dst_height)
        c.rows = dst_height - c.dy;
    return c.cols > 0 && c.rows > 0;
}

// Centred position: floor of half the difference, negative for a sprite
// larger than the buffer.
int64_t centre(int dst_size, uint32_t size)
{
    return (int64_t(dst_size) - int64_t(size)) >> 1;
}

void blit_opaque(const Sprite *sprite, uint8_t *dst, int64_t x, int64_t y, int dst_width, int dst_height)
{
    Clip c;
    if (!clip(sprite, x, y, dst_width, dst_height, c))
        return;
    const size_t cols = size_t(c.cols);
    for (int64_t row = 0; row < c.rows; row++) {
        const uint8_t *src = sprite->pixels + size_t(c.sy + row) * sprite->width + size_t(c.sx);
        uint8_t *out = dst + size_t(c.dy + row) * size_t(dst_width) + size_t(c.dx);
        memcpy(out, src, cols);
    }
}

void blit_trans(const Sprite *sprite, uint8_t *dst, int64_t x, int64_t y, int dst_width, int dst_height)
{
    Clip c;
    if (!clip(sprite, x, y, dst_width, dst_height, c))
        return;
    const uint8_t key = sprite->key;
    const size_t cols = size_t(c.cols);
    for (int64_t row = 0; row < c.rows; row++) {
        const uint8_t *src = sprite->pixels + size_t(c.sy + row) * sprite->width + size_t(c.sx);
        uint8_t *out = dst + size_t(c.dy + row) * size_t(dst_width) + size_t(c.dx);
        // Written as a select over every byte (a key pixel rewrites the byte
        // the buffer already holds) so that the compiler can vectorise it.
        for (size_t i = 0; i < cols; i++)
            out[i] = src[i] != key ? src[i] : out[i];
    }
}

} // namespace

void draw_sprite(const Sprite *sprite, uint8_t *dst, int x, int y, int dst_width, int dst_height)
{
    blit_opaque(sprite, dst, x, y, dst_width, dst_height);
}

void draw_sprite_center(const Sprite *sprite, uint8_t *dst, int dst_width, int dst_height)
{
    blit_opaque(sprite, dst, centre(dst_width, sprite->width), centre(dst_height, sprite->height), dst_width,
                dst_height);
}

void draw_sprite_trans(const Sprite *sprite, uint8_t *dst, int x, int y, int dst_width, int dst_height)
{
    blit_trans(sprite, dst, x, y, dst_width, dst_height);
}

void draw_sprite_trans_center(const Sprite *sprite, uint8_t *dst, int dst_width, int dst_height)
{
    blit_trans(sprite, dst, centre(dst_width, sprite->width), centre(dst_height, sprite->height), dst_width,
               dst_height);
}

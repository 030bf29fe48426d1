// Sprite blitters: copy a sprite into an 8-bit buffer of dst_width x
// dst_height bytes, opaque or leaving out the key colour, at (x, y) or
// centred, clipped to the buffer.
#pragma once
#include <cstdint>

struct Sprite;

void draw_sprite(const Sprite *sprite, uint8_t *dst, int x, int y, int dst_width, int dst_height);
void draw_sprite_center(const Sprite *sprite, uint8_t *dst, int dst_width, int dst_height);
void draw_sprite_trans(const Sprite *sprite, uint8_t *dst, int x, int y, int dst_width, int dst_height);
void draw_sprite_trans_center(const Sprite *sprite, uint8_t *dst, int dst_width, int dst_height);

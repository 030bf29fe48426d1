// Sprites: a block of 8-bit palette indices with its size and transparent key.
#pragma once
#include <cstdint>

struct Sprite {
    uint8_t *pixels;
    uint32_t width;
    uint32_t height;
    uint8_t key;
};

struct Image;

// A zero-filled sprite (no pixels, sizes 0, key 0), or null.
Sprite *new_sprite_struct();
// Loads a .img picture as a sprite that owns its pixels (key 0), or null.
Sprite *load_sprite(const char *path);
// Releases the pixels (if any) and the record; null prints a message.
void unload_sprite(Sprite *sprite);
// A sprite that takes over pixels (unload_sprite releases them), or null.
Sprite *new_sprite(uint8_t *pixels, uint32_t width, uint32_t height, uint8_t key);
// A sprite sharing the image's pixel block (key 0), or null: the block is
// then released exactly once, through the image or the sprite.
Sprite *sprite_from_image(const Image *image);

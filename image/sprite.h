// Sprites: a block of 8-bit palette indices with its size and transparent key.
#pragma once
#include <cstdint>

struct Sprite {
    uint8_t *pixels;
    uint32_t width;
    uint32_t height;
    uint8_t key;
};

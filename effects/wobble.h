// A copy of a picture with a cosine wave distortion along rows and columns.
#pragma once
#include <cstdint>

// Destination pixel (j, i) takes source pixel (x, u) with u = i + amplitude *
// cos(row phase + phase) and x = j + amplitude * cos(pixel phase + phase),
// both truncated; pixels whose source lies outside rows and columns 1 and up
// keep their contents. The phases grow by step per row and per pixel.
void wobble(const uint8_t *source, uint8_t *destination, double amplitude, double phase, double step,
            int width, int height);

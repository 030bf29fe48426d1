// Rotation and zoom of a repeating 64 x 64 texture over a 320 x 240 frame.
#pragma once
#include <cstdint>

// Fills all 76800 pixels of destination. angle is in 1/256 turns; the
// texture advances zoom / 1024 texels per frame pixel. Texel (0, 0) lands on
// frame pixel (160, 120).
void rotate(const uint8_t *texture, int angle, int zoom, uint8_t *destination);

// One pixel at a time, straight from the rule, for any target.
void rotate_plain(const uint8_t *texture, int angle, int zoom, uint8_t *destination);

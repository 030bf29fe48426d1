// Lighting a height field: with a light map (bumpmap) or with a linear
// fall-off around the light (bumpmap_linear).
#pragma once
#include "image/sprite.h"

#include <cstdint>

// Clears width x height bytes of destination, then lights the pixels under
// the light map centred on (light_x, light_y). The relief needs one readable
// row above and below. The light map is clipped to the frame on every side.
void bumpmap(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width, int height,
             const Sprite *light);

// The same result one pixel at a time, straight from the rule.
void bumpmap_plain(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width,
                   int height, const Sprite *light);

// Writes every destination pixel: 254 where the slope equals the offset from
// the light, falling off by one per unit of difference on each axis; 0 where
// the relief is flat on either axis or the pixel is more than 159 away.
void bumpmap_linear(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, unsigned width,
                    unsigned height);

// Block-wise sampling of a 256 x 256 table of 32-bit texels along a
// direction given by an angle and a scale.
#pragma once
#include <cstdint>

// For each 32 x 32 block of a width x height grid, samples one texture
// position and writes two runs of eight texels into destination (see the
// source file for the exact layout). The angle is a * b in 1/256 turns.
// The source must be readable 67 texels beyond its last one.
void map_texture(const int32_t *source, int a, int b, double scale, int32_t *destination, int width,
                 int height);

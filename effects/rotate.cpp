// Rotozoom: every frame pixel is mapped back into the tiled texture.
#include "effects/rotate.h"

#include "effects/tables.h"

#include <cstddef>

// The products keep their low 32 bits; unsigned arithmetic wraps the same
// way as the two's-complement value and has no overflow.
void rotate_plain(const uint8_t *texture, int angle, int zoom, uint8_t *destination)
{
    const int c = cos_lookup(angle);
    const int s = sin_lookup(angle);
    const uint32_t z = static_cast<uint32_t>(zoom);
    for (int Y = 0; Y < 240; Y++) {
        const int y = Y - 120;
        for (int X = 0; X < 320; X++) {
            const int x = X - 160;
            const uint32_t u = static_cast<uint32_t>(x * c + y * s);
            const uint32_t v = static_cast<uint32_t>(x * s - y * c);
            const uint32_t row = ((u * z) >> 18) & 63;
            const uint32_t col = ((v * z) >> 18) & 63;
            destination[Y * 320 + X] = texture[row * 64 + col];
        }
    }
}

void rotate(const uint8_t *texture, int angle, int zoom, uint8_t *destination)
{
    rotate_plain(texture, angle, zoom, destination);
}

// The block texture mapper over 32-bit texels.
#include "effects/texture.h"

#include "effects/tables.h"

#include <cstddef>

namespace {

// The low eight bits of the unsigned 32-bit value p scaled by g, truncated.
// Products of 2^64 and beyond give the largest 64-bit value; negative
// products and NaN give 0.
unsigned texture_step(uint32_t p, double g)
{
    const double z = static_cast<double>(p) * g;
    uint64_t u;
    if (!(z > 0.0))
        u = 0;
    else if (z >= 18446744073709551616.0)
        u = UINT64_MAX;
    else
        u = static_cast<uint64_t>(z);
    return static_cast<unsigned>(u & 255);
}

} // namespace

void map_texture(const int32_t *source, int a, int b, double scale, int32_t *destination, int width,
                 int height)
{
    const int bh = height / 32;
    const int bw = width / 32;
    if (bh <= 0)
        return;
    const double g = 1.0 / scale;
    const int angle = static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    const uint32_t s = static_cast<uint32_t>(sin_lookup(angle));
    const uint32_t c = static_cast<uint32_t>(cos_lookup(angle));
    size_t n = 0;
    for (int i = 0; i < bh; i++) {
        const unsigned ty = texture_step(s * static_cast<uint32_t>(i), g);
        if (bw <= 0)
            continue;
        for (int j = 0; j < bw; j++) {
            const unsigned tx = texture_step(c * static_cast<uint32_t>(j), g);
            const int32_t *k = source + size_t{ty} * 256 + tx;
            int32_t *d = destination + n + j;
            // Each run repeats its middle texels: k, k+1, k+2, k+3, k+1, k+2, k+3, k+3.
            d[0] = k[0];
            d[1] = k[1];
            d[2] = k[2];
            d[3] = k[3];
            d[4] = k[1];
            d[5] = k[2];
            d[6] = k[3];
            d[7] = k[3];
            d[64] = k[64];
            d[65] = k[65];
            d[66] = k[66];
            d[67] = k[67];
            d[68] = k[65];
            d[69] = k[66];
            d[70] = k[67];
            d[71] = k[67];
        }
        n += static_cast<size_t>(bw);
    }
}

// Frame buffers and pictures shared by the benchmarks: frames laid out as in
// the show, random pictures with a share of key pixels, soft round lights.
#pragma once
#include "effects/tables.h"

#include <cstdint>
#include <random>
#include <vector>

// A frame with a spare byte and a guard row on each side; pixels() is the
// first pixel. A non-zero seed fills the picture with random bytes.
struct Frame {
    std::vector<uint8_t> block = std::vector<uint8_t>(77442, 0);
    uint8_t *pixels() { return block.data() + 321; }
    explicit Frame(unsigned seed = 0)
    {
        if (!seed)
            return;
        std::mt19937 rng(seed);
        for (int i = 0; i < 76800; i++)
            pixels()[i] = static_cast<uint8_t>(rng());
    }
};

inline void tables()
{
    if (!costable)
        init_math();
}

// width x height random bytes of which about key_percent in a hundred are
// the key 0.
inline std::vector<uint8_t> random_picture(uint32_t width, uint32_t height, unsigned key_percent,
                                           unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> p(size_t{width} * height);
    for (uint8_t &v : p)
        v = rng() % 100 < key_percent ? 0 : static_cast<uint8_t>(1 + rng() % 255);
    return p;
}

// A square light of the given side: bright in the middle, falling off to 0
// at the edge of the inscribed circle and 0 outside it.
inline std::vector<uint8_t> round_light(int side)
{
    std::vector<uint8_t> texels(size_t(side) * side);
    const int h = side / 2;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            const int d2 = (i - h) * (i - h) + (j - h) * (j - h);
            texels[size_t(j) * side + i] = d2 < h * h ? static_cast<uint8_t>(255 - d2 * 255 / (h * h)) : 0;
        }
    return texels;
}

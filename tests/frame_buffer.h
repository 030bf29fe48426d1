// A frame buffer laid out as in the show: one spare zero byte, a zero guard
// row, 320 x 240 pixels, a zero guard row and one more spare zero byte.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

struct FrameBuffer {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kPixels = kWidth * kHeight;
    std::vector<uint8_t> block = std::vector<uint8_t>(kPixels + 2 * kWidth + 2, 0);

    uint8_t *pixels() { return block.data() + 1 + kWidth; }
    uint8_t &at(int x, int y) { return pixels()[y * kWidth + x]; }
    // Fills the picture (not the guard rows) with random bytes.
    void randomise(std::mt19937 &rng)
    {
        for (int i = 0; i < kPixels; i++)
            pixels()[i] = static_cast<uint8_t>(rng());
    }
    void fill(uint8_t v)
    {
        for (int i = 0; i < kPixels; i++)
            pixels()[i] = v;
    }
    // True while the guard rows and spare bytes are still zero.
    bool margins_clear() const
    {
        for (int i = 0; i < 1 + kWidth; i++)
            if (block[i] != 0 || block[block.size() - 1 - i] != 0)
                return false;
        return true;
    }
};

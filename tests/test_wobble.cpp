// The cosine wobble: identity, whole shifts, skipped rows and running phases.
#include "effects/wobble.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// Runs the wobble on a random picture and predicts each output pixel from the cosine formula. Each
// output row and column is displaced by a cosine, cut to a whole number and used as the source
// position. Positions below 1 or past the edge leave the output alone, which the tests see as the
// fill value 7.
const double kPi = 3.14159265358979323846;

struct Pictures {
    int w, h;
    // Source values run from 8 to 247, so a 7 in dst can only be an untouched pixel. src must stay
    // declared before dst, whose size is taken from it.
    std::vector<uint8_t> src, dst;
    Pictures(int width, int height) : w(width), h(height), src(size_t(width) * height), dst(src.size(), 7)
    {
        std::mt19937 rng(10);
        for (uint8_t &v : src)
            v = static_cast<uint8_t>(8 + rng() % 240);
    }
};

TEST(Wobble, ZeroAmplitudeCopiesAllButRowAndColumnZero)
{
    Pictures p(40, 30);
    wobble(p.src.data(), p.dst.data(), 0.0, 1.3, 0.2, p.w, p.h);
    for (int i = 0; i < p.h; i++)
        for (int j = 0; j < p.w; j++)
            ASSERT_EQ(p.dst[i * p.w + j], (i == 0 || j == 0) ? 7 : p.src[i * p.w + j]) << j << "," << i;
}

TEST(Wobble, ZeroStepShiftsTheWholePicture)
{
    Pictures p(40, 30);
    wobble(p.src.data(), p.dst.data(), 2.5, 0.0, 0.0, p.w, p.h);
    for (int i = 0; i < p.h; i++)
        for (int j = 0; j < p.w; j++) {
            // cos(0) is 1, so row 0 reads from 0 + 2.5, cut to 2.
            const bool inside = i + 2 < p.h && j + 2 < p.w;
            ASSERT_EQ(p.dst[i * p.w + j], inside ? p.src[(i + 2) * p.w + j + 2] : 7) << j << "," << i;
        }
}

TEST(Wobble, SkippedRowsStillAdvanceThePixelPhase)
{
    // A step of 0.5 accumulates exactly, so pixel (j, i) has phase
    // (i * width + j) * 0.5. Rows 0 to 2 fall below source row 1.
    Pictures p(16, 12);
    const double amplitude = 3.0, phase = kPi, step = 0.5;
    wobble(p.src.data(), p.dst.data(), amplitude, phase, step, p.w, p.h);
    int skipped = 0;
    for (int i = 0; i < p.h; i++) {
        // Rows 0, 1 and 2 give -3, -1 and 0, and row 3 gives 2. Its pixel phase must start 48
        // steps on, as if the skipped rows had been drawn.
        const int u = static_cast<int>(i + amplitude * cos(i * step + phase));
        skipped += u < 1 || u >= p.h;
        for (int j = 0; j < p.w; j++) {
            const int x = static_cast<int>(j + amplitude * cos((i * p.w + j) * step + phase));
            const bool drawn = u >= 1 && u < p.h && x >= 1 && x < p.w;
            ASSERT_EQ(p.dst[i * p.w + j], drawn ? p.src[u * p.w + x] : 7) << j << "," << i;
        }
    }
    EXPECT_EQ(skipped, 3);
}

TEST(Wobble, EmptySizesWriteNothing)
{
    Pictures p(16, 12);
    // Amplitude 0 would copy pixels at a valid size, so the 7s left at the end show that these
    // sizes drew nothing.
    const int sizes[][2] = {{16, 0}, {16, -4}, {0, 12}, {-3, 12}};
    for (const auto &s : sizes)
        wobble(p.src.data(), p.dst.data(), 0.0, 0.0, 0.1, s[0], s[1]);
    wobble(p.src.data(), p.dst.data(), 1e300, 0.0, 0.1, p.w, p.h); // every source out of range
    for (uint8_t v : p.dst)
        ASSERT_EQ(v, 7);
}

} // namespace

// The blur filters: border values, linear addressing, and the fast path.
#include "effects/blur.h"
#include "frame_buffer.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

// A margin of zeros surrounds the frame, so a border pixel loses the neighbours that fall outside
// it, and the sum is divided by 8 once at the end. Pixel (0, 0) keeps 4 of 8, giving 1020 / 8 =
// 127. The rest of row 0 keeps 5, giving 159.
TEST(Blur, AllWhiteFrameBorders)
{
    FrameBuffer src, dst;
    src.fill(255);
    blur_opt(src.pixels(), dst.pixels());
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            int want = 255;
            // Neighbours are plain index offsets, which makes the corners differ. At (319, 0) the
            // offset -319 lands on index 0, inside the frame, so 6 neighbours count and give 191.
            // At (0, 1) only -321 falls outside, leaving 7 and 223.
            if ((x == 0 && y == 0) || (x == 319 && y == 239))
                want = 127; // spare zero byte plus a guard row
            else if ((x == 319 && y == 0) || (x == 0 && y == 239))
                want = 191;
            else if (y == 0 || y == 239)
                want = 159;
            else if ((x == 0 && y == 1) || (x == 319 && y == 238))
                want = 223;
            ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
        }
    }
    EXPECT_TRUE(dst.margins_clear());
}

TEST(Blur, LonePixelSpreadsAnEighthAcrossRowEnds)
{
    struct Case {
        int x, y, value, spread;
    };
    // The spread is value / 8 rounded down: 255 gives 31, 200 gives 25, 7 vanishes and 8 is the
    // smallest value that leaves a trace.
    const Case cases[] = {
        {100, 100, 255, 31}, {319, 10, 255, 31}, {0, 50, 200, 25}, {5, 5, 7, 0}, {5, 5, 8, 1}};
    for (const Case &c : cases) {
        FrameBuffer src, dst;
        src.at(c.x, c.y) = static_cast<uint8_t>(c.value);
        blur_opt(src.pixels(), dst.pixels());
        const int p = c.y * 320 + c.x;
        const int offsets[] = {-321, -320, -319, -1, 1, 319, 320, 321};
        int lit = 0;
        for (int i = 0; i < FrameBuffer::kPixels; i++) {
            bool neighbour = false;
            for (int o : offsets)
                neighbour = neighbour || i == p + o;
            // The lone pixel's own position must come out as 0 too, because the centre is not part
            // of its own average.
            ASSERT_EQ(dst.pixels()[i], neighbour ? c.spread : 0) << c.x << "," << c.y << " at " << i;
            lit += dst.pixels()[i] != 0;
        }
        EXPECT_EQ(lit, c.spread ? 8 : 0);
    }
    // A bright end of row 10 brightens column 0 of rows 10, 11 and 12.
    FrameBuffer src, dst;
    src.at(319, 10) = 255;
    blur_opt(src.pixels(), dst.pixels());
    EXPECT_EQ(dst.at(0, 10), 31);
    EXPECT_EQ(dst.at(0, 11), 31);
    EXPECT_EQ(dst.at(0, 12), 31);
    EXPECT_EQ(dst.at(0, 9), 0);
}

// Random frames with random guard rows and spare bytes, the source and the
// destination each at every offset from a 32-byte boundary in turn; the
// bytes around the destination must stay as they were.
TEST(Blur, FastPathMatchesPlainOnRandomFrames)
{
    std::mt19937 rng(1);
    // One row and one spare byte on each side are exactly what the offsets -321 and +321 can reach
    // from the first and last pixel.
    const size_t frame = FrameBuffer::kPixels + 2 * FrameBuffer::kWidth + 2;
    for (int round = 0; round < 40; round++) {
        std::vector<uint8_t> src(frame + 64), fast(frame + 64);
        for (uint8_t &b : src)
            b = static_cast<uint8_t>(rng());
        for (uint8_t &b : fast)
            b = static_cast<uint8_t>(rng());
        // Copying the random destination first lets the comparison of whole vectors also catch a
        // write outside the frame.
        std::vector<uint8_t> plain = fast;
        // Skips to the next 32-byte boundary and then adds the round, so 40 rounds cover all 32
        // offsets. The destination steps by 7, which shares no factor with 32 and so covers them
        // all in another order.
        const size_t s0 = (32 - reinterpret_cast<uintptr_t>(src.data()) % 32 + round) % 32;
        const size_t d0 =
            (32 - reinterpret_cast<uintptr_t>(fast.data()) % 32 + static_cast<size_t>(round) * 7) % 32;
        const uint8_t *source = src.data() + s0 + 1 + FrameBuffer::kWidth;
        blur_opt(source, fast.data() + d0 + 1 + FrameBuffer::kWidth);
        blur_opt_plain(source, plain.data() + d0 + 1 + FrameBuffer::kWidth);
        ASSERT_EQ(fast, plain) << round;
    }
}

TEST(Blur, RingWithUnitDistancesEqualsBlurOpt)
{
    std::mt19937 rng(2);
    FrameBuffer src, opt, ring;
    src.randomise(rng);
    blur_opt(src.pixels(), opt.pixels());
    blur_ring(src.pixels(), ring.pixels(), 320, 240, 1, 1);
    EXPECT_EQ(opt.block, ring.block);
}

TEST(Blur, GeneralFormsReachTheirDistances)
{
    // A 20 x 10 area inside a margin of 3 rows: one pixel of 200 at (8, 5).
    const int w = 20, h = 10, margin = 3 * w + 5;
    // The ring reaches at most 2 * 20 + 3 = 43 bytes beyond the area, well within the margin of
    // 65.
    std::vector<uint8_t> src(w * h + 2 * margin, 0), dst(src.size(), 0);
    uint8_t *s = src.data() + margin, *d = dst.data() + margin;
    const int p = 5 * w + 8;
    s[p] = 200;
    blur_cross(s, d, w, h, 3, 2);
    for (int i = 0; i < w * h; i++) {
        const bool hit = i == p - 3 || i == p + 3 || i == p - 2 * w || i == p + 2 * w;
        ASSERT_EQ(d[i], hit ? 50 : 0) << i;
    }
    // The cross averages 4 samples (200 / 4 = 50) and the ring 8 (200 / 8 = 25). Reusing the
    // destination also shows that the ring overwrites what the cross left.
    blur_ring(s, d, w, h, 3, 2);
    for (int i = 0; i < w * h; i++) {
        bool hit = false;
        for (int oy = -2; oy <= 2; oy += 2)
            for (int ox = -3; ox <= 3; ox += 3)
                hit = hit || ((ox || oy) && i == p + oy * w + ox);
        ASSERT_EQ(d[i], hit ? 25 : 0) << i;
    }
}

// With both distances 0 the four samples are the pixel itself, and 4v / 4 gives v back without
// loss.
TEST(Blur, CrossWithZeroDistancesCopies)
{
    std::mt19937 rng(3);
    FrameBuffer src, dst;
    src.randomise(rng);
    blur_cross(src.pixels(), dst.pixels(), 320, 240, 0, 0);
    EXPECT_EQ(src.block, dst.block);
}

TEST(Blur, GeneralFormsWithoutAreaWriteNothing)
{
    FrameBuffer src, dst;
    src.fill(255);
    dst.fill(9);
    // A zero or negative size on either axis means no work. A negative one must not turn into a
    // huge unsigned count.
    const int sizes[][2] = {{0, 240}, {320, 0}, {-5, 240}, {320, -1}};
    for (const auto &sz : sizes) {
        blur_cross(src.pixels(), dst.pixels(), sz[0], sz[1], 1, 1);
        blur_ring(src.pixels(), dst.pixels(), sz[0], sz[1], 1, 1);
    }
    for (int i = 0; i < FrameBuffer::kPixels; i++)
        ASSERT_EQ(dst.pixels()[i], 9);
}

} // namespace

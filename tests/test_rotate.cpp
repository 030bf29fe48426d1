// Rotation and zoom of the tiled 64 x 64 texture.
#include "effects/rotate.h"
#include "effects/tables.h"
#include "frame_buffer.h"

#include <gtest/gtest.h>

namespace {

// The fixture gives each test the same pseudo-random 64 x 64 texture. The tests compare each frame
// from rotate with texels looked up by texel, with a frame for an equivalent angle, or with the
// output of rotate_plain.
struct Rotate : testing::Test {
    static void SetUpTestSuite()
    {
        // The tables are shared by the whole process, so they are built only if no earlier suite
        // has done it.
        if (!costable) {
            ASSERT_EQ(init_math(), 1);
        }
    }
    std::vector<uint8_t> texture = std::vector<uint8_t>(4096);
    void SetUp() override
    {
        std::mt19937 rng(7);
        for (uint8_t &t : texture)
            t = static_cast<uint8_t>(rng());
    }
    // Masking with 63 wraps negative coordinates too: row -120 becomes 8 and column -160 becomes
    // 32, giving index 8 * 64 + 32 = 544, the texel expected at the top left corner below.
    int texel(int row, int col) { return texture[(row & 63) * 64 + (col & 63)]; }
};

TEST_F(Rotate, QuarterTurnsAtTheTexturesOwnSize)
{
    FrameBuffer f;
    // At angle 64 the cosine is 0 and the sine 256; 256 * 1024 is 2^18, which the shift by 18
    // cancels, so one pixel steps one texel.
    rotate(texture.data(), 64, 1024, f.pixels());
    EXPECT_EQ(f.at(160, 120), texture[0]);
    EXPECT_EQ(f.at(161, 120), texture[1]);
    EXPECT_EQ(f.at(160, 121), texture[64]);
    EXPECT_EQ(f.at(0, 0), texture[544]);
    for (int Y = 0; Y < 240; Y++)
        for (int X = 0; X < 320; X++)
            ASSERT_EQ(f.at(X, Y), texel(Y - 120, X - 160)) << X << "," << Y;

    // At angle 0 sine and cosine swap roles: the row follows x and the column follows -y.
    rotate(texture.data(), 0, 1024, f.pixels());
    for (int Y = 0; Y < 240; Y++)
        for (int X = 0; X < 320; X++)
            ASSERT_EQ(f.at(X, Y), texel(X - 160, 120 - Y)) << X << "," << Y;

    rotate(texture.data(), 64, 2048, f.pixels());
    EXPECT_EQ(f.at(161, 120), texture[2]);
    for (int Y = 0; Y < 240; Y++)
        for (int X = 0; X < 320; X++)
            ASSERT_EQ(f.at(X, Y), texel(2 * (Y - 120), 2 * (X - 160))) << X << "," << Y;
    EXPECT_TRUE(f.margins_clear());
}

TEST_F(Rotate, ZeroZoomAndEquivalentAngles)
{
    FrameBuffer f, g;
    // With zoom 0 every product is 0, whatever the angle, so all pixels read the first texel.
    rotate(texture.data(), 37, 0, f.pixels());
    for (int i = 0; i < FrameBuffer::kPixels; i++)
        ASSERT_EQ(f.pixels()[i], texture[0]);
    // A full turn is 256 steps, and each pair differs by whole turns: -1000 + 4 * 256 = 24.
    const int pairs[][2] = {{-64, 192}, {256, 0}, {-1000, 24}};
    for (const auto &p : pairs) {
        rotate(texture.data(), p[0], 1500, f.pixels());
        rotate(texture.data(), p[1], 1500, g.pixels());
        EXPECT_EQ(f.block, g.block) << p[0];
    }
}

TEST_F(Rotate, OverflowingProductsKeepTheirLowBits)
{
    // Bits 18 to 23 of the exact 64-bit product are those of the wrapped one.
    const int zooms[] = {2147483647, -2147483647 - 1, 123456789, -98765};
    FrameBuffer f;
    for (int zoom : zooms) {
        rotate(texture.data(), 37, zoom, f.pixels());
        // The 64-bit type keeps the reference exact: the sums stay below 2^17 in size, and times a
        // 32-bit zoom below 2^48.
        const int64_t c = cos_lookup(37), s = sin_lookup(37);
        for (int Y = 0; Y < 240; Y += 7)
            for (int X = 0; X < 320; X += 3) {
                const int64_t x = X - 160, y = Y - 120;
                const int row = static_cast<int>(((x * c + y * s) * zoom) >> 18) & 63;
                const int col = static_cast<int>(((x * s - y * c) * zoom) >> 18) & 63;
                ASSERT_EQ(f.at(X, Y), texel(row, col)) << zoom << " " << X << "," << Y;
            }
    }
}

TEST_F(Rotate, FastPathMatchesPlain)
{
    std::mt19937 rng(8);
    FrameBuffer fast, plain;
    for (int round = 0; round < 40; round++) {
        const int angle = static_cast<int>(rng());
        // The first 20 rounds draw moderate zooms from -1024 to 7167, the rest any int, so that
        // products overflow as well.
        const int zoom = round < 20 ? static_cast<int>(rng() % 8192) - 1024 : static_cast<int>(rng());
        rotate(texture.data(), angle, zoom, fast.pixels());
        rotate_plain(texture.data(), angle, zoom, plain.pixels());
        ASSERT_EQ(fast.block, plain.block) << angle << " " << zoom;
    }
}

} // namespace

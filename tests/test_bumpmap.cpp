// Bump mapping with a light map and with the linear fall-off.
#include "effects/bumpmap.h"
#include "effects/tables.h"
#include "frame_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct Bump : testing::Test {
    static void SetUpTestSuite()
    {
        if (!costable) {
            ASSERT_EQ(init_math(), 1);
        }
    }
};

struct LightMap {
    std::vector<uint8_t> texels;
    Sprite sprite{};
    LightMap(uint32_t w, uint32_t h, uint8_t value) : texels(size_t{w} * h, value)
    {
        sprite = Sprite{texels.data(), w, h, 0};
    }
};

// Value of a pixel over a flat relief: only the offsets from the centre count.
int flat_value(int c, int r, int texel)
{
    const int k = texel >> 1;
    return (std::max(0, cos_lookup(std::abs(c)) * k) + std::max(0, cos_lookup(std::abs(r)) * k)) >> 8;
}

TEST_F(Bump, FlatReliefUnderFullLight)
{
    FrameBuffer relief, out;
    LightMap light(256, 256, 255);
    bumpmap(relief.pixels(), out.pixels(), 160, 120, 320, 240, &light.sprite);
    EXPECT_EQ(out.at(160, 120), 254);
    EXPECT_EQ(out.at(224, 120), 127);
    EXPECT_EQ(out.at(96, 120), 127);
    EXPECT_EQ(out.at(192, 152), 179);
    EXPECT_EQ(out.at(260, 120), 127); // c = 100: only the vertical term
    EXPECT_EQ(out.at(31, 120), 0);    // c = -129 lies outside the light map
    EXPECT_EQ(out.at(32, 120), 127);  // c = -128 wraps to a cosine of -256
    EXPECT_TRUE(out.margins_clear());
}

TEST_F(Bump, LightsAtTheCornerAndOutsideTheFrame)
{
    FrameBuffer relief, out;
    LightMap light(256, 256, 255);
    out.fill(77);
    bumpmap(relief.pixels(), out.pixels(), 0, 0, 320, 240, &light.sprite);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(out.at(x, y), x < 128 && y < 128 ? flat_value(x, y, 255) : 0) << x << "," << y;
    EXPECT_EQ(out.at(0, 0), 254);

    const int far[][2] = {{1000, 1000}, {-1000, 120}, {160, -129}, {448, 120}, {160, 368}, {-129, 120}};
    for (const auto &pos : far) {
        out.fill(77);
        bumpmap(relief.pixels(), out.pixels(), pos[0], pos[1], 320, 240, &light.sprite);
        for (int i = 0; i < FrameBuffer::kPixels; i++)
            ASSERT_EQ(out.pixels()[i], 0) << pos[0] << "," << pos[1];
    }
    EXPECT_TRUE(out.margins_clear());
}

TEST_F(Bump, LightLargerThanTheFrameIsClippedOnEverySide)
{
    FrameBuffer relief, out;
    LightMap light(400, 300, 0);
    std::mt19937 rng(4);
    for (uint8_t &t : light.texels)
        t = static_cast<uint8_t>(rng());
    bumpmap(relief.pixels(), out.pixels(), 160, 120, 320, 240, &light.sprite);
    EXPECT_TRUE(out.margins_clear());
    // Texel (i, j) lies over pixel (i - 40, j - 30).
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(out.at(x, y), flat_value(x - 160, y - 120, light.texels[(y + 30) * 400 + x + 40]))
                << x << "," << y;
}

TEST_F(Bump, OddLightMapsStayUpright)
{
    FrameBuffer relief, out;
    LightMap light(5, 3, 255);
    bumpmap(relief.pixels(), out.pixels(), 100, 100, 320, 240, &light.sprite);
    int lit = 0;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (out.at(x, y)) {
                lit++;
                EXPECT_TRUE(x >= 98 && x <= 102 && y >= 99 && y <= 101) << x << "," << y;
            }
    EXPECT_EQ(lit, 15);
}

TEST_F(Bump, DimTexelsAndSlopes)
{
    FrameBuffer relief, out;
    LightMap light(64, 64, 1); // k = 0 everywhere
    bumpmap(relief.pixels(), out.pixels(), 160, 120, 320, 240, &light.sprite);
    for (int i = 0; i < FrameBuffer::kPixels; i++)
        ASSERT_EQ(out.pixels()[i], 0);

    LightMap full(64, 64, 255);
    relief.at(161, 120) = 64; // gx = 64 at the centre turns its horizontal term off
    bumpmap(relief.pixels(), out.pixels(), 160, 120, 320, 240, &full.sprite);
    EXPECT_EQ(out.at(160, 120), 127);

    // At column 0 the left neighbour is the last pixel of the row above.
    FrameBuffer edge;
    edge.at(319, 49) = 64;
    bumpmap(edge.pixels(), out.pixels(), 0, 50, 320, 240, &full.sprite);
    EXPECT_EQ(out.at(0, 50), 127);
    EXPECT_EQ(out.at(0, 51), flat_value(0, 1, 255));
}

// Random reliefs (guard rows included), light maps with scattered dark
// texels and long dark runs, and random positions; in the later rounds one
// table entry is disturbed so that the vector path must notice that the
// terms lose the form it relies on.
TEST_F(Bump, FastPathMatchesPlainOnRandomInput)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; round++) {
        FrameBuffer relief, fast, plain;
        for (uint8_t &b : relief.block)
            b = static_cast<uint8_t>(rng());
        const uint32_t w = 1 + rng() % 400, h = 1 + rng() % 300;
        LightMap light(w, h, 0);
        for (size_t i = 0; i < light.texels.size();) {
            const size_t run = 1 + rng() % (round % 2 ? 100 : 3);
            const bool dark = rng() % 4 == 0;
            for (size_t k = i; k < std::min(i + run, light.texels.size()); k++)
                light.texels[k] = dark ? static_cast<uint8_t>(rng() % 2) : static_cast<uint8_t>(rng());
            i += run;
        }
        const int x = static_cast<int>(rng() % 700) - 200, y = static_cast<int>(rng() % 600) - 180;
        fast.randomise(rng);
        plain.block = fast.block;
        const int entry = static_cast<int>(rng() % 256);
        const int32_t saved = costable[entry];
        if (round >= 50)
            costable[entry] = static_cast<int32_t>(rng() % 600) - 50;
        bumpmap(relief.pixels(), fast.pixels(), x, y, 320, 240, &light.sprite);
        bumpmap_plain(relief.pixels(), plain.pixels(), x, y, 320, 240, &light.sprite);
        costable[entry] = saved;
        ASSERT_EQ(fast.block, plain.block) << round;
    }
}

TEST(BumpLinear, FlatReliefIsDarkEverywhere)
{
    FrameBuffer relief, out;
    for (uint8_t &b : relief.block) // guard rows too: one value everywhere
        b = 90;
    out.fill(9);
    const int lights[][2] = {{160, 120}, {0, 0}, {-500, 40}};
    for (const auto &l : lights) {
        bumpmap_linear(relief.pixels(), out.pixels(), l[0], l[1], 320, 240);
        for (int i = 0; i < FrameBuffer::kPixels; i++)
            ASSERT_EQ(out.pixels()[i], 0);
    }
    EXPECT_TRUE(out.margins_clear());
}

TEST(BumpLinear, SlopeAgainstOffset)
{
    // Pixel (103, 98) with gx = 3 and gy = -2.
    FrameBuffer relief, out;
    relief.at(104, 98) = 3;
    relief.at(103, 97) = 2;
    struct Case {
        int lx, ly, value;
    };
    const Case cases[] = {{100, 100, 254}, {90, 100, 244}, {100, 90, 244},  {-27, 100, 127}, {-27, -27, 0},
                          {-56, 100, 127}, {-57, 100, 0},  {100, 257, 127}, {100, 258, 0}};
    for (const Case &c : cases) {
        bumpmap_linear(relief.pixels(), out.pixels(), c.lx, c.ly, 320, 240);
        EXPECT_EQ(out.at(103, 98), c.value) << c.lx << "," << c.ly;
    }
}

TEST(BumpLinear, ReachOfTheLight)
{
    FrameBuffer relief, out;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            relief.at(x, y) = static_cast<uint8_t>(x + y); // slopes of 2 almost everywhere
    bumpmap_linear(relief.pixels(), out.pixels(), 0, 0, 320, 240);
    EXPECT_EQ(out.at(159, 2), 127); // dx = 157 limited to 127, dy = 0
    EXPECT_EQ(out.at(2, 2), 254);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++) {
            if (x >= 160 || y >= 160) {
                ASSERT_EQ(out.at(x, y), 0) << x << "," << y;
            }
        }

    // Centred light: column 0 lies 160 columns away, column 319 is 159 away.
    bumpmap_linear(relief.pixels(), out.pixels(), 160, 120, 320, 240);
    EXPECT_EQ(out.at(0, 120), 0);
    EXPECT_EQ(out.at(162, 122), 254);
    EXPECT_EQ(out.at(1, 121), 127 - 1);   // dx = |-159 - 2| limited, dy = |1 - 2|
    EXPECT_EQ(out.at(319, 118), 127 - 4); // gx reaches into the next row; dy = |-2 - 2|
}

} // namespace

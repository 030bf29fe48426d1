// The block texture mapper: grid sizes, run layout and texture positions.
#include "effects/tables.h"
#include "effects/texture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

struct Texture : testing::Test {
    static void SetUpTestSuite()
    {
        if (!costable) {
            ASSERT_EQ(init_math(), 1);
        }
    }
    // Texel k holds k, with the 67 readable values beyond the table.
    std::vector<int32_t> source = std::vector<int32_t>(65536 + 67);
    std::vector<int32_t> dest = std::vector<int32_t>(4096, -1);
    void SetUp() override
    {
        for (size_t k = 0; k < source.size(); k++)
            source[k] = static_cast<int32_t>(k) - 7;
    }
    int written() const
    {
        int n = 0;
        for (int32_t v : dest)
            n += v != -1;
        return n;
    }
};

TEST_F(Texture, GridsWithoutBlocksWriteNothing)
{
    const int sizes[][2] = {{320, 31}, {31, 240}, {0, 0}, {31, 31}, {10, 1000}};
    for (const auto &s : sizes) {
        map_texture(source.data(), 3, 5, 1.0, dest.data(), s[0], s[1]);
        EXPECT_EQ(written(), 0) << s[0] << "x" << s[1];
    }
}

TEST_F(Texture, OverlappingRunsAtAngleZero)
{
    // Two blocks by two, all sampling texel 0: each block starts its runs
    // one value after the previous one.
    map_texture(source.data(), 0, 5, 1.0, dest.data(), 64, 64);
    const int run[] = {0, 0, 0, 0, 0, 1, 2, 3, 1, 2, 3, 3};
    for (int k = 0; k < 11; k++) {
        EXPECT_EQ(dest[k], run[k + 1] - 7) << k;
        EXPECT_EQ(dest[64 + k], run[k + 1] + 64 - 7) << k;
    }
    EXPECT_EQ(written(), 22);
    EXPECT_EQ(dest[11], -1);
    EXPECT_EQ(dest[75], -1);
}

TEST_F(Texture, PositionOfTheLastBlock)
{
    // Three blocks by two at a sixteenth of a turn (sine = cosine = 181),
    // scale 0.25: the last block samples row 724 mod 256 and column 1448 mod 256.
    map_texture(source.data(), 4, 8, 0.25, dest.data(), 96, 64);
    const int k = (724 & 255) * 256 + (1448 & 255);
    const int offsets[] = {0, 1, 2, 3, 1, 2, 3, 3};
    for (int o = 0; o < 8; o++) {
        EXPECT_EQ(dest[5 + o], k + offsets[o] - 7) << o;
        EXPECT_EQ(dest[69 + o], k + 64 + offsets[o] - 7) << o;
    }
}

TEST_F(Texture, RowOfTheSecondBlockRow)
{
    // One block across, two down: destination value 1 is the first texel of
    // texture row ty of block row 1, column 0.
    struct Case {
        int a, b;
        double scale;
        int ty;
    };
    const Case cases[] = {
        {4, 8, 1.0, 181},       {4, 8, 0.5, 362 & 255},
        {4, 8, 2.0, 90},        {193, 1, 1.0, 1}, // sine -255 read as 2^32 - 255
        {193, 1, 0x1p-33, 255},                   // beyond 2^64: the largest 64-bit value
        {193, 1, -1.0, 0},      {4, 8, 0.0, 255},
        {0, 0, 0.0, 0},         {0x10001, 0x10001, 1.0, 6}, // the angle product wraps to 131073
    };
    for (const Case &c : cases) {
        std::fill(dest.begin(), dest.end(), -1);
        map_texture(source.data(), c.a, c.b, c.scale, dest.data(), 32, 64);
        EXPECT_EQ(dest[1], c.ty * 256 - 7) << c.a << "*" << c.b << " / " << c.scale;
    }
}

} // namespace

// The water surface: creation, the two-page step, damping, drops, conversion.
#include "effects/water.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks a water surface kept on two pages of 16-bit heights by setting heights directly in a
// page, stepping, and comparing exact results. move_water reads the neighbours from the other
// page, overwrites the current page and then flips current, so after a step the fresh heights lie
// on the page that is no longer current. Splashes and drawing work on the current page, which is
// why some tests step first and then look at page 1. The last test runs the plain versions beside
// the default ones and demands equal pages and pictures.
std::string captured()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The pointer may lie one row before a page's first height, so that a caller can include the guard
// rows; n must then count those rows too.
bool all_zero(const int16_t *page, int n)
{
    for (int i = 0; i < n; i++)
        if (page[i] != 0)
            return false;
    return true;
}

TEST(Water, NewWaterIsFlatWithGuardRows)
{
    Water *w = new_water(320, 240);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 320);
    EXPECT_EQ(w->height, 240);
    EXPECT_EQ(w->current, 0);
    // The page pointers address the first picture row, so the guard row above it sits at negative
    // indices, from -320 to -1.
    EXPECT_EQ(water_page(w), w->page0);
    // Both pages hold 242 rows of zeros, guard rows included.
    EXPECT_TRUE(all_zero(w->page0 - 320, 320 * 242));
    EXPECT_TRUE(all_zero(w->page1 - 320, 320 * 242));
    // Flat water must stay flat. Five steps write page 0 three times and page 1 twice, so both
    // pages are covered.
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(move_water(w, 4), 1);
    EXPECT_TRUE(all_zero(w->page0 - 320, 320 * 242));
    EXPECT_TRUE(all_zero(w->page1 - 320, 320 * 242));
    EXPECT_EQ(del_water(w), 1);
}

TEST(Water, SizesThatCannotBeAllocated)
{
    // The pair -5, -5 matters because its product is positive, so a check on width times height
    // alone would let it through.
    const int sizes[][2] = {{-1, 10}, {10, -3}, {-5, -5}};
    for (const auto &s : sizes) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(new_water(s[0], s[1]), nullptr);
        EXPECT_EQ(captured(), "Error allocating memory for water page 0.\n");
    }
}

TEST(Water, TwoStepsOfOneDrop)
{
    Water *w = new_water(40, 30);
    ASSERT_NE(w, nullptr);
    const int i = 12 * 40 + 17;
    w->page0[i] = 256;
    ASSERT_EQ(move_water(w, 4), 1);
    // With no neighbours raised, f is -256, and -256 - (-256 >> 4) = -256 + 16 = -240. The drop
    // turns into a dip in a single step.
    EXPECT_EQ(w->page0[i], -240);
    EXPECT_EQ(w->current, 1);
    EXPECT_EQ(water_page(w), w->page1);
    // The page that was only read must be unchanged, guard rows included.
    EXPECT_TRUE(all_zero(w->page1 - 40, 40 * 32));
    for (int k = 0; k < 40 * 30; k++) {
        if (k != i) {
            ASSERT_EQ(w->page0[k], 0) << k;
        }
    }

    ASSERT_EQ(move_water(w, 4), 1);
    EXPECT_EQ(w->current, 0);
    EXPECT_EQ(water_page(w), w->page0);
    // The second step writes page 1 and only reads page 0, so the dip is still there.
    EXPECT_EQ(w->page0[i], -240);
    for (int k = 0; k < 40 * 30; k++) {
        // Each of the four cells beside the dip sees one neighbour of -240, so f is -120. The
        // shift rounds down, -120 >> 4 = -8, which gives -112. The centre itself sees four zeros
        // and stays 0.
        const bool neighbour = k == i - 1 || k == i + 1 || k == i - 40 || k == i + 40;
        ASSERT_EQ(w->page1[k], neighbour ? -112 : 0) << k;
    }
    EXPECT_EQ(del_water(w), 1);
}

TEST(Water, DampingAndRowEnds)
{
    // f is half of (four neighbours - 2 * old); the neighbours are read from
    // the other page, so a value of 2f on the left neighbour gives f.
    struct Case {
        int twice_f, damping, want;
    };
    // Negative values pin the rounding: halving and damping both round down. So -31 gives f = -16
    // and then -16 + 1 = -15, while -2 gives f = -1 and dies out at 0. Damping 0 subtracts f from
    // itself, and damping 31 takes nothing from a positive f but adds 1 to a negative one.
    const Case cases[] = {{30, 4, 15},   {-2, 4, 0},  {-30, 4, -14}, {-512, 4, -240}, {31, 4, 15},
                          {-31, 4, -15}, {500, 0, 0}, {-500, 0, 0},  {1000, 31, 500}, {-1000, 31, -499}};
    for (const Case &c : cases) {
        Water *w = new_water(8, 4);
        ASSERT_NE(w, nullptr);
        w->page1[2 * 8 + 3] = static_cast<int16_t>(c.twice_f); // left neighbour of (4, 2)
        ASSERT_EQ(move_water(w, c.damping), 1);
        EXPECT_EQ(w->page0[2 * 8 + 4], c.want) << c.twice_f << " >> " << c.damping;
        del_water(w);
    }
    // The last value of a row is the left neighbour of the next row's first.
    Water *w = new_water(8, 4);
    // Index 15 has neighbours at 14, 16, 7 and 23. Each gets f = 32 and ends at 32 - 2 = 30, and
    // index 16 is the first cell of row 2, so the step does not treat row ends specially.
    w->page1[1 * 8 + 7] = 64;
    move_water(w, 4);
    EXPECT_EQ(w->page0[2 * 8 + 0], 30);
    EXPECT_EQ(w->page0[1 * 8 + 6], 30);
    EXPECT_EQ(w->page0[0 * 8 + 7], 30);
    EXPECT_EQ(w->page0[2 * 8 + 7], 30);
    del_water(w);
}

TEST(Water, StoresTheLowSixteenBits)
{
    Water *w = new_water(4, 3);
    // Four neighbours of 32767 give f = 65534, f - (f >> 4) = 61439.
    w->page1[1 * 4 + 0] = w->page1[1 * 4 + 2] = w->page1[0 * 4 + 1] = w->page1[2 * 4 + 1] = 32767;
    move_water(w, 4);
    // The sum needs more than 16 bits and only the final store cuts it down: 61439 - 65536 =
    // -4097. Clamping the result, or adding in 16 bits, would give another value.
    EXPECT_EQ(w->page0[1 * 4 + 1], static_cast<int16_t>(61439));
    del_water(w);
}

TEST(Water, RefusesABrokenRecordAndNull)
{
    Water *w = new_water(16, 16);
    ASSERT_NE(w, nullptr);
    w->page0[40] = 99;
    w->page1[41] = 77;
    // Only 0 and 1 name a page. The two marked heights show that the refused step touches neither
    // page.
    w->current = 2;
    testing::internal::CaptureStdout();
    EXPECT_EQ(move_water(w, 4), 0);
    EXPECT_EQ(water_page(w), nullptr);
    EXPECT_EQ(captured(), "Sumfin went goofy with da water.\nSumfin went goofy with da water.\n");
    EXPECT_EQ(w->current, 2);
    EXPECT_EQ(w->page0[40], 99);
    EXPECT_EQ(w->page1[41], 77);
    // With the marks taken away, everything else must still be zero.
    w->page0[40] = 0;
    w->page1[41] = 0;
    EXPECT_TRUE(all_zero(w->page0 - 16, 16 * 18));
    EXPECT_TRUE(all_zero(w->page1 - 16, 16 * 18));
    // Deleting does not depend on current, so a record that cannot be moved can still be freed.
    EXPECT_EQ(del_water(w), 1);

    testing::internal::CaptureStdout();
    EXPECT_EQ(move_water(nullptr, 4), 0);
    EXPECT_EQ(del_water(nullptr), 0);
    EXPECT_EQ(captured(), "Water must be created before it can be moved.\n"
                          "Water must be created before it can be deleted.\n");
}

TEST(Water, SplashBounds)
{
    struct Case {
        int width, height, x, y;
        bool stamped;
    };
    // A splash is a 3 by 3 block whose top left corner is (x, y). It is accepted from 3 up to the
    // size minus 3: at width 320, x = 317 fills columns 317 to 319, and 318 is refused whole, not
    // clipped.
    const Case cases[] = {{320, 240, 3, 3, true},     {320, 240, 2, 3, false},   {320, 240, 318, 3, false},
                          {320, 240, 317, 237, true}, {320, 240, 3, 238, false}, {320, 240, 3, 2, false},
                          {20, 10, 17, 7, true},      {20, 10, 18, 7, false},    {20, 10, 5, 8, false}};
    for (const Case &c : cases) {
        Water *w = new_water(c.width, c.height);
        ASSERT_NE(w, nullptr);
        move_water(w, 4); // the current page is now page 1
        splash_water(w, c.x, c.y);
        int stamped = 0;
        // The rows run from -1 to height, so a block spilling into a guard row would be caught.
        for (int row = -1; row <= c.height; row++) {
            for (int col = 0; col < c.width; col++) {
                const int16_t v = w->page1[row * c.width + col];
                const bool inside = c.stamped && col >= c.x && col < c.x + 3 && row >= c.y && row < c.y + 3;
                ASSERT_EQ(v, inside ? 256 : 0) << c.x << "," << c.y << " at " << col << "," << row;
                stamped += inside;
            }
        }
        EXPECT_EQ(stamped, c.stamped ? 9 : 0);
        EXPECT_TRUE(all_zero(w->page0 - c.width, c.width * (c.height + 2)));
        del_water(w);
    }
}

TEST(Water, DrawTakesTheLowBitsOfTheMagnitude)
{
    Water *w = new_water(8, 2);
    // The sign is dropped first and then the low eight bits are kept: 300 - 256 = 44, -240 gives
    // 240, and the magnitude 32768 of the lowest height gives 0.
    const int16_t heights[] = {0, 256, -240, 300, -1, 255, -32768, 32767};
    for (int i = 0; i < 8; i++)
        w->page0[i] = heights[i];
    // Filling with 9 shows that the flat second row is really written as 0 and not skipped.
    std::vector<uint8_t> out(16, 9);
    draw_water(w, out.data());
    const uint8_t want[] = {0, 0, 240, 44, 1, 255, 0, 255};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(out[i], want[i]) << heights[i];
    for (int i = 8; i < 16; i++)
        EXPECT_EQ(out[i], 0);
    del_water(w);
}

TEST(Water, FastPathsMatchPlainOnRandomSurfaces)
{
    // Heights of any size, heights within -8192 ... 8191 (which allow
    // narrower arithmetic), and the same with one height beyond that bound,
    // just beyond or far enough for narrow sums to overflow, in the picture
    // or in a guard row; the guard rows are zero or as random as the rest.
    std::mt19937 rng(6);
    // Width 1 makes the left and right neighbours the same cells as those above and below, height
    // 1 takes both vertical neighbours from guard rows, and 17 and 33 are one more than a multiple
    // of 16.
    const int sizes[][2] = {{320, 240}, {17, 5}, {1, 9}, {64, 1}, {33, 3}};
    struct Range {
        int low, high;
        // Zero means that no outlier is placed.
        int16_t outlier;
    };
    const Range ranges[] = {{-32768, 32767, 0}, {-8192, 8191, 0},   {-8192, 8191, 8192}, {-8192, 8191, -8193},
                            {-300, 300, 0},     {-300, 300, 32767}, {-300, 300, -32768}};
    for (const auto &sz : sizes) {
        for (const Range &range : ranges) {
            for (int layout = 0; layout < 4; layout++) {
                const int width = sz[0], height = sz[1], n = width * height;
                Water *fast = new_water(width, height);
                Water *plain = new_water(width, height);
                ASSERT_TRUE(fast && plain);
                auto height_value = [&] {
                    return static_cast<int16_t>(range.low +
                                                int(rng() % unsigned(range.high - range.low + 1)));
                };
                // Layout 0 leaves the guard rows zero; the others fill them.
                const int first = layout == 0 ? 0 : -width, last = layout == 0 ? n : n + width;
                for (int k = first; k < last; k++) {
                    // One random value goes to both surfaces, so they start out identical.
                    fast->page0[k] = plain->page0[k] = height_value();
                    fast->page1[k] = plain->page1[k] = height_value();
                }
                if (range.outlier) {
                    // 0, 1: the last height; 2: the guard row above; 3: below.
                    const int at = layout < 2    ? n - 1
                                   : layout == 2 ? -1 - int(rng() % unsigned(width))
                                                 : n + int(rng() % unsigned(width));
                    int16_t *page = rng() % 2 ? fast->page0 : fast->page1;
                    // The outlier has to land on the same page of both surfaces, or they would
                    // differ before the first step.
                    int16_t *twin = page == fast->page0 ? plain->page0 : plain->page1;
                    page[at] = twin[at] = range.outlier;
                }
                std::vector<uint8_t> a(static_cast<size_t>(n)), b(a.size());
                for (int round = 0; round < 6; round++) {
                    // Two rounds at damping 4 write each page once, and later rounds draw any
                    // shift from 0 to 31.
                    const int damping = round < 2 ? 4 : static_cast<int>(rng() % 32);
                    ASSERT_EQ(move_water(fast, damping), 1);
                    ASSERT_EQ(move_water_plain(plain, damping), 1);
                    ASSERT_EQ(fast->current, plain->current);
                    // The comparison takes in the guard rows, so a wide write running past the
                    // picture shows up as a difference.
                    for (int k = -width; k < n + width; k++) {
                        ASSERT_EQ(fast->page0[k], plain->page0[k])
                            << width << " " << range.high << " " << range.outlier << " " << layout << " "
                            << round << " " << k;
                        ASSERT_EQ(fast->page1[k], plain->page1[k])
                            << width << " " << range.high << " " << range.outlier << " " << layout << " "
                            << round << " " << k;
                    }
                    draw_water(fast, a.data());
                    draw_water_plain(plain, b.data());
                    ASSERT_EQ(a, b);
                }
                del_water(fast);
                del_water(plain);
            }
        }
    }
}

} // namespace

// Display palettes: fading, loading, capturing and setting the screen's
// colour map (under the dummy video driver).
#include "display/palette.h"
#include "display/present.h"
#include "display/window.h"
#include "image/imgfile.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Twenty-five calls of step 10 bring a byte from 0 to 250 and the next covers the last 5. The call
// after that finds nothing left to move, returns 0 and ends the loop uncounted.
TEST(FadePal, FromBlackTo255TakesTwentySixCalls)
{
    std::vector<uint8_t> current(768, 0), target(768, 255);
    // These two bytes arrive early, 100 on the tenth call and 9 on the first, and must then hold
    // still while the others go on climbing.
    target[1] = 100;
    target[767] = 9;
    int calls = 0;
    while (fade_pal(current.data(), target.data(), 256, 10)) {
        calls++;
        // Stops a fade that never settles, which would otherwise loop forever.
        ASSERT_LE(calls, 100);
    }
    EXPECT_EQ(calls, 26); // the 26th call makes the last byte equal and still returns 1
    EXPECT_EQ(current, target);
}

TEST(FadePal, StepsLandExactlyAndNeverPast)
{
    struct Case {
        uint8_t c, t;
        int step;
        uint8_t after;
        int result;
    };
    // The result tells whether a byte differed before the call, not after it: 0 to 255 by 300
    // arrives and still gives 1, while 100 to 100 gives 0. With step 0 the answer stays 1, so a
    // loop on it would not end.
    const Case cases[] = {
        {0, 255, 300, 255, 1},  // more than the distance: lands in one call
        {255, 0, 300, 0, 1},    // and does not wrap below 0
        {250, 255, 20, 255, 1}, // does not wrap above 255
        {5, 0, 7, 0, 1},
        {10, 17, 7, 17, 1}, // exactly the distance
        {10, 18, 7, 17, 1},
        {200, 100, 20, 180, 1},
        {100, 100, 20, 100, 0},
        {3, 200, 0, 3, 1}, // step 0: nothing moves, still differs
        {0, 255, 2147483647, 255, 1},
        {255, 0, 2147483647, 0, 1},
    };
    for (const Case &c : cases) {
        // Only the first byte is off its target, so the result depends on it alone.
        uint8_t current[3] = {c.c, c.t, c.t};
        const uint8_t target[3] = {c.t, c.t, c.t};
        EXPECT_EQ(fade_pal(current, target, 1, c.step), c.result)
            << int(c.c) << "->" << int(c.t) << " step " << c.step;
        EXPECT_EQ(current[0], c.after) << int(c.c) << "->" << int(c.t) << " step " << c.step;
        EXPECT_EQ(current[1], c.t);
    }
}

TEST(FadePal, CountBoundsTheBytesTouched)
{
    std::vector<uint8_t> current(12, 0), target(12, 50);
    // A count of zero or less gives 0 even though the arrays differ.
    EXPECT_EQ(fade_pal(current.data(), target.data(), 0, 5), 0);
    EXPECT_EQ(fade_pal(current.data(), target.data(), -3, 5), 0);
    EXPECT_EQ(current, std::vector<uint8_t>(12, 0));
    // The count is in colours of three bytes each, so 2 moves the first 6 bytes.
    EXPECT_EQ(fade_pal(current.data(), target.data(), 2, 5), 1);
    EXPECT_EQ(current, (std::vector<uint8_t>{5, 5, 5, 5, 5, 5, 0, 0, 0, 0, 0, 0}));
}

TEST(Palette, LoadTakesTheFileColours)
{
    TempDir dir;
    uint8_t colors[6] = {1, 2, 3, 4, 5, 6};
    ImagePalette file = {9, 2, colors};
    ASSERT_EQ(imsave_palette(&file, dir.file("p.pal").c_str()), 1);
    Palette *pal = load_palette(dir.file("p.pal").c_str());
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->first, 9);
    EXPECT_EQ(pal->count, 2);
    EXPECT_EQ(pal->type, 0);
    EXPECT_EQ(0, memcmp(pal->colors, colors, 6));
    unload_palette(pal);

    std::string missing = dir.file("none.pal");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(load_palette(missing.c_str()), nullptr); }),
              "Error opening palette: " + missing + "\n");
    EXPECT_EQ(output_of([] { unload_palette(nullptr); }), "Cannot unload NULL palette\n");

    Palette *empty = new_palette_struct();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->colors, nullptr);
    EXPECT_EQ(empty->count, 0);
    // A palette without colours unloads silently; only the null pointer above gets a message.
    EXPECT_EQ(output_of([&] { unload_palette(empty); }), "");
}

// Opens the window under the dummy driver for the screen tests.
class ScreenPalette : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_NE(init_gfx(), 0) << "no video under the dummy driver"; }
    void TearDown() override { close_gfx(); }

    // The caller owns the result and hands it to unload_palette. Bytes count up from base and wrap
    // at 256: with base 17, byte 239 is 0.
    static Palette *make(int count, uint8_t base, uint8_t type = 0)
    {
        Palette *pal = new_palette_struct();
        pal->colors = static_cast<uint8_t *>(calloc(size_t(count) * 3, 1));
        for (int i = 0; i < count * 3; i++)
            pal->colors[i] = uint8_t(base + i);
        pal->count = uint16_t(count);
        pal->type = type;
        return pal;
    }

    // Copies the colours out and unloads the captured palette, so callers have nothing to free.
    static std::vector<uint8_t> screen()
    {
        Palette *now = get_palette();
        EXPECT_NE(now, nullptr);
        EXPECT_EQ(now->first, 0);
        EXPECT_EQ(now->count, 256);
        EXPECT_EQ(now->type, 0);
        std::vector<uint8_t> out(now->colors, now->colors + 768);
        unload_palette(now);
        return out;
    }
};

TEST_F(ScreenPalette, GetAfterSetGivesTheColoursJustSet)
{
    Palette *full = make(256, 17);
    set_palette(full);
    EXPECT_EQ(screen(), std::vector<uint8_t>(full->colors, full->colors + 768));

    // A shorter palette changes only its own colours.
    Palette *four = make(4, 200);
    set_palette(four);
    std::vector<uint8_t> want(full->colors, full->colors + 768);
    memcpy(want.data(), four->colors, 12);
    EXPECT_EQ(screen(), want);

    // Types 1..3 change nothing silently; 4 and above are rejected.
    Palette *other = make(256, 99, 2);
    EXPECT_EQ(output_of([&] { set_palette(other); }), "");
    EXPECT_EQ(screen(), want);
    other->type = 4;
    EXPECT_EQ(output_of([&] { set_palette(other); }), "Unknown palette type\n");
    EXPECT_EQ(screen(), want);
    // Back to type 0, so that the zero count is the only reason left for nothing to change.
    other->type = 0;
    other->count = 0;
    set_palette(other);
    EXPECT_EQ(screen(), want);

    unload_palette(full);
    unload_palette(four);
    unload_palette(other);
}

TEST_F(ScreenPalette, MoreThan256ColoursSetsOnlyTheColourMap)
{
    // A palette file may announce more colours than the screen has.
    Palette *huge = make(1000, 3);
    set_palette(huge);
    EXPECT_EQ(screen(), std::vector<uint8_t>(huge->colors, huge->colors + 768));
    unload_palette(huge);
}

TEST_F(ScreenPalette, FadeOnScreenReachesTheLoadedPalette)
{
    TempDir dir;
    std::vector<uint8_t> colors(768);
    // As 11 is odd, any 256 bytes in a row take every value from 0 to 255, so some byte has the
    // full 255 to travel.
    for (int i = 0; i < 768; i++)
        colors[i] = uint8_t(i * 11);
    ImagePalette file = {0, 256, colors.data()};
    ASSERT_EQ(imsave_palette(&file, dir.file("t.pal").c_str()), 1);
    Palette *target = load_palette(dir.file("t.pal").c_str());
    ASSERT_NE(target, nullptr);

    Palette *black = make(256, 0);
    // make() fills in a counting pattern even with base 0, so black has to be written over it.
    memset(black->colors, 0, 768);
    set_palette(black);
    Palette *current = get_palette();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(current->colors, current->colors + 768), std::vector<uint8_t>(768, 0));
    int frames = 0;
    // fade_pal changes only the buffer; set_palette puts each step on the screen. Because the call
    // that lands still returns 1, the finished colours are shown too before the next call returns
    // 0.
    while (fade_pal(current->colors, target->colors, target->count, 7)) {
        set_palette(current);
        frames++;
    }
    // Rounded up: 36 steps of 7 reach 252 and the 37th covers the last 3.
    EXPECT_EQ(frames, (255 + 6) / 7);
    EXPECT_EQ(screen(), colors);
    unload_palette(target);
    unload_palette(black);
    unload_palette(current);
}

} // namespace

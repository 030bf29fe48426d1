// Sprite fades: the step rule, the key, placement, clipping and the fast path.
#include "effects/fade_sprite.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// A sprite over its own pixel block.
struct Pic {
    // The sprite points into this vector. A copied Pic gets its own bytes but its sprite still
    // points at the original's, so a copy must set sprite.pixels again before use.
    std::vector<uint8_t> pixels;
    Sprite sprite{};
    Pic(uint32_t w, uint32_t h, uint8_t fill, uint8_t key = 0) : pixels(size_t{w} * h, fill)
    {
        sprite = Sprite{pixels.data(), w, h, key};
    }
    // No bounds check: the caller keeps x and y inside the sprite.
    uint8_t &at(uint32_t x, uint32_t y) { return pixels[y * sprite.width + x]; }
};

// Ends the capture, so each call needs its own CaptureStdout before it. Flushing first brings in
// text still waiting in the stdio buffer.
std::string captured()
{
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// The picture's corner lands at ((320 - 100) / 2, (240 - 50) / 2) = (110, 95). From 10 the steps
// give 45, 80 and then 115, cut to the target of 100. The result is 1 while a pixel changes and 0
// once none does.
TEST(FadeSprite, InClimbsInStepsAndStops)
{
    Pic canvas(320, 240, 0), picture(100, 50, 0);
    canvas.at(110, 95) = 10;
    picture.at(0, 0) = 100;
    const int want[] = {45, 80, 100};
    for (int v : want) {
        EXPECT_EQ(fade_sprite_center_in(canvas.sprite, picture.sprite, 35, 2), 1);
        EXPECT_EQ(canvas.at(110, 95), v);
    }
    EXPECT_EQ(fade_sprite_center_in(canvas.sprite, picture.sprite, 35, 2), 0);
    EXPECT_EQ(canvas.at(110, 95), 100);
}

TEST(FadeSprite, InNeverLowersAndSkipsTheKey)
{
    // The picture is filled with its own key of 5, so only the pixels set below take part in the
    // fade.
    Pic canvas(8, 4, 0), picture(8, 4, 5, 5);
    canvas.at(1, 1) = 200;
    picture.at(1, 1) = 100; // above the picture: stays
    canvas.at(2, 1) = 60;
    picture.at(2, 1) = 60; // already there
    canvas.at(3, 1) = 0;   // under a key pixel of 5: untouched
    canvas.at(4, 1) = 3;
    picture.at(4, 1) = 6;
    // The 1 comes from (4, 1) alone, where 3 + 35 is cut to 6. The other pixels are already at or
    // above their target, or lie under the key.
    EXPECT_EQ(fade_sprite_in(canvas.sprite, picture.sprite, 0, 0, 35, 1), 1);
    EXPECT_EQ(canvas.at(1, 1), 200);
    EXPECT_EQ(canvas.at(2, 1), 60);
    EXPECT_EQ(canvas.at(3, 1), 0);
    EXPECT_EQ(canvas.at(4, 1), 6);
    EXPECT_EQ(fade_sprite_in(canvas.sprite, picture.sprite, 0, 0, 35, 3), 0);
    EXPECT_EQ(fade_sprite_in(canvas.sprite, picture.sprite, 0, 0, 0, 3), 0); // step 0 moves nothing
}

TEST(FadeSprite, OutMovesBothWaysTowardTheBackground)
{
    Pic canvas(320, 240, 0), background(320, 240, 0), mask(320, 240, 1, 0);
    canvas.at(7, 9) = 100;
    background.at(7, 9) = 20;
    canvas.at(8, 9) = 20;
    background.at(8, 9) = 90;
    mask.at(9, 9) = 0; // outside the mask's shape
    canvas.at(9, 9) = 250;
    // Going down, 30 - 35 would pass 20 and is cut there. Going up, 20 reaches 90 in exactly two
    // steps. The third call still returns 1 because the falling pixel moves.
    const int down[] = {65, 30, 20}, up[] = {55, 90, 90};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(fade_sprite_center_out(canvas.sprite, background.sprite, mask.sprite, 35, 3), 1);
        EXPECT_EQ(canvas.at(7, 9), down[k]);
        EXPECT_EQ(canvas.at(8, 9), up[k]);
    }
    EXPECT_EQ(fade_sprite_center_out(canvas.sprite, background.sprite, mask.sprite, 35, 3), 0);
    // The mask holds its key here, so the pixel keeps 250 although the background behind it is 0.
    EXPECT_EQ(canvas.at(9, 9), 250);
    // A step of 255 or more lands every pixel at once.
    canvas.at(7, 9) = 255;
    canvas.at(8, 9) = 0;
    EXPECT_EQ(fade_sprite_out(canvas.sprite, background.sprite, mask.sprite, 0, 0, 1000, 1), 1);
    EXPECT_EQ(canvas.at(7, 9), 20);
    EXPECT_EQ(canvas.at(8, 9), 90);
}

TEST(FadeSprite, CentredAreaOnTheCanvas)
{
    Pic canvas(320, 240, 0), picture(100, 50, 9), background(320, 240, 0);
    // A step of 255 lands in one call, so a single fade shows the whole covered area: columns 110
    // to 209 and rows 95 to 144.
    EXPECT_EQ(fade_sprite_center_in(canvas.sprite, picture.sprite, 255, 2), 1);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(canvas.at(x, y), (x >= 110 && x <= 209 && y >= 95 && y <= 144) ? 9 : 0)
                << x << "," << y;
    // Odd differences round down: a 3 x 3 mask on a 6 x 6 canvas sits at (1, 1).
    Pic small(6, 6, 50), bg(6, 6, 0), mask(3, 3, 1, 0);
    EXPECT_EQ(fade_sprite_center_out(small.sprite, bg.sprite, mask.sprite, 255, 2), 1);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            EXPECT_EQ(small.at(x, y), (x >= 1 && x <= 3 && y >= 1 && y <= 3) ? 0 : 50) << x << "," << y;
}

TEST(FadeSprite, UnknownTypesChangeNothing)
{
    Pic canvas(4, 4, 0), picture(4, 4, 9), background(4, 4, 9);
    // The picture and background differ from the canvas, so a type wrongly accepted would change
    // pixels. Each refused call prints its message once and returns 0.
    for (unsigned type : {0u, 4u, 0xffffffffu}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(fade_sprite_center_in(canvas.sprite, picture.sprite, 35, type), 0);
        EXPECT_EQ(fade_sprite_center_out(canvas.sprite, background.sprite, picture.sprite, 35, type), 0);
        EXPECT_EQ(captured(), "Unknown fade type\nUnknown fade type\n");
    }
    for (uint8_t c : canvas.pixels)
        EXPECT_EQ(c, 0);
}

TEST(FadeSprite, AreasOutsideTheCanvasAreClipped)
{
    // Pictures hanging over every side, larger than the canvas, and a
    // background smaller than the canvas: only covered pixels change.
    struct Case {
        uint32_t pw, ph;
        int x, y;
        uint32_t bw, bh;
    };
    // In order: over the top left corner, over the bottom right, larger than the canvas, wholly to
    // the right, wholly above, larger with a 13 x 7 background, and two empty pictures.
    const Case cases[] = {{10, 10, -5, -5, 20, 12}, {10, 10, 15, 7, 20, 12},  {40, 30, -10, -9, 20, 12},
                          {10, 10, 30, 0, 20, 12},  {10, 10, 0, -20, 20, 12}, {40, 30, -10, -9, 13, 7},
                          {0, 10, 2, 2, 20, 12},    {10, 0, 2, 2, 20, 12}};
    for (const Case &c : cases) {
        // The canvas of 240 bytes sits between two guards of 32 bytes, which must still hold 0xAA
        // at the end.
        std::vector<uint8_t> guarded(20 * 12 + 64, 0xAA);
        Sprite canvas{guarded.data() + 32, 20, 12, 0};
        for (int i = 0; i < 240; i++)
            canvas.pixels[i] = 0;
        Pic picture(c.pw, c.ph, 200), background(c.bw, c.bh, 100);
        const int in = fade_sprite_in(canvas, picture.sprite, c.x, c.y, 255, 1);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 20; x++) {
                // The casts keep the sums signed. With y = -20 and height 10, an unsigned sum
                // would wrap to a huge number and every row would count as covered.
                const bool covered = x >= c.x && x < c.x + int(c.pw) && y >= c.y && y < c.y + int(c.ph);
                ASSERT_EQ(canvas.pixels[y * 20 + x], covered ? 200 : 0)
                    << c.x << "," << c.y << " at " << x << "," << y;
            }
        // Continues from the canvas the fade-in left, with the same picture now serving as the
        // mask.
        const int out = fade_sprite_out(canvas, background.sprite, picture.sprite, c.x, c.y, 255, 1);
        EXPECT_EQ(in, out);
        for (int y = 0; y < 12; y++)
            for (int x = 0; x < 20; x++) {
                const bool covered = x >= c.x && x < c.x + int(c.pw) && y >= c.y && y < c.y + int(c.ph);
                // Where the background does not reach, a covered pixel keeps its 200. With the 13
                // x 7 background, (12, 6) becomes 100 and (13, 6) stays.
                const bool behind = x < int(c.bw) && y < int(c.bh);
                ASSERT_EQ(canvas.pixels[y * 20 + x], covered ? (behind ? 100 : 200) : 0) << x << "," << y;
            }
        for (int i = 0; i < 32; i++) {
            ASSERT_EQ(guarded[i], 0xAA);
            ASSERT_EQ(guarded[guarded.size() - 1 - i], 0xAA);
        }
    }
}

TEST(FadeSprite, FastPathMatchesPlainOnRandomPictures)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 60; round++) {
        const uint32_t cw = 1 + rng() % 340, ch = 1 + rng() % 50;
        const uint32_t pw = 1 + rng() % 340, ph = 1 + rng() % 50;
        // The casts come before the subtraction so that the position can go negative; x runs from
        // -50 to 49 and y from -20 to 19.
        const int x = static_cast<int>(rng() % 100) - 50, y = static_cast<int>(rng() % 40) - 20;
        // Includes steps that are zero, negative or beyond a byte. The plain version sets the
        // expected result for them.
        const int steps[] = {35, 0, 1, 254, 255, 300, -3, -300};
        const int step = steps[rng() % 8];
        Pic a(cw, ch, 0), picture(pw, ph, 0, static_cast<uint8_t>(rng())), background(cw, ch, 0);
        for (uint8_t &v : a.pixels)
            v = static_cast<uint8_t>(rng());
        // About a third of the pixels are forced to the key; random bytes alone would hit it only
        // about once in 256.
        for (uint8_t &v : picture.pixels)
            v = rng() % 3 ? static_cast<uint8_t>(rng()) : picture.sprite.key;
        for (uint8_t &v : background.pixels)
            v = static_cast<uint8_t>(rng());
        Pic b = a;
        // Without this both fades would work on a's pixels, and b's would never change.
        b.sprite.pixels = b.pixels.data();
        ASSERT_EQ(fade_sprite_in(a.sprite, picture.sprite, x, y, step, 2),
                  fade_sprite_in_plain(b.sprite, picture.sprite, x, y, step, 2));
        ASSERT_EQ(a.pixels, b.pixels) << round;
        // Both canvases are known to be equal here, so the fade-out starts from the same state on
        // each side. Return values are compared as well as pixels.
        ASSERT_EQ(fade_sprite_out(a.sprite, background.sprite, picture.sprite, x, y, step, 3),
                  fade_sprite_out_plain(b.sprite, background.sprite, picture.sprite, x, y, step, 3));
        ASSERT_EQ(a.pixels, b.pixels) << round;
    }
}

} // namespace

// Sprites (making, loading, releasing) and the blitters: placement,
// clipping, the transparent key and sprites wholly outside the buffer.
#include "image/blit.h"
#include "image/imgfile.h"
#include "image/sprite.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// A picture file of width x height with the given pixels.
std::vector<uint8_t> img_file(uint16_t width, uint16_t height, const std::vector<uint8_t> &pixels)
{
    std::vector<uint8_t> out = {'I',
                                'M',
                                'A',
                                'G',
                                'E',
                                uint8_t(width & 0xff),
                                uint8_t(width >> 8),
                                uint8_t(height & 0xff),
                                uint8_t(height >> 8)};
    for (uint8_t p : pixels)
        out.push_back(p);
    return out;
}

// Pixels that differ from their neighbours and are never 0 (0 is the key
// of the transparent tests' background).
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; i++)
        p[i] = uint8_t(1 + (i * 37 + i / 251) % 255);
    return p;
}

TEST(Sprite, LoadsAFullScreenPicture)
{
    TempDir dir;
    std::vector<uint8_t> pixels = pattern(76800);
    ASSERT_TRUE(write_file(dir.file("s.img"), img_file(320, 240, pixels)));
    Sprite *sprite = load_sprite(dir.file("s.img").c_str());
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 320u);
    EXPECT_EQ(sprite->height, 240u);
    EXPECT_EQ(sprite->key, 0);
    EXPECT_EQ(0, memcmp(sprite->pixels, pixels.data(), pixels.size()));
    unload_sprite(sprite);
}

TEST(Sprite, FailuresPrintTheirMessages)
{
    TempDir dir;
    std::string missing = dir.file("missing.img");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(load_sprite(missing.c_str()), nullptr); }),
              "Error opening image: " + missing + "\n");

    std::string bad = dir.file("bad.img");
    ASSERT_TRUE(write_file(bad, {'I', 'M', 'A', 'G', 'F', 1, 0, 1, 0, 5}));
    EXPECT_EQ(output_of([&] { EXPECT_EQ(load_sprite(bad.c_str()), nullptr); }), "");

    EXPECT_EQ(output_of([] { unload_sprite(nullptr); }), "Cannot unload NULL sprite\n");
    EXPECT_EQ(output_of([] { EXPECT_EQ(sprite_from_image(nullptr), nullptr); }),
              "Invalid data supplied to function sprite_from_image()\n");

    // An empty record releases cleanly.
    Sprite *empty = new_sprite_struct();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->pixels, nullptr);
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 0u);
    EXPECT_EQ(empty->key, 0);
    EXPECT_EQ(output_of([&] { unload_sprite(empty); }), "");
}

TEST(Sprite, NewSpriteAndSpriteFromImageKeepTheirValues)
{
    uint8_t *block = static_cast<uint8_t *>(malloc(6));
    Sprite *sprite = new_sprite(block, 3, 2, 7);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->pixels, block);
    EXPECT_EQ(sprite->width, 3u);
    EXPECT_EQ(sprite->height, 2u);
    EXPECT_EQ(sprite->key, 7);
    unload_sprite(sprite); // releases block too

    Image *image = imnew_image();
    ASSERT_NE(image, nullptr);
    image->width = 4;
    image->height = 5;
    image->pixels = static_cast<uint8_t *>(calloc(20, 1));
    Sprite *shared = sprite_from_image(image);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->pixels, image->pixels);
    EXPECT_EQ(image->pixels, shared->pixels); // the image keeps its pointer
    EXPECT_EQ(shared->width, 4u);
    EXPECT_EQ(shared->height, 5u);
    EXPECT_EQ(shared->key, 0);
    shared->pixels = nullptr; // the block goes with the image
    unload_sprite(shared);
    imfree_image(image);
}

TEST(Sprite, EmptyPicturesDrawNothing)
{
    TempDir dir;
    const std::pair<uint16_t, uint16_t> sizes[] = {{0, 0}, {0, 10}, {10, 0}};
    for (auto [w, h] : sizes) {
        std::string path = dir.file("e.img");
        ASSERT_TRUE(write_file(path, img_file(w, h, {})));
        Sprite *sprite = load_sprite(path.c_str());
        ASSERT_NE(sprite, nullptr) << w << "x" << h;
        EXPECT_EQ(sprite->width, w);
        EXPECT_EQ(sprite->height, h);
        std::vector<uint8_t> frame(76800, 0x55);
        draw_sprite(sprite, frame.data(), 0, 0, 320, 240);
        draw_sprite_center(sprite, frame.data(), 320, 240);
        draw_sprite_trans(sprite, frame.data(), 5, 5, 320, 240);
        draw_sprite_trans_center(sprite, frame.data(), 320, 240);
        EXPECT_EQ(frame, std::vector<uint8_t>(76800, 0x55)) << w << "x" << h;
        unload_sprite(sprite);
    }
}

// Reference for the blitters: each sprite pixel on its own, written when it
// falls inside the buffer (and, if transparent, differs from the key).
void reference_blit(const Sprite &s, std::vector<uint8_t> &dst, long x, long y, int dw, int dh, bool trans)
{
    for (long sy = 0; sy < long(s.height); sy++)
        for (long sx = 0; sx < long(s.width); sx++) {
            long px = x + sx, py = y + sy;
            uint8_t v = s.pixels[sy * s.width + sx];
            if (px >= 0 && px < dw && py >= 0 && py < dh && !(trans && v == s.key))
                dst[py * dw + px] = v;
        }
}

TEST(Blit, PositionedFormsClipLikeThePixelByPixelReference)
{
    // A 7 x 5 sprite with some key pixels, in a 16 x 12 buffer, at every
    // position from wholly outside on one side to wholly outside on the other.
    std::vector<uint8_t> pixels = pattern(35);
    for (size_t i = 0; i < pixels.size(); i += 3)
        pixels[i] = 9;
    Sprite s = {pixels.data(), 7, 5, 9};
    for (int trans = 0; trans < 2; trans++)
        for (int y = -6; y <= 13; y++)
            for (int x = -8; x <= 17; x++) {
                std::vector<uint8_t> got(size_t{16} * 12), want(size_t{16} * 12);
                for (size_t i = 0; i < got.size(); i++)
                    got[i] = want[i] = uint8_t(200 + i % 7);
                if (trans)
                    draw_sprite_trans(&s, got.data(), x, y, 16, 12);
                else
                    draw_sprite(&s, got.data(), x, y, 16, 12);
                reference_blit(s, want, x, y, 16, 12, trans);
                ASSERT_EQ(got, want) << (trans ? "transparent" : "opaque") << " at " << x << "," << y;
            }
}

TEST(Blit, CentredPlacement)
{
    struct Case {
        uint32_t w, h;
        long x, y;
    };
    const Case cases[] = {
        {100, 50, 110, 95}, {101, 51, 109, 94}, {400, 300, -40, -30}, {320, 240, 0, 0},
        {321, 241, -1, -1}, {1, 1, 159, 119},   {319, 239, 0, 0},
    };
    for (const Case &c : cases) {
        // Every fifth pixel is the key, so that long rows mix both kinds.
        std::vector<uint8_t> pixels = pattern(size_t(c.w) * c.h);
        for (size_t i = 0; i < pixels.size(); i += 5)
            pixels[i] = 0;
        Sprite s = {pixels.data(), c.w, c.h, 0};
        for (int trans = 0; trans < 2; trans++) {
            std::vector<uint8_t> got(76800, 0xEE), want(76800, 0xEE);
            if (trans)
                draw_sprite_trans_center(&s, got.data(), 320, 240);
            else
                draw_sprite_center(&s, got.data(), 320, 240);
            reference_blit(s, want, c.x, c.y, 320, 240, trans);
            EXPECT_EQ(got, want) << c.w << "x" << c.h << (trans ? " transparent" : " opaque");
        }
    }
}

TEST(Blit, FullScreenAndCornerCases)
{
    std::vector<uint8_t> pixels = pattern(76800);
    Sprite full = {pixels.data(), 320, 240, 0};
    std::vector<uint8_t> frame(76800, 0xEE);
    draw_sprite(&full, frame.data(), 0, 0, 320, 240);
    EXPECT_EQ(frame, pixels);
    frame.assign(76800, 0xEE);
    draw_sprite_center(&full, frame.data(), 320, 240);
    EXPECT_EQ(frame, pixels);

    // 321 x 241 centred shows columns 1..320 and rows 1..240.
    std::vector<uint8_t> big = pattern(size_t{321} * 241);
    Sprite over = {big.data(), 321, 241, 0};
    draw_sprite_center(&over, frame.data(), 320, 240);
    for (int y = 0; y < 240; y++)
        ASSERT_EQ(
            0, memcmp(&frame[static_cast<size_t>(y) * 320], &big[static_cast<size_t>(y + 1) * 321 + 1], 320))
            << "row " << y;

    // A 2 x 2 sprite at (-1, -1) writes only its last pixel into the first
    // byte; at (319, 239) only its first pixel into the last byte.
    uint8_t four[4] = {1, 2, 3, 4};
    Sprite small = {four, 2, 2, 0};
    frame.assign(76800, 0);
    draw_sprite(&small, frame.data(), -1, -1, 320, 240);
    draw_sprite(&small, frame.data(), 319, 239, 320, 240);
    std::vector<uint8_t> want(76800, 0);
    want[0] = 4;
    want[76799] = 1;
    EXPECT_EQ(frame, want);

    // Wholly outside: nothing written, for every form.
    const std::pair<int, int> outside[] = {{320, 0}, {0, 240},      {-2, 0},
                                           {0, -2},  {-1000000, 5}, {5, 2000000000}};
    for (auto [x, y] : outside) {
        frame.assign(76800, 0x33);
        draw_sprite(&small, frame.data(), x, y, 320, 240);
        draw_sprite_trans(&small, frame.data(), x, y, 320, 240);
        EXPECT_EQ(frame, std::vector<uint8_t>(76800, 0x33)) << x << "," << y;
    }
}

TEST(Blit, TransparentKey)
{
    // All pixels equal to the key: nothing changes.
    std::vector<uint8_t> keyed(76800, 42);
    Sprite all_key = {keyed.data(), 320, 240, 42};
    std::vector<uint8_t> frame = pattern(76800);
    const std::vector<uint8_t> before = frame;
    draw_sprite_trans(&all_key, frame.data(), 0, 0, 320, 240);
    draw_sprite_trans_center(&all_key, frame.data(), 320, 240);
    EXPECT_EQ(frame, before);

    // The opaque forms copy key pixels like any other.
    draw_sprite(&all_key, frame.data(), 0, 0, 320, 240);
    EXPECT_EQ(frame, keyed);

    // Key 0: only the non-zero pixels appear; key 255 is compared unsigned.
    uint8_t pixels[6] = {0, 5, 0, 255, 128, 0};
    for (uint8_t key : {uint8_t(0), uint8_t(255), uint8_t(128)}) {
        Sprite s = {pixels, 3, 2, key};
        uint8_t dst[6] = {70, 71, 72, 73, 74, 75};
        draw_sprite_trans(&s, dst, 0, 0, 3, 2);
        for (int i = 0; i < 6; i++)
            EXPECT_EQ(dst[i], pixels[i] == key ? 70 + i : pixels[i]) << "key " << int(key) << " pixel " << i;
    }
}

} // namespace

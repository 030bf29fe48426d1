// Targa import and export: the layout read and written as it stands,
// footers and short files, failures, and sprites made from a picture.
#include "image/blit.h"
#include "image/sprite.h"
#include "image/targa.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// An 8-bit colour-mapped 2 x 2 picture with a 3-byte identification field
// and two 24-bit colour-map entries: 18 + 3 + 6 + 4 bytes.
const std::vector<uint8_t> small_tga = {
    3,    1,    1,               // id_length, colormap_type, image_type
    0x34, 0x12,                  // colormap_first
    2,    0,    24,              // colormap_length, colormap_bits
    0x78, 0x56,                  // x_origin
    0xbc, 0x9a,                  // y_origin
    2,    0,    2,   0,          // width, height
    8,    0x20,                  // bits, descriptor
    'a',  'b',  'c',             // ident
    10,   20,   30,  40, 50, 60, // colour map
    1,    0,    255, 7,          // pixels
};

// Gives the first n bytes of v, or all of v when it is shorter; the min keeps the end iterator
// inside the vector.
std::vector<uint8_t> head(const std::vector<uint8_t> &v, size_t n)
{
    return std::vector<uint8_t>(v.begin(), v.begin() + static_cast<ptrdiff_t>(std::min(n, v.size())));
}

// Runs the same round trip on the plain picture and on one with trailing bytes. Both must load to
// equal fields and save to the same 31 bytes, so what follows the pixel block is neither an error
// nor kept.
TEST(Targa, SmallPictureLoadsAndSavesByteForByte)
{
    TempDir dir;
    ASSERT_EQ(small_tga.size(), 31u);
    std::vector<uint8_t> with_footer = small_tga; // plus a 26-byte footer
    for (int i = 0; i < 26; i++)
        with_footer.push_back(uint8_t(0xF0 + i % 16));

    const std::vector<const std::vector<uint8_t> *> contents = {&small_tga, &with_footer};
    for (const std::vector<uint8_t> *content : contents) {
        ASSERT_TRUE(write_file(dir.file("in.tga"), *content));
        Targa *t = load_targa(dir.file("in.tga").c_str());
        ASSERT_NE(t, nullptr) << content->size();
        EXPECT_EQ(t->id_length, 3);
        EXPECT_EQ(t->colormap_type, 1);
        EXPECT_EQ(t->image_type, 1);
        // Two-byte fields are stored low byte first, so 0x34, 0x12 reads as 0x1234.
        EXPECT_EQ(t->colormap_first, 0x1234);
        EXPECT_EQ(t->colormap_length, 2);
        EXPECT_EQ(t->colormap_bits, 24);
        EXPECT_EQ(t->x_origin, 0x5678);
        EXPECT_EQ(t->y_origin, 0x9abc);
        EXPECT_EQ(t->width, 2);
        EXPECT_EQ(t->height, 2);
        EXPECT_EQ(t->bits, 8);
        EXPECT_EQ(t->descriptor, 0x20);
        EXPECT_EQ(0, memcmp(t->ident, "abc", 3));
        // The colour map starts at 21, after 18 header bytes and 3 of identification. Two entries
        // of 3 bytes each put the pixels at 27.
        EXPECT_EQ(0, memcmp(t->colormap, &small_tga[21], 6));
        EXPECT_EQ(0, memcmp(t->data, &small_tga[27], 4));

        std::string out = dir.file("out.tga");
        (void)remove(out.c_str()); // there may be none yet
        ASSERT_EQ(save_targa(t, out.c_str()), 1);
        EXPECT_EQ(read_file(out), small_tga); // without the footer
        unload_targa(t);
    }
}

TEST(Targa, BlockSizesFollowTheDepth)
{
    // True colour, no identification field and no colour map; then depths
    // whose bytes per pixel round up.
    struct Case {
        uint16_t width, height;
        uint8_t bits;
        size_t data_bytes;
    };
    // Bits per pixel round up to whole bytes: 15 bits take 2 bytes, so 3 pixels need 6, and 1-bit
    // pixels are not packed, so 4 pixels need 4. A width of 0 gives an empty block.
    const Case cases[] = {{2, 2, 24, 12}, {2, 1, 32, 8}, {3, 1, 16, 6},
                          {3, 1, 15, 6},  {4, 1, 1, 4},  {0, 5, 8, 0}};
    TempDir dir;
    for (const Case &c : cases) {
        // Width sits at byte 12 and height at byte 14, each with a zero high byte, so a case must
        // keep both below 256.
        std::vector<uint8_t> file = {
            0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(c.width), 0, uint8_t(c.height), 0, c.bits, 0};
        for (size_t i = 0; i < c.data_bytes; i++)
            file.push_back(uint8_t(100 + i));
        file.push_back(0xEE); // one byte past the block, not read
        ASSERT_TRUE(write_file(dir.file("t.tga"), file));
        Targa *t = load_targa(dir.file("t.tga").c_str());
        ASSERT_NE(t, nullptr) << int(c.bits);
        EXPECT_EQ(t->id_length, 0);
        EXPECT_EQ(t->colormap_length, 0);
        // Blocks of length zero must still be non-null after a load, here the identification, the
        // colour map and, in the 0 x 5 case, the pixels.
        ASSERT_NE(t->ident, nullptr);
        ASSERT_NE(t->colormap, nullptr);
        ASSERT_NE(t->data, nullptr);
        for (size_t i = 0; i < c.data_bytes; i++)
            EXPECT_EQ(t->data[i], 100 + i) << int(c.bits) << " byte " << i;
        // Saving does not shorten an existing file. Without the removal, the 30 bytes saved for
        // the first case would leave 4 stale bytes behind the 26 of the second, and the comparison
        // would fail.
        std::string out = dir.file("o.tga");
        (void)remove(out.c_str()); // there may be none yet
        ASSERT_EQ(save_targa(t, out.c_str()), 1);
        EXPECT_EQ(read_file(out), head(file, 18 + c.data_bytes)) << int(c.bits);
        unload_targa(t);
    }
}

TEST(Targa, ShortFileLeavesMissingBytesZero)
{
    TempDir dir;
    // Cut in the middle of the colour map.
    ASSERT_TRUE(write_file(dir.file("cut.tga"), head(small_tga, 23)));
    Targa *t = load_targa(dir.file("cut.tga").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->colormap_length, 2);
    const uint8_t map[6] = {10, 20, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(t->colormap, map, 6));
    const uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(t->data, none, 4));
    unload_targa(t);

    // Cut inside the header: the width's high byte and everything after are 0.
    ASSERT_TRUE(write_file(dir.file("head.tga"), head(small_tga, 13)));
    t = load_targa(dir.file("head.tga").c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->height, 0);
    EXPECT_EQ(t->bits, 0);
    unload_targa(t);
}

TEST(Targa, SavingOverALongerFileKeepsItsTail)
{
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("in.tga"), small_tga));
    Targa *t = load_targa(dir.file("in.tga").c_str());
    ASSERT_NE(t, nullptr);
    std::string path = dir.file("old.tga");
    ASSERT_TRUE(write_file(path, std::vector<uint8_t>(50, 0xAA)));
    ASSERT_EQ(save_targa(t, path.c_str()), 1);
    std::vector<uint8_t> want = small_tga;
    // The picture replaces the first 31 bytes, and the last 19 of the 50 stay 0xAA.
    want.resize(50, 0xAA);
    EXPECT_EQ(read_file(path), want);
    unload_targa(t);
}

TEST(Targa, FailuresPrintTheirMessages)
{
    TempDir dir;
    std::string missing = dir.file("none.tga");
    // The inner check tests the returned value while output_of captures the text. The space before
    // the newline belongs to the expected message.
    EXPECT_EQ(output_of([&] { EXPECT_EQ(load_targa(missing.c_str()), nullptr); }),
              "Error loading targa: " + missing + " \n");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(save_targa(nullptr, missing.c_str()), 0); }),
              "Invalid data for saving.\n");
    EXPECT_EQ(output_of([] { EXPECT_EQ(sprite_from_targa(nullptr), nullptr); }),
              "Invalid data supplied to function sprite_from_targa()\n");
    EXPECT_EQ(output_of([] { unload_targa(nullptr); }), "Cannot unload NULL targa\n");

    ASSERT_TRUE(write_file(dir.file("in.tga"), small_tga));
    Targa *t = load_targa(dir.file("in.tga").c_str());
    ASSERT_NE(t, nullptr);
    // The parent directories do not exist, so the file cannot be created. The record itself is
    // valid, which makes the path the only cause of the failure.
    std::string bad = dir.file("no/such/dir.tga");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(save_targa(t, bad.c_str()), 0); }),
              "Error creating file: " + bad + " \n");
    // A failed save leaves the record with the caller, who still has to unload it.
    unload_targa(t);
}

TEST(Targa, SpriteSharesThePixelsInFileOrder)
{
    TempDir dir;
    ASSERT_TRUE(write_file(dir.file("in.tga"), small_tga));
    Targa *t = load_targa(dir.file("in.tga").c_str());
    ASSERT_NE(t, nullptr);
    Sprite *s = sprite_from_targa(t);
    ASSERT_NE(s, nullptr);
    // The sprite borrows the pixel block instead of copying it, so two records point at one block
    // and only one of them may release it.
    EXPECT_EQ(s->pixels, t->data);
    EXPECT_EQ(s->width, 2u);
    EXPECT_EQ(s->height, 2u);
    EXPECT_EQ(s->key, 0);
    uint8_t frame[4] = {9, 9, 9, 9};
    draw_sprite_trans(s, frame, 0, 0, 2, 2);
    // The picture's pixels are 1, 0, 255, 7. The second equals key 0 and is skipped, so the frame
    // keeps its 9 there.
    const uint8_t want[4] = {1, 9, 255, 7};
    EXPECT_EQ(0, memcmp(frame, want, 4));
    s->pixels = nullptr; // the block goes with the record
    unload_sprite(s);
    unload_targa(t);
}

} // namespace

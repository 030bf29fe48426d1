// The .img and .pal file layer: byte layouts, reading back, bad and short
// files, and the writers' handling of existing files.
#include "image/imgfile.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Holds byte vectors against what the image and palette functions write, load and print. Data goes
// both ways: a record is saved and its file read raw with read_file, or raw bytes are put down
// with write_file and loaded as a record. Each test that touches files makes a TempDir of its own,
// so no test depends on another's files. The helper here joins a text magic to the bytes after it;
// strlen stops at the first zero, so zero bytes belong in the second argument. Loaded and new
// records are freed, while records on the stack only borrow a test's arrays.
std::vector<uint8_t> bytes(const char *text, std::vector<uint8_t> rest = {})
{
    std::vector<uint8_t> out(text, text + strlen(text));
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Five magic bytes, two each for width and height, and 2 * 3 = 6 pixels make the 15.
TEST(ImageFile, TwoByThreePictureIsFifteenBytesAndReadsBack)
{
    TempDir dir;
    // The 0 before the last pixel would cut the data short if either side handled pixels as a C
    // string.
    uint8_t pixels[6] = {1, 2, 3, 250, 0, 255};
    Image image = {2, 3, pixels};
    ASSERT_EQ(imsave_image(&image, dir.file("p.img").c_str()), 1);
    EXPECT_EQ(read_file(dir.file("p.img")), bytes("IMAGE", {2, 0, 3, 0, 1, 2, 3, 250, 0, 255}));

    Image *back = imload_image(dir.file("p.img").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(0, memcmp(back->pixels, pixels, 6));
    imfree_image(back);
}

TEST(ImageFile, SizesAreLittleEndianAndNotCutToSixteenBits)
{
    // 300 x 260 = 78000 pixels, more than a 16-bit count holds.
    TempDir dir;
    std::vector<uint8_t> pixels(size_t{300} * 260);
    // Without i / 300 the bytes would repeat every 256, and data shifted by that much could
    // compare equal.
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = uint8_t(i * 7 + i / 300);
    Image image = {300, 260, pixels.data()};
    ASSERT_EQ(imsave_image(&image, dir.file("big.img").c_str()), 1);
    std::vector<uint8_t> file = read_file(dir.file("big.img"));
    // 9 + 78000 = 78009 bytes; a pixel count cut to 16 bits would leave 78000 - 65536 = 12464
    // pixels and fail here. Stopping here also keeps the indexing below inside the file.
    ASSERT_EQ(file.size(), 9 + pixels.size());
    // 300 is 0x012c and 260 is 0x0104, so with the low byte first the two sizes read 2c 01 04 01.
    EXPECT_EQ(file[5], 0x2c);
    EXPECT_EQ(file[6], 0x01);
    EXPECT_EQ(file[7], 0x04);
    EXPECT_EQ(file[8], 0x01);

    Image *back = imload_image(dir.file("big.img").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 300);
    EXPECT_EQ(back->height, 260);
    EXPECT_EQ(0, memcmp(back->pixels, pixels.data(), pixels.size()));
    imfree_image(back);
}

// Three magic bytes, one for first, two for count and 256 * 3 colour bytes make 774.
TEST(PaletteFile, FullPaletteIs774BytesAndReadsBack)
{
    TempDir dir;
    std::vector<uint8_t> colors(768);
    // From i = 256 on, 255 - i is negative and wraps in the cast: 256 gives 255 again, so the ramp
    // falls from 255 to 0 three times.
    for (int i = 0; i < 768; i++)
        colors[i] = uint8_t(255 - i);
    ImagePalette pal = {0, 256, colors.data()};
    ASSERT_EQ(imsave_palette(&pal, dir.file("a.pal").c_str()), 1);
    std::vector<uint8_t> file = read_file(dir.file("a.pal"));
    ASSERT_EQ(file.size(), 774u);
    // A full palette needs both bytes of count: 256 is 0x0100, stored as 00 01, and the low byte
    // alone would read as 0.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 6),
              (std::vector<uint8_t>{0x50, 0x41, 0x4c, 0x00, 0x00, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 6, file.end()), colors);

    ImagePalette *back = imload_palette(dir.file("a.pal").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->first, 0);
    EXPECT_EQ(back->count, 256);
    EXPECT_EQ(0, memcmp(back->colors, colors.data(), 768));
    imfree_palette(back);

    // first is kept; a short palette is 6 + 3 * count bytes.
    uint8_t two[6] = {10, 20, 30, 40, 50, 60};
    ImagePalette small = {16, 2, two};
    ASSERT_EQ(imsave_palette(&small, dir.file("b.pal").c_str()), 1);
    EXPECT_EQ(read_file(dir.file("b.pal")), bytes("PAL", {16, 2, 0, 10, 20, 30, 40, 50, 60}));
    back = imload_palette(dir.file("b.pal").c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->first, 16);
    EXPECT_EQ(back->count, 2);
    EXPECT_EQ(0, memcmp(back->colors, two, 6));
    imfree_palette(back);
}

// A file that opens but has the wrong magic gives null and prints nothing, unlike a file that
// cannot be opened, which gets a message.
TEST(ImageFile, WrongOrMissingMagicReadsAsNullSilently)
{
    TempDir dir;
    struct Case {
        const char *name;
        std::vector<uint8_t> content;
        bool palette;
    };
    // The data after the misspelt magics is well formed, a 1 x 1 picture of value 9 or a palette
    // of one colour, so the magic alone must cause the null. The short cases end inside the magic,
    // and the last one gives a picture to the palette loader.
    const Case cases[] = {
        {"fifth.img", bytes("IMAGF", {1, 0, 1, 0, 9}), false},
        {"lower.img", bytes("image", {1, 0, 1, 0, 9}), false},
        {"four.img", bytes("IMAG"), false},
        {"empty.img", {}, false},
        {"lower.pal", bytes("pal", {0, 1, 0, 1, 2, 3}), true},
        {"two.pal", bytes("PA"), true},
        {"image.pal", bytes("IMAGE", {1, 0, 1, 0, 9}), true},
    };
    for (const Case &c : cases) {
        std::string path = dir.file(c.name);
        ASSERT_TRUE(write_file(path, c.content));
        std::string out = output_of([&] {
            if (c.palette)
                EXPECT_EQ(imload_palette(path.c_str()), nullptr) << c.name;
            else
                EXPECT_EQ(imload_image(path.c_str()), nullptr) << c.name;
        });
        EXPECT_EQ(out, "") << c.name;
    }
}

TEST(ImageFile, MissingFilesAndNullRecordsPrintTheirMessages)
{
    TempDir dir;
    std::string img = dir.file("none.img"), pal = dir.file("none.pal");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imload_image(img.c_str()), nullptr); }),
              "Error opening image: " + img + "\n");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imload_palette(pal.c_str()), nullptr); }),
              "Error opening palette: " + pal + "\n");
    // Saving reports failure with 0 where loading gives null. The folder exists, so the null
    // record is what stops the save.
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imsave_image(nullptr, img.c_str()), 0); }), "Invalid image data\n");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imsave_palette(nullptr, pal.c_str()), 0); }),
              "Invalid palette data\n");

    // Nothing creates the folders no/such, so the file cannot be made. The empty records used here
    // get past the invalid-data check, and the message is about the file instead.
    std::string bad = dir.file("no/such/dir.img");
    Image *image = imnew_image();
    ImagePalette *palette = imnew_palette();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imsave_image(image, bad.c_str()), 0); }),
              "Error creating file: " + bad + "\n");
    EXPECT_EQ(output_of([&] { EXPECT_EQ(imsave_palette(palette, bad.c_str()), 0); }),
              "Error creating file: " + bad + "\n");
    imfree_image(image);
    imfree_palette(palette);
}

// The header decides the size of a loaded record, not the length of the file: what the file lacks
// is filled with zeros, in the pixels, the colours and the header's own high byte.
TEST(ImageFile, ShortFilesLoadWithMissingBytesZero)
{
    TempDir dir;
    // A 4 x 2 picture with only three of its eight pixels.
    ASSERT_TRUE(write_file(dir.file("cut.img"), bytes("IMAGE", {4, 0, 2, 0, 7, 8, 9})));
    Image *image = imload_image(dir.file("cut.img").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 2);
    const uint8_t want[8] = {7, 8, 9, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, memcmp(image->pixels, want, 8));
    imfree_image(image);

    // Cut inside the height field: the high byte stays 0.
    ASSERT_TRUE(write_file(dir.file("head.img"), bytes("IMAGE", {3, 0, 1})));
    image = imload_image(dir.file("head.img").c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 1);
    // want + 3 is where the zeros in want begin; a 3 x 1 picture with no pixel data must hold
    // three of them.
    EXPECT_EQ(0, memcmp(image->pixels, want + 3, 3));
    imfree_image(image);

    // Two colours announced, one and a half present.
    ASSERT_TRUE(write_file(dir.file("cut.pal"), bytes("PAL", {5, 2, 0, 1, 2, 3, 4})));
    ImagePalette *pal = imload_palette(dir.file("cut.pal").c_str());
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->first, 5);
    EXPECT_EQ(pal->count, 2);
    // Two colours take six bytes and the file has four, so the second colour keeps its first byte
    // and gets zeros for the other two.
    const uint8_t colors[6] = {1, 2, 3, 4, 0, 0};
    EXPECT_EQ(0, memcmp(pal->colors, colors, 6));
    imfree_palette(pal);
}

// Saving replaces bytes from the start and does not shorten the file: 15 new bytes over 100 old
// ones leave 85 as they were.
TEST(ImageFile, WritingOverALongerFileKeepsItsTail)
{
    TempDir dir;
    std::string path = dir.file("old.img");
    // 0xAA occurs in neither the headers nor the data saved below, so a byte that still has this
    // value was not written.
    std::vector<uint8_t> old(100, 0xAA);
    ASSERT_TRUE(write_file(path, old));
    uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    Image image = {2, 3, pixels};
    ASSERT_EQ(imsave_image(&image, path.c_str()), 1);
    std::vector<uint8_t> file = read_file(path);
    ASSERT_EQ(file.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 15),
              bytes("IMAGE", {2, 0, 3, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 15, file.end()), std::vector<uint8_t>(85, 0xAA));

    // The loader takes 2 * 3 pixels from the header, so the old bytes behind them do not disturb
    // it.
    Image *back = imload_image(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, 2);
    EXPECT_EQ(back->height, 3);
    EXPECT_EQ(0, memcmp(back->pixels, pixels, 6));
    imfree_image(back);

    // The same for a palette written over a longer file.
    std::string pal_path = dir.file("old.pal");
    ASSERT_TRUE(write_file(pal_path, old));
    uint8_t color[3] = {9, 8, 7};
    ImagePalette pal = {1, 1, color};
    ASSERT_EQ(imsave_palette(&pal, pal_path.c_str()), 1);
    file = read_file(pal_path);
    ASSERT_EQ(file.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 9), bytes("PAL", {1, 1, 0, 9, 8, 7}));
    // The palette takes 6 + 3 * 1 = 9 bytes, so index 9 is the first old one.
    EXPECT_EQ(file[9], 0xAA);
}

// A zero width, height or count is no error: the loader still returns a record, silently, and the
// caller frees it as usual.
TEST(ImageFile, EmptyPicturesAndPalettesLoadAsEmptyRecords)
{
    TempDir dir;
    struct Case {
        const char *name;
        std::vector<uint8_t> content;
    };
    // The second file has two bytes that its 7 x 0 size does not call for; the third ends after
    // the magic, so both sizes stay 0.
    const Case pictures[] = {
        {"w0.img", bytes("IMAGE", {0, 0, 5, 0})},
        {"h0.img", bytes("IMAGE", {7, 0, 0, 0, 1, 2})},
        {"header.img", bytes("IMAGE")},
    };
    for (const Case &c : pictures) {
        ASSERT_TRUE(write_file(dir.file(c.name), c.content));
        std::string out = output_of([&] {
            Image *image = imload_image(dir.file(c.name).c_str());
            // A failed ASSERT returns from the lambda only, which is enough to keep a null image
            // from being read below.
            ASSERT_NE(image, nullptr) << c.name;
            EXPECT_EQ(size_t(image->width) * image->height, 0u) << c.name;
            imfree_image(image);
        });
        EXPECT_EQ(out, "") << c.name;
    }
    ASSERT_TRUE(write_file(dir.file("c0.pal"), bytes("PAL", {3, 0, 0})));
    ImagePalette *pal = imload_palette(dir.file("c0.pal").c_str());
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->first, 3);
    EXPECT_EQ(pal->count, 0);
    imfree_palette(pal);
}

// A new record has null data pointers, and the free functions must accept it in that state.
TEST(ImageFile, NewRecordsAreEmpty)
{
    Image *image = imnew_image();
    ImagePalette *pal = imnew_palette();
    ASSERT_NE(image, nullptr);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(image->width, 0);
    EXPECT_EQ(image->height, 0);
    EXPECT_EQ(image->pixels, nullptr);
    EXPECT_EQ(pal->first, 0);
    EXPECT_EQ(pal->count, 0);
    EXPECT_EQ(pal->colors, nullptr);
    imfree_image(image);
    imfree_palette(pal);
}

} // namespace

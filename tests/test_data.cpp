// The generated pictures and palettes: the generator reproduces the files in
// data/ byte for byte, and every file the scenes load has the size and the
// number of colours they rely on.
#include "image/imgfile.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Fixed at build time, so the tests find the data whatever directory they are started from.
const std::string data_dir = std::string(VORN_SOURCE_DIR) + "/data";

// Returns bare file names, so that two directories can be compared as sets, and passes over files
// with other extensions.
std::set<std::string> pictures_and_palettes(const std::string &dir)
{
    std::set<std::string> names;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        if (ext == ".img" || ext == ".pal")
            names.insert(e.path().filename().string());
    }
    return names;
}

TEST(Data, GeneratorReproducesTheCommittedFiles)
{
    TempDir out;
    // Longer files already there must not leave their tails behind.
    ASSERT_TRUE(write_file(out.file("qev.img"), std::vector<uint8_t>(100000, 0xAA)));
    // Both fillers are longer than a valid result: a palette of 256 colours takes 6 + 768 = 774
    // bytes, and a 320 x 240 picture 9 + 76800 = 76809.
    ASSERT_TRUE(write_file(out.file("spiralpal.pal"), std::vector<uint8_t>(5000, 0xAA)));
    RunResult r = run_command(std::string(VORN_TOOLS_DIR) + "/mkdata " + out.path, out.path, {}, 300);
    ASSERT_EQ(r.status, 0) << r.out;

    std::set<std::string> committed = pictures_and_palettes(data_dir);
    std::set<std::string> made = pictures_and_palettes(out.path);
    EXPECT_EQ(committed, made);
    for (const std::string &name : committed) {
        // The set comparison has already reported a missing name, so there is nothing to read or
        // compare here.
        if (!made.count(name))
            continue;
        std::vector<uint8_t> want = read_file(data_dir + "/" + name), got = read_file(out.file(name));
        EXPECT_EQ(want.size(), got.size()) << name;
        // Comparing inside EXPECT_TRUE keeps the bytes of both files out of the failure message.
        EXPECT_TRUE(want == got) << name << " differs from the generator's output";
    }
}

// Covers two failures, no argument at all and a directory that does not exist. Each must give a
// non-zero status and its own message.
TEST(Data, GeneratorNeedsAnOutputDirectory)
{
    TempDir dir;
    RunResult r = run_command(std::string(VORN_TOOLS_DIR) + "/mkdata", dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("usage: mkdata <output-dir>"), std::string::npos) << r.out;
    r = run_command(std::string(VORN_TOOLS_DIR) + "/mkdata " + dir.file("no/such/dir"), dir.path);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
}

enum Kind {
    SPRITE,  // at most 320 x 240, colour 0 all round the border (outside the shape)
    FULL,    // exactly 320 x 240
    LIGHT,   // even sizes, 255 at the centre, 0 all round the rim
    TEXTURE, // exactly 64 x 64
    PALETTE, // 256 colours from colour 0
};

// A light map must set its size here: with the default of 0 the permitted deviation would be 0 as
// well, and no real picture could pass.
struct Wanted {
    const char *name;
    Kind kind;
    int about = 0; // light maps: the size they should be near
};

const Wanted wanted[] = {
    {"qev.img", SPRITE},
    {"presents.img", SPRITE},
    {"vorn.img", SPRITE},
    {"spiralpal.pal", PALETTE},
    {"newpal.pal", PALETTE},
    {"jupiter.img", FULL},
    {"jupiter.pal", PALETTE},
    {"bump.img", FULL},
    {"light-huge.img", LIGHT, 256},
    {"moon.img", SPRITE},
    {"atomic.img", SPRITE},
    {"star.img", SPRITE},
    {"hearts.img", SPRITE},
    {"ql.img", SPRITE},
    {"brosk.img", SPRITE},
    {"malver.img", SPRITE},
    {"tarrow.img", SPRITE},
    {"plindermop.img", SPRITE},
    {"penguin.img", TEXTURE},
    {"penguin.pal", PALETTE},
    {"fused.img", FULL},
    {"fused.pal", PALETTE},
    {"light-small.img", LIGHT, 128},
    {"morvane.img", FULL},
    {"morvane.pal", PALETTE},
    {"quendle-photo.img", FULL},
    {"quendle-photo.pal", PALETTE},
    {"ibrant-photo.img", FULL},
    {"ibrant-photo.pal", PALETTE},
    {"grusk-photo.img", FULL},
    {"grusk-photo.pal", PALETTE},
    {"qev1.img", FULL},
    {"qev1.pal", PALETTE},
};

// A failed ASSERT leaves only this function, so the caller's loop still goes on to the next file.
void check_picture(const Wanted &w, const std::string &path)
{
    Image *image = imload_image(path.c_str());
    ASSERT_NE(image, nullptr);
    int width = image->width, height = image->height;
    const uint8_t *px = image->pixels;
    // The file must hold nine bytes besides one byte per pixel, with nothing after them.
    EXPECT_EQ(read_file(path).size(), size_t(9 + width * height)) << "file length";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_LE(width, 320);
    EXPECT_LE(height, 240);
    // Walks the top and bottom rows together, then the left and right columns. The corners are
    // looked at twice, which does no harm.
    auto border_all = [&](int value) {
        for (int x = 0; x < width; x++)
            if (px[x] != value || px[(height - 1) * width + x] != value)
                return false;
        for (int y = 0; y < height; y++)
            if (px[ptrdiff_t{y} * width] != value || px[ptrdiff_t{y} * width + width - 1] != value)
                return false;
        return true;
    };
    switch (w.kind) {
    case SPRITE: {
        EXPECT_TRUE(border_all(0)) << "the shape touches the edge";
        int lit = 0;
        for (int i = 0; i < width * height; i++)
            lit += px[i] != 0;
        // A full-size sprite of 320 x 240 needs more than 7680 pixels that are not 0.
        EXPECT_GT(lit, width * height / 10) << "too little of the picture is drawn";
        break;
    }
    case FULL:
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        break;
    case LIGHT:
        EXPECT_EQ(width % 2, 0);
        EXPECT_EQ(height % 2, 0);
        // The size may be off by an eighth: 112 to 144 for 128. For 256 the range is 224 to 288,
        // but the general limit above caps the height at 240.
        EXPECT_NEAR(width, w.about, w.about / 8.0);
        EXPECT_NEAR(height, w.about, w.about / 8.0);
        EXPECT_EQ(px[(height / 2) * width + width / 2], 255) << "centre";
        EXPECT_TRUE(border_all(0)) << "the light does not fall to 0 at the rim";
        break;
    case TEXTURE:
        EXPECT_EQ(width, 64);
        EXPECT_EQ(height, 64);
        break;
    // Palettes are sent to check_palette instead; the case is here so that the switch names every
    // kind.
    case PALETTE: break;
    }
    // The checks after loading use EXPECT, which does not return early, so control gets here and
    // the image is released. The pixel pointer must not be used afterwards.
    imfree_image(image);
}

void check_palette(const std::string &path)
{
    ImagePalette *palette = imload_palette(path.c_str());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->first, 0);
    EXPECT_EQ(palette->count, 256);
    EXPECT_EQ(read_file(path).size(), size_t(6 + 3 * palette->count)) << "file length";
    imfree_palette(palette);
}

TEST(Data, EveryFileTheScenesLoadHasItsSize)
{
    // A missing file ends the whole test, because that ASSERT stands in the test body. The trace
    // adds the file name to failures reported from inside the helpers.
    for (const Wanted &w : wanted) {
        SCOPED_TRACE(w.name);
        std::string path = data_dir + "/" + w.name;
        ASSERT_TRUE(fs::exists(path));
        if (w.kind == PALETTE)
            check_palette(path);
        else
            check_picture(w, path);
    }
}

// The intro's blur averages indices, so the glow ramp must brighten with
// the index: black at 0, near white at 255.
TEST(Data, GlowRampBrightensWithTheIndex)
{
    ImagePalette *palette = imload_palette((data_dir + "/spiralpal.pal").c_str());
    ASSERT_NE(palette, nullptr);
    // The loop below reads 3 * 256 bytes, so a shorter palette has to stop the test here.
    ASSERT_EQ(palette->count, 256);
    const uint8_t *c = palette->colors;
    EXPECT_EQ(c[0] + c[1] + c[2], 0);
    for (ptrdiff_t i = 1; i < 256; i++) {
        // Weighted brightness in whole numbers. The weights add up to 1000, so white gives 255000,
        // which fits an int, and no rounding can hide a small drop. Equal neighbours are accepted.
        int before = 299 * c[3 * i - 3] + 587 * c[3 * i - 2] + 114 * c[3 * i - 1];
        int now = 299 * c[3 * i] + 587 * c[3 * i + 1] + 114 * c[3 * i + 2];
        EXPECT_GE(now, before) << "colour " << i;
    }
    for (int k = 0; k < 3; k++)
        EXPECT_GE(c[3 * 255 + k], 220);
    imfree_palette(palette);
}

} // namespace

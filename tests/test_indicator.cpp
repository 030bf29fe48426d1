// The indicator over the window's picture: it covers only its box, in the
// palette's lightest and darkest colours, and the picture comes back whole.
#include "display/indicator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Draws the indicator over a made-up picture for each case, checks every byte, then restores the
// picture and compares it with a copy made beforehand. Pixels are palette indices, so the drawing
// is judged by indices 200 and 17, which the test palette makes lightest and darkest. The returned
// area and the saved buffer belong together: both go back to restore_indicator, with the same
// pitch.
struct Case {
    const char *what;
    std::string text;
    int level, levels;
    int pitch;
};

// A picture of varied indices (none the lightest or darkest but by chance),
// and a palette whose lightest colour is 200 and darkest 17.
std::vector<uint8_t> picture(int pitch)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * 240);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>((i * 7919 + i / 320) % 256);
    return pixels;
}
std::vector<uint8_t> colours()
{
    std::vector<uint8_t> rgb(768);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            rgb[3 * i + c] = static_cast<uint8_t>(60 + (i * 37 + c * 11) % 120);
    // The loop above gives values from 60 to 179, so 250 and 2 leave no doubt which entries are
    // lightest and darkest.
    for (int c = 0; c < 3; c++) {
        rgb[3 * 200 + c] = 250;
        rgb[3 * 17 + c] = 2;
    }
    return rgb;
}

TEST(Indicator, CoversOnlyItsBoxInTwoColoursAndIsTakenAwayWhole)
{
    const std::string pause(1, sign_pause), speaker(1, sign_speaker);
    const Case cases[] = {
        {"a scene's name", "ROTOZOOM", 0, 0, 320},
        {"the pause sign", pause, 0, 0, 320},
        {"the volume and its bar", speaker + " VOLUME", 7, 10, 320},
        {"a bar alone", "", 3, 10, 320},
        {"small letters are spaces", "abc XYZ", 0, 0, 320},
        {"rows wider than the picture", "PSYCHADELIC", 0, 0, 352},
        {"text wider than the picture", std::string(80, 'W'), 10, 10, 320},
    };
    const std::vector<uint8_t> rgb = colours();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> pixels = picture(c.pitch);
        const std::vector<uint8_t> before = pixels;
        // Room for the whole 320 x 240 picture, so a box of any size within it fits.
        std::vector<uint8_t> saved(size_t{320} * 240);
        IndicatorArea area = draw_indicator(pixels.data(), c.pitch, rgb.data(), c.text.c_str(), c.level,
                                            c.levels, saved.data());
        ASSERT_GE(area.x, 0);
        ASSERT_GE(area.y, 0);
        ASSERT_LE(area.x + area.width, 320);
        ASSERT_LE(area.y + area.height, 240);
        int light = 0, changed_outside = 0;
        for (int y = 0; y < 240; y++) {
            // x runs over the whole pitch: with 352, columns 320 to 351 lie beyond the picture,
            // count as outside and must stay unchanged.
            for (int x = 0; x < c.pitch; x++) {
                size_t at = static_cast<size_t>(y) * c.pitch + x;
                bool inside =
                    x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
                if (!inside) {
                    changed_outside += pixels[at] != before[at];
                    continue;
                }
                ASSERT_TRUE(pixels[at] == 200 || pixels[at] == 17) << "at " << x << "," << y;
                light += pixels[at] == 200;
            }
        }
        EXPECT_EQ(changed_outside, 0);
        // Spaces and the small letters a, b and c draw nothing, so they do not count as text. The
        // bar alone has an empty text, but its 10 levels still make this true.
        bool shows_something = c.text.find_first_not_of(" abc") != std::string::npos || c.levels > 0;
        EXPECT_EQ(light > 0, shows_something);
        restore_indicator(pixels.data(), c.pitch, area, saved.data());
        EXPECT_EQ(pixels, before);
    }
}

} // namespace

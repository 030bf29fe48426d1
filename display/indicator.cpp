// The indicator over the window's picture: its face, its box and its bar,
// and the picture put back after the present.
#include "display/indicator.h"

#include <cstddef>
#include <cstring>

namespace {

// Lays a small box of text and an optional level bar over a palette-indexed picture, and later
// puts the covered pixels back. draw_indicator picks two colours from the current palette, copies
// the pixels under the box into the caller's buffer, then draws through fill, which clips to the
// box. The area it returns and that buffer are what restore_indicator needs, so the caller keeps
// both until the restore.
constexpr int picture_width = 320;
constexpr int glyph_width = 5;
constexpr int glyph_height = 7;
constexpr int advance = glyph_width + 1;
constexpr int margin = 6;  // from the picture's corner to the box
constexpr int padding = 3; // from the box's edge to the text
constexpr int cell_width = 4;

// Each glyph is seven rows of five pixels, the leftmost the highest bit.
struct Glyph {
    char code;
    // In 'T', 0x1F sets all five pixels of the top row and 0x04 only the middle one.
    uint8_t rows[glyph_height];
};
// clang-format off
constexpr Glyph face[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {sign_pause,   {0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B, 0x1B}},
    {sign_play,    {0x10, 0x18, 0x1C, 0x1E, 0x1C, 0x18, 0x10}},
    {sign_speaker, {0x02, 0x06, 0x1E, 0x1E, 0x1E, 0x06, 0x02}},
};
// clang-format on

const uint8_t *glyph_rows(char code)
{
    // The match is exact, so a lowercase letter finds nothing and gives null, which draw_indicator
    // turns into a blank.
    for (const Glyph &glyph : face)
        if (glyph.code == code)
            return glyph.rows;
    return nullptr;
}

// Luminance of colour i, in thousandths of the full step.
int luminance(const uint8_t *colours, int i)
{
    const uint8_t *c = colours + 3 * static_cast<ptrdiff_t>(i);
    // The weights add up to 1000, so white gives 255000, well within an int.
    return 299 * c[0] + 587 * c[1] + 114 * c[2];
}

// Sets the part of the rectangle that lies inside clip. The right and bottom ends are exclusive,
// and a rectangle wholly outside leaves the loops nothing to do.
void fill(uint8_t *pixels, int pitch, int x, int y, int width, int height, uint8_t index, IndicatorArea clip)
{
    int x0 = x < clip.x ? clip.x : x;
    int y0 = y < clip.y ? clip.y : y;
    int x1 = x + width > clip.x + clip.width ? clip.x + clip.width : x + width;
    int y1 = y + height > clip.y + clip.height ? clip.y + clip.height : y + height;
    for (int row = y0; row < y1; row++)
        for (int column = x0; column < x1; column++)
            pixels[static_cast<ptrdiff_t>(row) * pitch + column] = index;
}

} // namespace

IndicatorArea draw_indicator(uint8_t *pixels, int pitch, const uint8_t *colours, const char *text, int level,
                             int levels, uint8_t *saved)
{
    // Both searches start from colour 0 and the comparisons are strict, so among equal colours the
    // lowest index wins.
    uint8_t light = 0, dark = 0;
    for (int i = 1; i < 256; i++) {
        if (luminance(colours, i) > luminance(colours, light))
            light = static_cast<uint8_t>(i);
        if (luminance(colours, i) < luminance(colours, dark))
            dark = static_cast<uint8_t>(i);
    }
    int characters = static_cast<int>(strlen(text));
    // The last glyph needs no gap after it: five characters take 5 * 6 - 1 = 29 pixels. Empty text
    // is kept at 0 rather than -1.
    int text_width = characters > 0 ? characters * advance - 1 : 0;
    int bar_width = levels > 0 ? levels * (cell_width + 1) - 1 : 0;
    // Five characters and ten levels give 29 + 6 + 49 = 84, so the box is 90 pixels wide.
    int inner = text_width + (text_width > 0 && bar_width > 0 ? advance : 0) + bar_width;
    IndicatorArea area = {margin, margin, inner + 2 * padding, glyph_height + 2 * padding};
    // At most 308 pixels, which also keeps each saved row within its 320 bytes; what does not fit
    // is clipped by fill.
    if (area.width > picture_width - 2 * margin)
        area.width = picture_width - 2 * margin;
    // Must come before the first fill, or the box itself would be saved. Rows in saved are 320
    // bytes apart whatever the pitch, starting at its first byte.
    for (int row = 0; row < area.height; row++)
        memcpy(saved + static_cast<ptrdiff_t>(row) * picture_width,
               pixels + static_cast<ptrdiff_t>(area.y + row) * pitch + area.x,
               static_cast<size_t>(area.width));
    fill(pixels, pitch, area.x, area.y, area.width, area.height, dark, area);

    int x = area.x + padding;
    int y = area.y + padding;
    for (int c = 0; c < characters; c++, x += advance) {
        const uint8_t *rows = glyph_rows(text[c]);
        // The loop still advances x, so an unknown character leaves a blank of full width.
        if (!rows)
            continue;
        for (int row = 0; row < glyph_height; row++)
            for (int column = 0; column < glyph_width; column++)
                if (rows[row] & (0x10 >> column))
                    fill(pixels, pitch, x + column, y + row, 1, 1, light, area);
    }
    // x already stands one pixel past the text's end, hence the - 1: after five characters it goes
    // from 39 to 44, which is 9 + 29 + 6.
    if (text_width > 0)
        x += advance - 1; // a glyph's space between the text and the bar
    for (int cell = 0; cell < levels; cell++, x += cell_width + 1) {
        // A lit cell is full height; an unlit one a line at the foot.
        int height = cell < level ? glyph_height : 1;
        // A lit cell starts at y, an unlit one at y + 6, so both end on the glyphs' bottom row.
        fill(pixels, pitch, x, y + glyph_height - height, cell_width, height, light, area);
    }
    return area;
}

void restore_indicator(uint8_t *pixels, int pitch, IndicatorArea area, const uint8_t *saved)
{
    // Takes the same pixels and pitch as the draw, and reads saved with the same 320-byte rows.
    for (int row = 0; row < area.height; row++)
        memcpy(pixels + static_cast<ptrdiff_t>(area.y + row) * pitch + area.x,
               saved + static_cast<ptrdiff_t>(row) * picture_width, static_cast<size_t>(area.width));
}

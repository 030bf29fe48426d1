// Lettering for the generated pictures: DejaVu Sans Bold through FreeType,
// anti-aliased, laid out with kerning into a tight coverage mask.
#include "tools/mkdata/gen.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// Turns a string into one tight 8-bit coverage mask and the row of its baseline. The font opens on
// the first render_text call and stays in these statics until text_done releases it. Each glyph is
// first rendered to its own bitmap at a pen position; the boxes are then measured and merged into
// the mask.
static const char *font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
static FT_Library library;
static FT_Face face;

static void open_font()
{
    if (face)
        return;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, font_path, 0, &face)) {
        fprintf(stderr, "mkdata: cannot open the font %s (package fonts-dejavu-core)\n", font_path);
        exit(1); // NOLINT(concurrency-mt-unsafe) mkdata has one thread
    }
}

void text_done()
{
    // The face goes before the library, because FT_Done_FreeType destroys the faces it still
    // holds.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    // Cleared handles let a later render_text open the font again.
    face = nullptr;
    library = nullptr;
}

namespace {
struct Placed {
    Gray bitmap;
    int x, y; // top-left, relative to the pen origin on the baseline
};
} // namespace

Text render_text(const std::string &text, int pixel_size, int tracking)
{
    open_font();
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size));
    std::vector<Placed> glyphs;
    long pen = 0; // 26.6 fixed point
    FT_UInt previous = 0;
    for (unsigned char ch : text) {
        FT_UInt index = FT_Get_Char_Index(face, ch);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector delta;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta);
            pen += delta.x;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT) ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) {
            fprintf(stderr, "mkdata: cannot render '%c'\n", ch);
            exit(1); // NOLINT(concurrency-mt-unsafe) mkdata has one thread
        }
        FT_GlyphSlot g = face->glyph;
        Placed p;
        p.bitmap = Gray(int(g->bitmap.width), int(g->bitmap.rows));
        for (int y = 0; y < p.bitmap.h; y++)
            for (int x = 0; x < p.bitmap.w; x++)
                p.bitmap.at(x, y) = g->bitmap.buffer[y * g->bitmap.pitch + x];
        // Adding 32 rounds the pen to the nearest pixel: 100 becomes 132 >> 6 = 2.
        p.x = int((pen + 32) >> 6) + g->bitmap_left;
        // bitmap_top counts upward from the baseline while rows count downward.
        p.y = -g->bitmap_top;
        glyphs.push_back(p);
        // Tracking is in whole pixels, hence the factor 64.
        pen += g->advance.x + long(tracking) * 64;
        previous = index;
    }
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const Placed &p : glyphs) {
        if (!p.bitmap.w || !p.bitmap.h)
            continue;
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.bitmap.w);
        y1 = std::max(y1, p.y + p.bitmap.h);
    }
    Text t;
    // With no inked glyph the limits are still INT_MAX and INT_MIN, whose difference would
    // overflow.
    if (x0 > x1)
        return t;
    t.mask = Gray(x1 - x0, y1 - y0);
    t.baseline = -y0;
    for (const Placed &p : glyphs)
        for (int y = 0; y < p.bitmap.h; y++)
            for (int x = 0; x < p.bitmap.w; x++) {
                uint8_t &d = t.mask.at(p.x - x0 + x, p.y - y0 + y);
                // The maximum keeps ink where glyph boxes overlap.
                d = std::max(d, p.bitmap.at(x, y));
            }
    return t;
}

// The intro's three title cards, the glow ramp they are shown in, and the
// accent palette whose colours are replaced before they are ever seen.
#include "tools/mkdata/gen.h"

// Lettering as palette indices: bright in the middle of the strokes, a
// little darker toward the bottom, with the anti-aliased rim in between.
// Coverage too faint to read stays 0 (transparent), so the glow shows.
static Gray title(const std::string &text, int size, int tracking, int max_width)
{
    Text t = render_text(text, size, tracking);
    while (t.mask.w > max_width && size > 8) {
        size -= 2;
        t = render_text(text, size, tracking);
    }
    const int margin = 4;
    Gray out(t.mask.w + 2 * margin, t.mask.h + 2 * margin);
    for (int y = 0; y < t.mask.h; y++) {
        int fill = 255 - 30 * y / (t.mask.h > 1 ? t.mask.h - 1 : 1);
        for (int x = 0; x < t.mask.w; x++) {
            int c = t.mask.at(x, y);
            if (c < 24)
                continue;
            out.at(x + margin, y + margin) = uint8_t(150 + (fill - 150) * c / 255);
        }
    }
    return out;
}

bool make_titles()
{
    // Black, through indigo, violet, magenta, orange and gold to near white:
    // brightness rises with the index, since the blur averages indices.
    std::vector<uint8_t> spiral = ramp_palette({{0, 0, 0, 0},
                                                {40, 12, 0, 52},
                                                {90, 72, 4, 122},
                                                {140, 172, 22, 118},
                                                {190, 242, 102, 42},
                                                {230, 255, 212, 112},
                                                {255, 255, 250, 236}});
    // Any 256 colours will do: a hue circle.
    std::vector<uint8_t> accent(768);
    for (int i = 0; i < 256; i++) {
        int seg = i * 6 / 256, f = i * 6 % 256;
        int up = f, down = 255 - f;
        int rgb[6][3] = {{255, up, 0},   {down, 255, 0}, {0, 255, up},
                         {0, down, 255}, {up, 0, 255},   {255, 0, down}};
        for (int c = 0; c < 3; c++)
            accent[3 * i + c] = uint8_t(rgb[seg][c]);
    }
    return save_image("qev.img", title("qev", 128, 2, 300)) &&
           save_image("presents.img", title("presents", 54, 3, 300)) &&
           save_image("vorn.img", title("VORN", 104, 10, 304)) && save_palette("spiralpal.pal", spiral) &&
           save_palette("newpal.pal", accent);
}

// Draws the program's 64 x 64 desktop icon: the glowing spiral of the
// psychadelic scene, made with the scene's own effects and palette, on a
// round dark disc, written as a PNG file.
#include "effects/blur.h"
#include "effects/spiral.h"
#include "image/imgfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int icon_size = 64;
constexpr int box = 3; // each icon pixel stands for 3 x 3 frame pixels

uint32_t crc_table[256];

void make_crc_table()
{
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crc_table[n] = c;
    }
}

uint32_t crc32(const uint8_t *bytes, size_t size)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; i++)
        c = crc_table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_u32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put_chunk(std::vector<uint8_t> &png, const char *type, const std::vector<uint8_t> &data)
{
    put_u32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put_u32(png, crc32(body.data(), body.size()));
}

// A PNG of RGBA rows, its image data a zlib stream of stored (uncompressed)
// deflate blocks.
std::vector<uint8_t> png_rgba(const std::vector<uint8_t> &rgba, int width, int height)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0); // no filter
        raw.insert(raw.end(), rgba.begin() + ptrdiff_t{y} * width * 4,
                   rgba.begin() + ptrdiff_t{y + 1} * width * 4);
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        size_t n = std::min<size_t>(raw.size() - at, 65535);
        z.push_back(at + n == raw.size() ? 1 : 0); // last block
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                 raw.begin() + static_cast<ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_u32(header, static_cast<uint32_t>(width));
    put_u32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter choice, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

// One still of the psychadelic scene: its spiral as it stands after 600
// frames (about ten seconds), plotted and blurred over itself until its arms
// glow.
std::vector<uint8_t> spiral_frame()
{
    // 240 rows between zero guard rows, with a spare byte at each end.
    std::vector<uint8_t> a(77442, 0), b(77442, 0);
    uint8_t *work = a.data() + 1 + 320, *display = b.data() + 1 + 320;
    const int frames = 600;
    const double radius = 0.01 + 0.0005 * frames, angle_step = 0.0008 * frames;
    for (int pass = 0; pass < 32; pass++) {
        spiral(work, 360, 0.0, angle_step, radius, radius, 320, 240, 160, 120);
        blur_opt(work, display);
        std::swap(work, display);
    }
    return std::vector<uint8_t>(work, work + 76800);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: mkicon <data-dir> <output.png>\n");
        return 2;
    }
    std::string palette_path = std::string(argv[1]) + "/spiralpal.pal";
    ImagePalette *palette = imload_palette(palette_path.c_str());
    if (!palette || palette->first != 0 || palette->count != 256) {
        fprintf(stderr, "mkicon: %s is not a palette of 256 colours\n", palette_path.c_str());
        return 1;
    }
    make_crc_table();
    std::vector<uint8_t> frame = spiral_frame();

    const int left = 160 - icon_size * box / 2, top = 120 - icon_size * box / 2;
    const double centre = icon_size / 2.0, disc = icon_size / 2.0 - 1.0;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < icon_size; y++) {
        for (int x = 0; x < icon_size; x++) {
            // The brightest of the box, so that thin arms keep their glow.
            uint8_t index = 0;
            for (int dy = 0; dy < box; dy++)
                for (int dx = 0; dx < box; dx++)
                    index = std::max(index, frame[(top + y * box + dy) * 320 + left + x * box + dx]);
            // A dark blue disc under the glow, its edge smoothed over a pixel.
            const int ground[3] = {8, 6, 24};
            for (int c = 0; c < 3; c++)
                rgba.push_back(
                    static_cast<uint8_t>(std::max<int>(palette->colors[index * 3 + c], ground[c])));
            double r = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            double alpha = std::clamp(disc - r + 0.5, 0.0, 1.0);
            rgba.push_back(static_cast<uint8_t>(std::lround(alpha * 255)));
        }
    }
    imfree_palette(palette);

    std::vector<uint8_t> png = png_rgba(rgba, icon_size, icon_size);
    FILE *f = fopen(argv[2], "wb");
    bool written = f && fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && fclose(f) != 0)
        written = false;
    if (!written) {
        fprintf(stderr, "mkicon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

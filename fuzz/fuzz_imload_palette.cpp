// Fuzzes the .pal reader: an input with the magic loads and one without is
// refused, without a memory fault; a loaded palette's block holds count x 3
// bytes, and writing the record back gives the file's bytes (missing ones
// as 0).
#include "fuzz/memfile.h"
#include "image/imgfile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemFile in("palette-in"), out("palette-out");
    in.set(data, size);
    std::vector<uint8_t> head = padded_prefix(data, size, 6);
    bool magic = size >= 3 && memcmp(data, "PAL", 3) == 0;

    ImagePalette *palette = imload_palette(in.path.c_str());
    if (!palette) {
        if (magic)
            abort(); // every palette fits: at most 65535 colours
        return 0;
    }
    if (!magic || palette->first != head[3] || palette->count != (head[4] | head[5] << 8))
        abort();
    size_t bytes = size_t(palette->count) * 3;
    touch(palette->colors, bytes);
    if (bytes <= round_trip_limit) {
        out.set(nullptr, 0);
        if (imsave_palette(palette, out.path.c_str()) != 1 ||
            out.contents() != padded_prefix(data, size, 6 + bytes))
            abort();
    }
    imfree_palette(palette);
    return 0;
}

// Fuzzes the .img reader: an input with the magic loads (unless its block is
// too large to allocate) and one without is refused, without a memory fault;
// a loaded picture's block holds width x height bytes, and writing the record
// back gives the file's bytes (missing ones as 0).
#include "fuzz/memfile.h"
#include "image/imgfile.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemFile in("image-in"), out("image-out");
    in.set(data, size);
    std::vector<uint8_t> head = padded_prefix(data, size, 9);
    bool magic = size >= 5 && memcmp(data, "IMAGE", 5) == 0;
    size_t claimed = size_t(head[5] | head[6] << 8) * size_t(head[7] | head[8] << 8);

    Image *image = imload_image(in.path.c_str());
    if (!image) {
        if (magic && claimed <= (size_t(32) << 20))
            abort(); // a picture that fits was refused
        return 0;
    }
    if (!magic)
        abort();
    size_t pixels = size_t(image->width) * image->height;
    if (pixels != claimed)
        abort();
    touch(image->pixels, pixels);
    if (pixels <= round_trip_limit) {
        out.set(nullptr, 0);
        if (imsave_image(image, out.path.c_str()) != 1 ||
            out.contents() != padded_prefix(data, size, 9 + pixels))
            abort();
    }
    imfree_image(image);
    return 0;
}

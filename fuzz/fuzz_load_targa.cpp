// Fuzzes the Targa reader: any input loads (unless a block is too large to
// allocate) without a memory fault; the three blocks hold the sizes the
// header gives, saving the record gives back the file's bytes up to the end
// of the pixel block (missing ones as 0), and a sprite made from it shares
// the pixel block.
#include "fuzz/memfile.h"
#include "image/sprite.h"
#include "image/targa.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static MemFile in("targa-in"), out("targa-out");
    in.set(data, size);
    std::vector<uint8_t> h = padded_prefix(data, size, 18);
    auto u16 = [&](int at) { return size_t(h[at] | h[at + 1] << 8); };
    size_t ident = h[0];
    size_t colormap = u16(5) * ((h[7] + 7u) / 8);
    size_t pixels = u16(12) * u16(14) * ((h[16] + 7u) / 8);

    Targa *targa = load_targa(in.path.c_str());
    if (!targa) {
        if (pixels <= (size_t(32) << 20))
            abort(); // every block fits, yet the file was refused
        return 0;
    }
    touch(targa->ident, ident);
    touch(targa->colormap, colormap);
    touch(targa->data, pixels);
    size_t total = 18 + ident + colormap + pixels;
    if (total <= round_trip_limit) {
        out.set(nullptr, 0);
        if (save_targa(targa, out.path.c_str()) != 1 || out.contents() != padded_prefix(data, size, total))
            abort();
    }
    Sprite *sprite = sprite_from_targa(targa);
    if (!sprite || sprite->pixels != targa->data || sprite->width != targa->width ||
        sprite->height != targa->height || sprite->key != 0)
        abort();
    free(sprite); // the block stays with the record
    unload_targa(targa);
    return 0;
}

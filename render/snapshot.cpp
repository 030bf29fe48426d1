// A frame saved as a binary PPM picture (P6, 320 x 240, 8 bits a channel),
// written beside its name and moved there once whole.
#include "render/snapshot.h"

#include "render/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

bool save_picture(const std::string &path, const uint8_t *pixels, const uint8_t *colours, std::string &error)
{
    OutputFile out;
    if (!output_begin(out, path, error))
        return false;
    FILE *f = fopen(out.path.c_str(), "wbe");
    if (!f) {
        error = "cannot write " + path + ": " + std::generic_category().message(errno);
        output_discard(out);
        return false;
    }
    static uint8_t rgb[76800 * 3];
    for (int i = 0; i < 76800; i++)
        memcpy(rgb + 3 * static_cast<size_t>(i), colours + 3 * static_cast<size_t>(pixels[i]), 3);
    bool ok = fprintf(f, "P6\n320 240\n255\n") > 0 && fwrite(rgb, 1, sizeof rgb, f) == sizeof rgb;
    int saved = errno;
    if (fclose(f) != 0) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "cannot write " + path + ": " + std::generic_category().message(saved);
        output_discard(out);
        return false;
    }
    return output_keep(out, error);
}

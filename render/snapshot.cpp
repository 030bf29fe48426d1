// A frame saved as a binary PPM picture (P6, 320 x 240, 8 bits a channel).
#include "render/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void save_picture(const std::string &path, const uint8_t *pixels, const uint8_t *colours)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "Cannot write %s: %s\n", path.c_str(), strerror(errno));
        return;
    }
    fprintf(f, "P6\n320 240\n255\n");
    for (int i = 0; i < 76800; i++)
        fwrite(colours + 3 * pixels[i], 1, 3, f);
    fclose(f);
}

// Palettes and the screen's colour map through SDL 1.2; every fade of the
// show is made with fade_pal on the colours and set_palette.
#include "display/palette.h"

#include "display/gfx.h"
#include "image/imgfile.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

namespace {
// The colour entries handed to SDL; kept for the whole program so that
// setting a palette allocates nothing.
SDL_Color screen_colors[256];
} // namespace

Palette *new_palette_struct()
{
    Palette *palette = static_cast<Palette *>(calloc(1, sizeof(Palette)));
    if (!palette)
        printf("Error allocating %zu bytes for palette structure.\n", sizeof(Palette));
    return palette;
}

void unload_palette(Palette *palette)
{
    if (!palette) {
        printf("Cannot unload NULL palette\n");
        return;
    }
    free(palette->colors);
    free(palette);
}

Palette *load_palette(const char *path)
{
    ImagePalette *file = imload_palette(path);
    if (!file)
        return nullptr;
    Palette *palette = new_palette_struct();
    if (!palette) {
        imfree_palette(file);
        return nullptr;
    }
    palette->colors = file->colors;
    file->colors = nullptr;
    palette->first = file->first;
    palette->count = file->count;
    palette->type = 0;
    imfree_palette(file);
    return palette;
}

Palette *get_palette()
{
    Palette *palette = new_palette_struct();
    if (!palette)
        return nullptr;
    palette->colors = static_cast<uint8_t *>(calloc(768, 1));
    if (!palette->colors) {
        printf("Error allocating %i bytes for palette data\n", 768);
        free(palette);
        return nullptr;
    }
    palette->first = 0;
    palette->count = 256;
    palette->type = 0;
    const SDL_Color *screen = SDLscreen->format->palette->colors;
    for (int i = 0; i < 256; i++) {
        palette->colors[3 * i] = screen[i].r;
        palette->colors[3 * i + 1] = screen[i].g;
        palette->colors[3 * i + 2] = screen[i].b;
    }
    return palette;
}

void set_palette(const Palette *palette)
{
    if (palette->type >= 1 && palette->type <= 3)
        return;
    if (palette->type >= 4) {
        printf("Unknown palette type\n");
        return;
    }
    // The screen's colour map has 256 entries; a longer palette sets only those.
    int count = palette->count < 256 ? palette->count : 256;
    for (int i = 0; i < count; i++) {
        screen_colors[i].r = palette->colors[3 * i];
        screen_colors[i].g = palette->colors[3 * i + 1];
        screen_colors[i].b = palette->colors[3 * i + 2];
        screen_colors[i].unused = 0;
    }
    if (count > 0)
        SDL_SetColors(SDLscreen, screen_colors, 0, count);
}

int fade_pal(uint8_t *current, const uint8_t *target, int count, int step)
{
    if (count <= 0)
        return 0;
    int changed = 0;
    // 64-bit sums so that no step, however large, overflows.
    const int64_t s = step;
    const size_t bytes = size_t(count) * 3;
    for (size_t i = 0; i < bytes; i++) {
        int64_t c = current[i];
        int64_t t = target[i];
        if (c == t)
            continue;
        if (c < t)
            current[i] = uint8_t(c + s < t ? c + s : t);
        else
            current[i] = uint8_t(c - s > t ? c - s : t);
        changed = 1;
    }
    return changed;
}

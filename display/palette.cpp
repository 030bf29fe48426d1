// Palettes and the screen's colour map through SDL 1.2; every fade of the
// show is made with fade_pal on the colours and set_palette.
#include "display/palette.h"

#include "display/screen.h"
#include "display/window.h"
#include "image/imgfile.h"

#include <SDL.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

SDL_Color screen_colors[256];
int screen_colors_pending = 0;

const SDL_Palette &screen_palette()
{
    static const SDL_Palette none{};
    const SDL_Palette *own = SDLscreen->format->palette;
    return own ? *own : none;
}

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
    // Colours set since the last present are the screen's as far as the show
    // is concerned; those not known stay black.
    const SDL_Palette &shown = screen_palette();
    const SDL_Color *screen = screen_colors_pending ? screen_colors : shown.colors;
    int known = screen_colors_pending ? 256 : std::min(shown.ncolors, 256);
    for (ptrdiff_t i = 0; i < known; i++) {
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
    if (!screen_colors_pending) {
        // Start from what the screen shows, so that the entries past count
        // stay as they are.
        const SDL_Palette &shown = screen_palette();
        for (int i = 0; i < 256 && i < shown.ncolors; i++)
            screen_colors[i] = shown.colors[i];
    }
    for (ptrdiff_t i = 0; i < count; i++) {
        screen_colors[i].r = palette->colors[3 * i];
        screen_colors[i].g = palette->colors[3 * i + 1];
        screen_colors[i].b = palette->colors[3 * i + 2];
        screen_colors[i].unused = 0;
    }
    // The colours are shown with the next present: with the next frame when
    // one is drawn, so that a fade costs no display refresh of its own.
    if (count > screen_colors_pending)
        screen_colors_pending = count;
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

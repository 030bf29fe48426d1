// Water ripples: allocation, the simulation step, drops and conversion to bytes.
#include "effects/water.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One page with its two guard rows, or null when the size is not
// representable or the allocation fails.
static int16_t *allocate_page(int width, int height)
{
    if (width < 0 || height < 0)
        return nullptr;
    size_t rows = static_cast<size_t>(height) + 2;
    size_t count = static_cast<size_t>(width);
    if (rows != 0 && count > SIZE_MAX / sizeof(int16_t) / rows)
        return nullptr;
    return static_cast<int16_t *>(calloc(count * rows, sizeof(int16_t)));
}

Water *new_water(int width, int height)
{
    Water *water = static_cast<Water *>(calloc(1, sizeof(Water)));
    if (!water) {
        printf("Error allocating memory for water struct.\n");
        return nullptr;
    }
    int16_t *block0 = allocate_page(width, height);
    if (!block0) {
        printf("Error allocating memory for water page 0.\n");
        free(water);
        return nullptr;
    }
    int16_t *block1 = allocate_page(width, height);
    if (!block1) {
        printf("Error allocating memory for water page 1.\n");
        free(block0);
        free(water);
        return nullptr;
    }
    water->page0 = block0 + width;
    water->page1 = block1 + width;
    water->width = width;
    water->height = height;
    water->current = 0;
    return water;
}

int16_t *water_page(Water *water)
{
    if (water->current == 0)
        return water->page0;
    if (water->current == 1)
        return water->page1;
    printf("Sumfin went goofy with da water.\n");
    return nullptr;
}

// Picks the page to write (the current one) and the page to read, and
// switches current. False after a message when current is not 0 or 1.
static bool turn_pages(Water *water, int16_t **w, const int16_t **r)
{
    if (water->current == 0) {
        *w = water->page0;
        *r = water->page1;
        water->current = 1;
    } else if (water->current == 1) {
        *w = water->page1;
        *r = water->page0;
        water->current = 0;
    } else {
        printf("Sumfin went goofy with da water.\n");
        return false;
    }
    return true;
}

static inline int16_t step_value(const int16_t *r, int16_t old, ptrdiff_t i, ptrdiff_t width,
                                 int damping)
{
    int32_t f = (r[i - 1] + r[i + 1] + r[i - width] + r[i + width] - 2 * old) >> 1;
    return static_cast<int16_t>(f - (f >> damping));
}

int move_water_plain(Water *water, int damping)
{
    if (!water) {
        printf("Water must be created before it can be moved.\n");
        return 0;
    }
    int16_t *w;
    const int16_t *r;
    if (!turn_pages(water, &w, &r))
        return 0;
    const ptrdiff_t width = water->width;
    for (ptrdiff_t row = 0; row < water->height; row++) {
        for (ptrdiff_t col = 0; col < width; col++) {
            ptrdiff_t i = row * width + col;
            w[i] = step_value(r, w[i], i, width, damping);
        }
    }
    return 1;
}

void draw_water_plain(Water *water, uint8_t *destination)
{
    const int16_t *page = water_page(water);
    const ptrdiff_t n = static_cast<ptrdiff_t>(water->width) * water->height;
    for (ptrdiff_t i = 0; i < n; i++) {
        int v = page[i];
        destination[i] = static_cast<uint8_t>(v < 0 ? -v : v);
    }
}

int move_water(Water *water, int damping)
{
    return move_water_plain(water, damping);
}

void draw_water(Water *water, uint8_t *destination)
{
    draw_water_plain(water, destination);
}

int del_water(Water *water)
{
    if (!water) {
        printf("Water must be created before it can be deleted.\n");
        return 0;
    }
    free(water->page0 - water->width);
    free(water->page1 - water->width);
    free(water);
    return 1;
}

void splash_water(Water *water, int x, int y)
{
    int16_t *page = water_page(water);
    if (!page)
        return;
    if (x < 3 || x > water->width - 3 || y < 3 || y > water->height - 3)
        return;
    const ptrdiff_t width = water->width;
    for (ptrdiff_t row = y; row < y + 3; row++)
        for (ptrdiff_t col = x; col < x + 3; col++)
            page[row * width + col] = 256;
}

// Water ripples: allocation, the simulation step, drops and conversion to bytes.
#include "effects/water.h"

#include "effects/simd.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#if VORN_X86_VECTORS
#include <immintrin.h>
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

static inline int16_t step_value(const int16_t *r, int16_t old, ptrdiff_t i, ptrdiff_t width, int damping)
{
    int32_t f = (r[i - 1] + r[i + 1] + r[i - width] + r[i + width] - 2 * old) >> 1;
    return static_cast<int16_t>(f - (f >> damping));
}

static void step_plain(int16_t *w, const int16_t *r, ptrdiff_t width, ptrdiff_t height, int damping)
{
    for (ptrdiff_t row = 0; row < height; row++) {
        for (ptrdiff_t col = 0; col < width; col++) {
            ptrdiff_t i = row * width + col;
            w[i] = step_value(r, w[i], i, width, damping);
        }
    }
}

#if VORN_X86_VECTORS
// Eight heights widened to 32-bit lanes.
VORN_AVX2 static inline __m256i load(const int16_t *p)
{
    return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

// Sixteen heights as they are.
VORN_AVX2 static inline __m256i at(const int16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// Sixteen values per step in 32-bit lanes, for any heights; the rows need
// no edge handling, so the page is one run of width x height values.
VORN_AVX2 static void step_avx2_wide(int16_t *w, const int16_t *r, ptrdiff_t width, ptrdiff_t n, int damping)
{
    const __m128i count = _mm_cvtsi32_si128(damping);
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i half[2];
        for (int h = 0; h < 2; h++) {
            const ptrdiff_t k = i + 8 * ptrdiff_t{h};
            const __m256i old = load(w + k);
            const __m256i sum = _mm256_add_epi32(_mm256_add_epi32(load(r + k - 1), load(r + k + 1)),
                                                 _mm256_add_epi32(load(r + k - width), load(r + k + width)));
            const __m256i f = _mm256_srai_epi32(_mm256_sub_epi32(sum, _mm256_add_epi32(old, old)), 1);
            const __m256i g = _mm256_sub_epi32(f, _mm256_sra_epi32(f, count));
            // Keep the low 16 bits, sign-extended, so that the pack is exact.
            half[h] = _mm256_srai_epi32(_mm256_slli_epi32(g, 16), 16);
        }
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(half[0], half[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + i), packed);
    }
    for (; i < n; i++)
        w[i] = step_value(r, w[i], i, width, damping);
}

// Sixteen values per step in 16-bit lanes, exact when the heights it reads
// (the page written, and the page read with its guard rows) lie within
// -8192 ... 8191: the four neighbours then sum to -32768 ... 32764, half
// that sum less the old value, f, to -24575 ... 24574 (the same f as the
// 32-bit form, since (S - 2 x old) >> 1 = (S >> 1) - old), and f minus
// f >> damping lies between 0 and f, or f + 1 and 0, so it fits 16 bits (a
// shift of 16 or more fills with the sign, as f >> damping does for an f of
// that size).
VORN_AVX2 static void step_avx2_narrow(int16_t *w, const int16_t *r, ptrdiff_t width, ptrdiff_t n,
                                       int damping)
{
    const __m128i count = _mm_cvtsi32_si128(damping);
    ptrdiff_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(at(r + i - 1), at(r + i + 1)),
                                             _mm256_add_epi16(at(r + i - width), at(r + i + width)));
        const __m256i f = _mm256_sub_epi16(_mm256_srai_epi16(sum, 1), at(w + i));
        const __m256i g = _mm256_sub_epi16(f, _mm256_sra_epi16(f, count));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(w + i), g);
    }
    for (; i < n; i++)
        w[i] = step_value(r, w[i], i, width, damping);
}

// True when every one of the n heights lies within -8192 ... 8191, that
// is when v + 8192 (modulo 2^16) has neither of its top two bits set.
VORN_AVX2 static bool narrow(const int16_t *heights, ptrdiff_t n)
{
    const __m256i bias = _mm256_set1_epi16(8192);
    __m256i bits0 = _mm256_setzero_si256();
    __m256i bits1 = _mm256_setzero_si256();
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32) {
        bits0 = _mm256_or_si256(bits0, _mm256_add_epi16(at(heights + i), bias));
        bits1 = _mm256_or_si256(bits1, _mm256_add_epi16(at(heights + i + 16), bias));
    }
    if (i + 16 <= n) {
        bits0 = _mm256_or_si256(bits0, _mm256_add_epi16(at(heights + i), bias));
        i += 16;
    }
    if (!_mm256_testz_si256(_mm256_or_si256(bits0, bits1), _mm256_set1_epi16(static_cast<short>(0xC000))))
        return false;
    for (; i < n; i++)
        if (heights[i] < -8192 || heights[i] > 8191)
            return false;
    return true;
}

// Band by band, each band of rows in 16-bit lanes when everything it reads
// is narrow: its own old heights and the rows of the read page from the row
// above the band to the row below it (the guard rows at either end; the
// neighbours across the row ends lie in those rows too). A band is checked
// just before it is computed, so that both are read from the nearest cache
// the second time.
VORN_AVX2 static void step_avx2(int16_t *w, const int16_t *r, ptrdiff_t width, ptrdiff_t height, int damping)
{
    const ptrdiff_t band = 16;
    for (ptrdiff_t row = 0; row < height; row += band) {
        const ptrdiff_t rows = row + band <= height ? band : height - row;
        const ptrdiff_t start = row * width, n = rows * width;
        if (narrow(r + start - width, n + 2 * width) && narrow(w + start, n))
            step_avx2_narrow(w + start, r + start, width, n, damping);
        else
            step_avx2_wide(w + start, r + start, width, n, damping);
    }
}

VORN_AVX2 static void draw_avx2(const int16_t *page, uint8_t *destination, ptrdiff_t n)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    ptrdiff_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(page + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(page + i + 16));
        const __m256i packed = _mm256_packus_epi16(_mm256_and_si256(_mm256_abs_epi16(a), low),
                                                   _mm256_and_si256(_mm256_abs_epi16(b), low));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(destination + i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    for (; i < n; i++) {
        int v = page[i];
        destination[i] = static_cast<uint8_t>(v < 0 ? -v : v);
    }
}
#endif

// Shared by both forms of the step: the checks, the page turn, then the pass.
static int move(Water *water, int damping, bool vectors)
{
    if (!water) {
        printf("Water must be created before it can be moved.\n");
        return 0;
    }
    int16_t *w;
    const int16_t *r;
    if (!turn_pages(water, &w, &r))
        return 0;
#if VORN_X86_VECTORS
    if (vectors) {
        step_avx2(w, r, water->width, water->height, damping);
        return 1;
    }
#else
    (void)vectors;
#endif
    step_plain(w, r, water->width, water->height, damping);
    return 1;
}

int move_water_plain(Water *water, int damping)
{
    return move(water, damping, false);
}

void draw_water_plain(Water *water, uint8_t *destination)
{
    const int16_t *page = water_page(water);
    if (!page)
        return;
    const ptrdiff_t n = static_cast<ptrdiff_t>(water->width) * water->height;
    for (ptrdiff_t i = 0; i < n; i++) {
        int v = page[i];
        destination[i] = static_cast<uint8_t>(v < 0 ? -v : v);
    }
}

int move_water(Water *water, int damping)
{
    return move(water, damping, cpu_has_avx2());
}

void draw_water(Water *water, uint8_t *destination)
{
#if VORN_X86_VECTORS
    if (cpu_has_avx2()) {
        const int16_t *page = water_page(water);
        if (page)
            draw_avx2(page, destination, static_cast<ptrdiff_t>(water->width) * water->height);
        return;
    }
#endif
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

// Bump mapping with a light map, and the linear variant without one.
#include "effects/bumpmap.h"

#include "effects/simd.h"
#include "effects/tables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if VORN_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

// The part of the light map that lies over the frame: texel columns i0..i1-1
// and rows j0..j1-1; the light's centre is texel (hw, hh).
struct LightArea {
    int64_t i0, i1, j0, j1;
    int64_t left, top; // frame column and row of texel (0, 0)
    int hw, hh;
};

bool clip_light(int light_x, int light_y, int width, int height, const Sprite *light,
                LightArea *a)
{
    a->hw = static_cast<int>(light->width / 2);
    a->hh = static_cast<int>(light->height / 2);
    a->left = static_cast<int64_t>(light_x) - a->hw;
    a->top = static_cast<int64_t>(light_y) - a->hh;
    a->i0 = std::max<int64_t>(0, -a->left);
    a->i1 = std::min<int64_t>(light->width, static_cast<int64_t>(width) - a->left);
    a->j0 = std::max<int64_t>(0, -a->top);
    a->j1 = std::min<int64_t>(light->height, static_cast<int64_t>(height) - a->top);
    return a->i0 < a->i1 && a->j0 < a->j1;
}

inline int light_term(int difference, int k)
{
    int t = cos_lookup(difference < 0 ? -difference : difference) * k;
    return t < 0 ? 0 : t;
}

} // namespace

void bumpmap_plain(const uint8_t *relief, uint8_t *destination, int light_x, int light_y,
                   int width, int height, const Sprite *light)
{
    if (width > 0 && height > 0)
        memset(destination, 0, static_cast<size_t>(width) * height);
    LightArea a;
    if (!clip_light(light_x, light_y, width, height, light, &a))
        return;
    for (int64_t j = a.j0; j < a.j1; j++) {
        for (int64_t i = a.i0; i < a.i1; i++) {
            const int l = light->pixels[j * light->width + i];
            if (l == 0)
                continue;
            const ptrdiff_t p = (a.top + j) * width + (a.left + i);
            const int gx = relief[p + 1] - relief[p - 1];
            const int gy = relief[p + width] - relief[p - width];
            const int k = l >> 1;
            const int c = static_cast<int>(i) - a.hw;
            const int r = static_cast<int>(j) - a.hh;
            destination[p] = static_cast<uint8_t>((light_term(gx - c, k) + light_term(gy - r, k)) >> 8);
        }
    }
}

#if VORN_X86_VECTORS
// Eight values of a byte row, widened to 32-bit lanes.
VORN_AVX2 static inline __m256i widen(const uint8_t *p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
}

VORN_AVX2 static inline __m256i light_sum(__m256i gx, __m256i gy, const int *lit)
{
    const __m256i mask = _mm256_set1_epi32(255);
    const __m256i h = _mm256_i32gather_epi32(lit, _mm256_and_si256(_mm256_abs_epi32(gx), mask), 4);
    const __m256i v = _mm256_i32gather_epi32(lit, _mm256_and_si256(_mm256_abs_epi32(gy), mask), 4);
    return _mm256_add_epi32(h, v);
}

// Sixteen pixels of one row per step, the cosines fetched by gathers; c is
// the offset of the first pixel from the light's centre column, r that of
// the row. Returns how many pixels it did.
VORN_AVX2 static int64_t bump_row_avx2(const uint8_t *s, uint8_t *d, const uint8_t *l, ptrdiff_t w,
                                       int64_t n, int c, int r, const int *lit)
{
    const __m256i rv = _mm256_set1_epi32(r);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i out[2];
        for (int h = 0; h < 2; h++) {
            const int64_t k = i + 8 * h;
            const __m256i cv = _mm256_add_epi32(_mm256_set1_epi32(c + static_cast<int>(k)), lane);
            const __m256i gx = _mm256_sub_epi32(_mm256_sub_epi32(widen(s + k + 1), widen(s + k - 1)), cv);
            const __m256i gy = _mm256_sub_epi32(_mm256_sub_epi32(widen(s + k + w), widen(s + k - w)), rv);
            const __m256i weight = _mm256_srli_epi32(widen(l + k), 1);
            out[h] = _mm256_srli_epi32(_mm256_mullo_epi32(light_sum(gx, gy, lit), weight), 8);
        }
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(out[0], out[1]), 0xD8);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), bytes);
    }
    return i;
}
#endif

// The same pass without branches: max(0, cos x k) is max(0, cos) x k for
// the non-negative weight k, so the two terms share one product, and a
// texel of 0 or 1 gives k = 0 and so the 0 the destination already holds.
void bumpmap(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width,
             int height, const Sprite *light)
{
    if (width > 0 && height > 0)
        memset(destination, 0, static_cast<size_t>(width) * height);
    LightArea a;
    if (!clip_light(light_x, light_y, width, height, light, &a))
        return;
    alignas(32) int lit[256];
    for (int i = 0; i < 256; i++)
        lit[i] = std::max(0, cos_lookup(i));
    const bool vectors = cpu_has_avx2();
    const ptrdiff_t w = width;
    const int64_t n = a.i1 - a.i0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        const uint8_t *l = light->pixels + j * light->width + a.i0;
        const ptrdiff_t p = (a.top + j) * w + (a.left + a.i0);
        const uint8_t *s = relief + p;
        uint8_t *d = destination + p;
        const int r = static_cast<int>(j) - a.hh;
        int c = static_cast<int>(a.i0) - a.hw;
        int64_t i = 0;
#if VORN_X86_VECTORS
        if (vectors)
            i = bump_row_avx2(s, d, l, w, n, c, r, lit);
        c += static_cast<int>(i);
#else
        (void)vectors;
#endif
        for (; i < n; i++, c++) {
            const int gx = s[i + 1] - s[i - 1] - c;
            const int gy = s[i + w] - s[i - w] - r;
            const int sum = lit[(gx < 0 ? -gx : gx) & 255] + lit[(gy < 0 ? -gy : gy) & 255];
            d[i] = static_cast<uint8_t>((sum * (l[i] >> 1)) >> 8);
        }
    }
}

void bumpmap_linear(const uint8_t *relief, uint8_t *destination, int light_x, int light_y,
                    unsigned width, unsigned height)
{
    const ptrdiff_t w = width;
    for (int64_t y = 0; y < height; y++) {
        uint8_t *out = destination + y * w;
        const int64_t ry = y - light_y;
        if (ry < -159 || ry > 159) {
            memset(out, 0, width);
            continue;
        }
        const uint8_t *row = relief + y * w;
        for (int64_t x = 0; x < w; x++) {
            const int64_t rx = x - light_x;
            if (rx < -159 || rx > 159) {
                out[x] = 0;
                continue;
            }
            const int gx = row[x + 1] - row[x - 1];
            const int gy = row[x + w] - row[x - w];
            if (gx == 0 || gy == 0) {
                out[x] = 0;
                continue;
            }
            const int64_t dx = std::min<int64_t>(127, rx > gx ? rx - gx : gx - rx);
            const int64_t dy = std::min<int64_t>(127, ry > gy ? ry - gy : gy - ry);
            out[x] = static_cast<uint8_t>((127 - dx) + (127 - dy));
        }
    }
}

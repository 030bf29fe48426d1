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

bool clip_light(int light_x, int light_y, int width, int height, const Sprite *light, LightArea *a)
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

void bumpmap_plain(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width,
                   int height, const Sprite *light)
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

// max(0, cos) for every index |g| & 255 the pass looks up.
static void light_table(int *lit)
{
    for (int i = 0; i < 256; i++)
        lit[i] = std::max(0, cos_lookup(i));
}

// Clears the destination outside the rectangle of rows top + j0 .. top + j1
// - 1 and columns left + i0 .. left + i1 - 1, which the pass writes whole.
static void clear_outside(uint8_t *destination, int width, int height, const LightArea &a)
{
    const ptrdiff_t w = width;
    const ptrdiff_t y0 = a.top + a.j0, y1 = a.top + a.j1;
    const ptrdiff_t x0 = a.left + a.i0, x1 = a.left + a.i1;
    memset(destination, 0, static_cast<size_t>(y0 * w));
    for (ptrdiff_t y = y0; y < y1; y++) {
        memset(destination + y * w, 0, static_cast<size_t>(x0));
        memset(destination + y * w + x1, 0, static_cast<size_t>(w - x1));
    }
    memset(destination + y1 * w, 0, static_cast<size_t>((height - y1) * w));
}

// One pixel of a row: s and d at the pixel, l its texel, c and r its offset
// from the light's centre.
static inline uint8_t lit_pixel(const uint8_t *s, ptrdiff_t w, int l, int c, int r, const int *lit)
{
    const int gx = s[1] - s[-1] - c;
    const int gy = s[w] - s[-w] - r;
    const int sum = lit[(gx < 0 ? -gx : gx) & 255] + lit[(gy < 0 ? -gy : gy) & 255];
    return static_cast<uint8_t>((sum * (l >> 1)) >> 8);
}

#if VORN_X86_VECTORS
namespace {

// The cosine terms as a table of bytes that vpshufb can search. The terms
// of the tables built at start-up are even (the term at a equals the term at
// 256 - a) and 0 from a = 64 to 192, so the index a = |g| & 255 is folded to
// f = min(a, 256 - a) and only f = 0 ... 63 has a term. Those 64 bytes are
// split into four rows of sixteen; row k is stored as the exclusive or of
// rows k and k - 1, so that the exclusive or of the lookups of rows
// 0 ... f >> 4 with the indices f, f - 16, ... (those below zero find 0) is
// row f >> 4 at f & 15. An f of 64 or more is made negative first, and the
// indices are lowered with signed saturation, so it finds 0 in every row.
// Only the term at a = 0 may exceed a byte: its high byte is added apart.
struct ByteTable {
    alignas(16) uint8_t rows[4][16];
    uint8_t high; // the high byte of the term at a = 0
};

// False when the terms do not have that form.
bool byte_table(const int *lit, ByteTable *table)
{
    for (int a = 0; a < 256; a++) {
        const int f = std::min(a, 256 - a);
        if (lit[a] != lit[f] || (f >= 64 && lit[a] != 0) || lit[a] > (a == 0 ? 511 : 255))
            return false;
    }
    table->high = static_cast<uint8_t>(lit[0] >> 8);
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 16; i++)
            table->rows[k][i] = static_cast<uint8_t>(lit[16 * k + i] ^ (k ? lit[16 * k - 16 + i] : 0));
    return true;
}

} // namespace

// Folded indices f (see ByteTable) of thirty-two pixels from the slopes g
// in the 16-bit lanes of lo (pixels 0-7 and 16-23) and hi (8-15 and 24-31).
VORN_AVX2 static inline __m256i table_index(__m256i lo, __m256i hi)
{
    const __m256i low = _mm256_set1_epi16(0xFF);
    const __m256i a = _mm256_packus_epi16(_mm256_and_si256(_mm256_abs_epi16(lo), low),
                                          _mm256_and_si256(_mm256_abs_epi16(hi), low));
    return _mm256_min_epu8(a, _mm256_sub_epi8(_mm256_setzero_si256(), a));
}

// The low bytes of the terms at the thirty-two folded indices f, from the
// rows of the table in both 128-bit halves.
VORN_AVX2 static inline __m256i table_lookup(const __m256i *rows, __m256i f)
{
    const __m256i sixteen = _mm256_set1_epi8(16);
    __m256i t = _mm256_or_si256(f, _mm256_cmpgt_epi8(f, _mm256_set1_epi8(63)));
    __m256i r = _mm256_shuffle_epi8(rows[0], t);
    for (int k = 1; k < 4; k++) {
        t = _mm256_subs_epi8(t, sixteen);
        r = _mm256_xor_si256(r, _mm256_shuffle_epi8(rows[k], t));
    }
    return r;
}

VORN_AVX2 static inline __m256i at(const uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The table rows in both 128-bit halves and the constants of one row.
struct RowConstants {
    __m256i rows[4];
    __m256i high; // the table's high byte in every byte
    __m256i r;    // the row's offset from the light's centre row
};

// Thirty-two pixels of a row from i on; c is the offset of pixel i from the
// light's centre column. Pixels are kept in 16-bit lanes in the order the
// byte unpacks give, so that the final pack puts them back in place. A run
// of thirty-two texels of 0 or 1 lights nothing and is stored as zeros.
VORN_AVX2 static inline void bump_block(const uint8_t *s, uint8_t *d, const uint8_t *l, ptrdiff_t w,
                                        int64_t i, int c, const RowConstants &k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lv = at(l + i);
    if (_mm256_testz_si256(lv, _mm256_set1_epi8(static_cast<char>(0xFE)))) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), zero);
        return;
    }
    const __m256i c_lo =
        _mm256_add_epi16(_mm256_set1_epi16(static_cast<short>(c)),
                         _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23));
    const __m256i c_hi = _mm256_add_epi16(c_lo, _mm256_set1_epi16(8));
    const __m256i right = at(s + i + 1), left = at(s + i - 1);
    const __m256i below = at(s + i + w), above = at(s + i - w);
    const __m256i gx_lo = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_unpacklo_epi8(right, zero), _mm256_unpacklo_epi8(left, zero)), c_lo);
    const __m256i gx_hi = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_unpackhi_epi8(right, zero), _mm256_unpackhi_epi8(left, zero)), c_hi);
    const __m256i gy_lo = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_unpacklo_epi8(below, zero), _mm256_unpacklo_epi8(above, zero)), k.r);
    const __m256i gy_hi = _mm256_sub_epi16(
        _mm256_sub_epi16(_mm256_unpackhi_epi8(below, zero), _mm256_unpackhi_epi8(above, zero)), k.r);
    const __m256i tx = table_index(gx_lo, gx_hi);
    const __m256i ty = table_index(gy_lo, gy_hi);
    const __m256i hx = _mm256_and_si256(_mm256_cmpeq_epi8(tx, zero), k.high);
    const __m256i hy = _mm256_and_si256(_mm256_cmpeq_epi8(ty, zero), k.high);
    const __m256i vx = table_lookup(k.rows, tx);
    const __m256i vy = table_lookup(k.rows, ty);
    // The weight l >> 1 in the high byte of each lane: (sum x k) >> 8 is
    // the high half of sum x (k << 8).
    const __m256i weight = _mm256_and_si256(_mm256_srli_epi16(lv, 1), _mm256_set1_epi8(0x7F));
    const __m256i sum_lo = _mm256_add_epi16(_mm256_unpacklo_epi8(vx, hx), _mm256_unpacklo_epi8(vy, hy));
    const __m256i sum_hi = _mm256_add_epi16(_mm256_unpackhi_epi8(vx, hx), _mm256_unpackhi_epi8(vy, hy));
    const __m256i out_lo = _mm256_mulhi_epu16(sum_lo, _mm256_unpacklo_epi8(zero, weight));
    const __m256i out_hi = _mm256_mulhi_epu16(sum_hi, _mm256_unpackhi_epi8(zero, weight));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), _mm256_packus_epi16(out_lo, out_hi));
}

// A row of n pixels, thirty-two at a time; c is the offset of the first
// pixel from the light's centre column, r that of the row. The last
// thirty-two pixels are done again from n - 32 when n is not a multiple of
// 32 (the relief and the light are only read, so they come out the same).
// Returns how many pixels it did: all of them when n is 32 or more.
VORN_AVX2 static int64_t bump_row_avx2(const uint8_t *s, uint8_t *d, const uint8_t *l, ptrdiff_t w, int64_t n,
                                       int c, int r, const ByteTable &table)
{
    RowConstants k;
    for (int j = 0; j < 4; j++)
        k.rows[j] =
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(table.rows[j])));
    k.high = _mm256_set1_epi8(static_cast<char>(table.high));
    k.r = _mm256_set1_epi16(static_cast<short>(r));
    int64_t i = 0;
    for (; i + 32 <= n; i += 32)
        bump_block(s, d, l, w, i, c + static_cast<int>(i), k);
    if (i < n && n >= 32) {
        bump_block(s, d, l, w, n - 32, c + static_cast<int>(n - 32), k);
        i = n;
    }
    return i;
}
#endif

// The same pass without branches: max(0, cos x k) is max(0, cos) x k for
// the non-negative weight k, so the two terms share one product, and a
// texel of 0 or 1 gives k = 0 and so 0. The pass writes every pixel under
// the light; only the rest of the destination is cleared.
void bumpmap(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, int width, int height,
             const Sprite *light)
{
    LightArea a;
    if (!clip_light(light_x, light_y, width, height, light, &a)) {
        if (width > 0 && height > 0)
            memset(destination, 0, static_cast<size_t>(width) * height);
        return;
    }
    clear_outside(destination, width, height, a);
    alignas(32) int lit[256];
    light_table(lit);
#if VORN_X86_VECTORS
    ByteTable table;
    const bool vectors = cpu_has_avx2() && byte_table(lit, &table);
#endif
    const ptrdiff_t w = width;
    const int64_t n = a.i1 - a.i0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        const uint8_t *l = light->pixels + j * light->width + a.i0;
        const ptrdiff_t p = (a.top + j) * w + (a.left + a.i0);
        const uint8_t *s = relief + p;
        uint8_t *d = destination + p;
        const int r = static_cast<int>(j) - a.hh;
        const int c = static_cast<int>(a.i0) - a.hw;
        int64_t i = 0;
#if VORN_X86_VECTORS
        if (vectors)
            i = bump_row_avx2(s, d, l, w, n, c, r, table);
#endif
        for (; i < n; i++)
            d[i] = lit_pixel(s + i, w, l[i], c + static_cast<int>(i), r, lit);
    }
}

void bumpmap_linear(const uint8_t *relief, uint8_t *destination, int light_x, int light_y, unsigned width,
                    unsigned height)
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

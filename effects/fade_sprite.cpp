// Sprite fades: one step per call, the progress kept in the canvas pixels.
#include "effects/fade_sprite.h"

#include "effects/simd.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#if VORN_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

// Rows j0..j1-1 and columns i0..i1-1 of the picture or mask that lie over
// the canvas (and over the background, when there is one).
struct Area {
    int64_t i0, i1, j0, j1;
};

bool clip_area(const Sprite &canvas, const Sprite &over, const Sprite *background, int x, int y, Area *a)
{
    int64_t cols = canvas.width;
    int64_t rows = canvas.height;
    if (background) {
        cols = std::min<int64_t>(cols, background->width);
        rows = std::min<int64_t>(rows, background->height);
    }
    a->i0 = std::max<int64_t>(0, -static_cast<int64_t>(x));
    a->j0 = std::max<int64_t>(0, -static_cast<int64_t>(y));
    a->i1 = std::min<int64_t>(over.width, cols - x);
    a->j1 = std::min<int64_t>(over.height, rows - y);
    return a->i0 < a->i1 && a->j0 < a->j1;
}

bool known_type(unsigned type)
{
    if (type >= 1 && type <= 3)
        return true;
    printf("Unknown fade type\n");
    return false;
}

// Floor of half the difference between the canvas's size and the sprite's.
int centre_offset(uint32_t canvas_size, uint32_t size)
{
    return static_cast<int>((static_cast<int64_t>(canvas_size) - size) >> 1);
}

} // namespace

// One row of the area: n canvas pixels c under picture pixels s.
static int fade_in_row(uint8_t *c, const uint8_t *s, uint8_t key, int64_t n, int step)
{
    int changed = 0;
    for (int64_t i = 0; i < n; i++) {
        if (s[i] == key || c[i] >= s[i])
            continue;
        const uint8_t v = static_cast<uint8_t>(std::min<int64_t>(c[i] + int64_t{step}, s[i]));
        if (v != c[i]) {
            c[i] = v;
            changed = 1;
        }
    }
    return changed;
}

// One row of the area: n canvas pixels c moving toward the background t
// under mask pixels m.
static int fade_out_row(uint8_t *c, const uint8_t *t, const uint8_t *m, uint8_t key, int64_t n, int step)
{
    int changed = 0;
    for (int64_t i = 0; i < n; i++) {
        if (m[i] == key)
            continue;
        int64_t v = c[i];
        if (v < t[i])
            v = std::min<int64_t>(v + step, t[i]);
        else if (v > t[i])
            v = std::max<int64_t>(v - step, t[i]);
        if (static_cast<uint8_t>(v) != c[i]) {
            c[i] = static_cast<uint8_t>(v);
            changed = 1;
        }
    }
    return changed;
}

#if VORN_X86_VECTORS
// Thirty-two pixels per step with saturating byte arithmetic, for steps of
// 0 and more (a step of 255 already reaches every target). Climbing:
// max(c, min(c + step, s)) is c when c >= s. Both ways: with
// up = min(c + step, t) and down = max(c - step, t), one of the two is t,
// so up + down - t (modulo 256) is the one that moved.
VORN_AVX2 static int fade_in_row_avx2(uint8_t *c, const uint8_t *s, uint8_t key, int64_t n, int step)
{
    const __m256i st = _mm256_set1_epi8(static_cast<char>(std::min(step, 255)));
    const __m256i k = _mm256_set1_epi8(static_cast<char>(key));
    __m256i moved = _mm256_setzero_si256();
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + i));
        __m256i v = _mm256_max_epu8(cv, _mm256_min_epu8(_mm256_adds_epu8(cv, st), sv));
        v = _mm256_blendv_epi8(v, cv, _mm256_cmpeq_epi8(sv, k));
        moved = _mm256_or_si256(moved, _mm256_xor_si256(v, cv));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c + i), v);
    }
    const int changed = !_mm256_testz_si256(moved, moved);
    return fade_in_row(c + i, s + i, key, n - i, step) | changed;
}

VORN_AVX2 static int fade_out_row_avx2(uint8_t *c, const uint8_t *t, const uint8_t *m, uint8_t key, int64_t n,
                                       int step)
{
    const __m256i st = _mm256_set1_epi8(static_cast<char>(std::min(step, 255)));
    const __m256i k = _mm256_set1_epi8(static_cast<char>(key));
    __m256i moved = _mm256_setzero_si256();
    int64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(t + i));
        const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(m + i));
        const __m256i cv = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c + i));
        const __m256i up = _mm256_min_epu8(_mm256_adds_epu8(cv, st), tv);
        const __m256i down = _mm256_max_epu8(_mm256_subs_epu8(cv, st), tv);
        __m256i v = _mm256_sub_epi8(_mm256_add_epi8(up, down), tv);
        v = _mm256_blendv_epi8(v, cv, _mm256_cmpeq_epi8(mv, k));
        moved = _mm256_or_si256(moved, _mm256_xor_si256(v, cv));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(c + i), v);
    }
    const int changed = !_mm256_testz_si256(moved, moved);
    return fade_out_row(c + i, t + i, m + i, key, n - i, step) | changed;
}
#endif

static int fade_in(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type,
                   [[maybe_unused]] bool vectors)
{
    if (!known_type(type))
        return 0;
    Area a;
    if (!clip_area(canvas, picture, nullptr, x, y, &a))
        return 0;
    int changed = 0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        uint8_t *c = canvas.pixels + (y + j) * canvas.width + (x + a.i0);
        const uint8_t *s = picture.pixels + j * picture.width + a.i0;
#if VORN_X86_VECTORS
        if (vectors) {
            changed |= fade_in_row_avx2(c, s, picture.key, a.i1 - a.i0, step);
            continue;
        }
#endif
        changed |= fade_in_row(c, s, picture.key, a.i1 - a.i0, step);
    }
    return changed;
}

static int fade_out(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step, unsigned type,
                    [[maybe_unused]] bool vectors)
{
    if (!known_type(type))
        return 0;
    Area a;
    if (!clip_area(canvas, mask, &background, x, y, &a))
        return 0;
    int changed = 0;
    for (int64_t j = a.j0; j < a.j1; j++) {
        uint8_t *c = canvas.pixels + (y + j) * canvas.width + (x + a.i0);
        const uint8_t *t = background.pixels + (y + j) * background.width + (x + a.i0);
        const uint8_t *m = mask.pixels + j * mask.width + a.i0;
#if VORN_X86_VECTORS
        if (vectors) {
            changed |= fade_out_row_avx2(c, t, m, mask.key, a.i1 - a.i0, step);
            continue;
        }
#endif
        changed |= fade_out_row(c, t, m, mask.key, a.i1 - a.i0, step);
    }
    return changed;
}

// The vector rows need a step of 0 or more.
static bool use_vectors(int step)
{
    return step >= 0 && cpu_has_avx2();
}

int fade_sprite_in_plain(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type)
{
    return fade_in(canvas, picture, x, y, step, type, false);
}

int fade_sprite_out_plain(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step,
                          unsigned type)
{
    return fade_out(canvas, background, mask, x, y, step, type, false);
}

int fade_sprite_in(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type)
{
    return fade_in(canvas, picture, x, y, step, type, use_vectors(step));
}

int fade_sprite_out(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step, unsigned type)
{
    return fade_out(canvas, background, mask, x, y, step, type, use_vectors(step));
}

int fade_sprite_center_in(Sprite canvas, Sprite picture, int step, unsigned type)
{
    return fade_sprite_in(canvas, picture, centre_offset(canvas.width, picture.width),
                          centre_offset(canvas.height, picture.height), step, type);
}

int fade_sprite_center_out(Sprite canvas, Sprite background, Sprite mask, int step, unsigned type)
{
    return fade_sprite_out(canvas, background, mask, centre_offset(canvas.width, mask.width),
                           centre_offset(canvas.height, mask.height), step, type);
}

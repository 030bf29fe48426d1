// Rotozoom: every frame pixel is mapped back into the tiled texture.
#include "effects/rotate.h"

#include "effects/simd.h"
#include "effects/tables.h"

#include <cstddef>

#if VORN_X86_VECTORS
#include <immintrin.h>
#endif

// The products keep their low 32 bits; unsigned arithmetic wraps the same
// way as the two's-complement value and has no overflow.
void rotate_plain(const uint8_t *texture, int angle, int zoom, uint8_t *destination)
{
    const int c = cos_lookup(angle);
    const int s = sin_lookup(angle);
    const uint32_t z = static_cast<uint32_t>(zoom);
    for (int Y = 0; Y < 240; Y++) {
        const int y = Y - 120;
        for (int X = 0; X < 320; X++) {
            const int x = X - 160;
            const uint32_t u = static_cast<uint32_t>(x * c + y * s);
            const uint32_t v = static_cast<uint32_t>(x * s - y * c);
            const uint32_t row = ((u * z) >> 18) & 63;
            const uint32_t col = ((v * z) >> 18) & 63;
            destination[Y * 320 + X] = texture[row * 64 + col];
        }
    }
}

#if VORN_X86_VECTORS
// Along a row the products u x zoom and v x zoom grow by c x zoom and
// s x zoom per pixel; modulo 2^32 the running sums are the products
// themselves. Sixteen texture indices are computed per step in vector lanes
// and the texels fetched one by one.
VORN_AVX2 static void rotate_avx2(const uint8_t *texture, int angle, int zoom, uint8_t *destination)
{
    const int c = cos_lookup(angle);
    const int s = sin_lookup(angle);
    const uint32_t z = static_cast<uint32_t>(zoom);
    const uint32_t du = static_cast<uint32_t>(c) * z;
    const uint32_t dv = static_cast<uint32_t>(s) * z;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i step_u = _mm256_set1_epi32(static_cast<int>(8 * du));
    const __m256i step_v = _mm256_set1_epi32(static_cast<int>(8 * dv));
    const __m256i lane_u = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du)));
    const __m256i lane_v = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv)));
    const __m256i row_mask = _mm256_set1_epi32(0xFC0);
    const __m256i col_mask = _mm256_set1_epi32(63);
    alignas(32) uint32_t index[16];
    for (int Y = 0; Y < 240; Y++) {
        const int y = Y - 120;
        const uint32_t u0 = static_cast<uint32_t>(-160 * c + y * s) * z;
        const uint32_t v0 = static_cast<uint32_t>(-160 * s - y * c) * z;
        __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u0)), lane_u);
        __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v0)), lane_v);
        uint8_t *d = destination + ptrdiff_t{Y} * 320;
        for (int X = 0; X < 320; X += 16) {
            for (int h = 0; h < 2; h++) {
                const __m256i i = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(u, 12), row_mask),
                                                  _mm256_and_si256(_mm256_srli_epi32(v, 18), col_mask));
                _mm256_store_si256(reinterpret_cast<__m256i *>(index + 8 * ptrdiff_t{h}), i);
                u = _mm256_add_epi32(u, step_u);
                v = _mm256_add_epi32(v, step_v);
            }
            for (int k = 0; k < 16; k++)
                d[X + k] = texture[index[k]];
        }
    }
}
#endif

void rotate(const uint8_t *texture, int angle, int zoom, uint8_t *destination)
{
#if VORN_X86_VECTORS
    if (cpu_has_avx2()) {
        rotate_avx2(texture, angle, zoom, destination);
        return;
    }
#endif
    rotate_plain(texture, angle, zoom, destination);
}

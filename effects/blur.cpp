// Blur filters: blur_opt for the 320 x 240 frame, and two general forms.
#include "effects/blur.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void blur_opt_plain(const uint8_t *source, uint8_t *destination)
{
    for (ptrdiff_t p = 0; p < 76800; p++) {
        unsigned sum = source[p - 321] + source[p - 320] + source[p - 319] + source[p - 1] +
                       source[p + 1] + source[p + 319] + source[p + 320] + source[p + 321];
        destination[p] = static_cast<uint8_t>(sum >> 3);
    }
}

#if defined(__SSE2__)
// Sixteen pixels per step in 16-bit lanes: eight neighbours of 255 sum to 2040.
static void blur_opt_sse2(const uint8_t *source, uint8_t *destination)
{
    const __m128i zero = _mm_setzero_si128();
    static const ptrdiff_t offsets[8] = {-321, -320, -319, -1, 1, 319, 320, 321};
    for (ptrdiff_t p = 0; p < 76800; p += 16) {
        __m128i lo = zero;
        __m128i hi = zero;
        for (ptrdiff_t o : offsets) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + p + o));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
        }
        lo = _mm_srli_epi16(lo, 3);
        hi = _mm_srli_epi16(hi, 3);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(destination + p), _mm_packus_epi16(lo, hi));
    }
}
#endif

void blur_opt(const uint8_t *source, uint8_t *destination)
{
#if defined(__SSE2__)
    blur_opt_sse2(source, destination);
#else
    blur_opt_plain(source, destination);
#endif
}

void blur_cross(const uint8_t *source, uint8_t *destination, int width, int height, int dx, int dy)
{
    if (width <= 0 || height <= 0)
        return;
    const ptrdiff_t v = static_cast<ptrdiff_t>(dy) * width;
    const ptrdiff_t n = static_cast<ptrdiff_t>(width) * height;
    for (ptrdiff_t p = 0; p < n; p++) {
        unsigned sum = source[p + v] + source[p - v] + source[p - dx] + source[p + dx];
        destination[p] = static_cast<uint8_t>(sum >> 2);
    }
}

void blur_ring(const uint8_t *source, uint8_t *destination, int width, int height, int dx, int dy)
{
    if (width <= 0 || height <= 0)
        return;
    const ptrdiff_t v = static_cast<ptrdiff_t>(dy) * width;
    const ptrdiff_t n = static_cast<ptrdiff_t>(width) * height;
    for (ptrdiff_t p = 0; p < n; p++) {
        unsigned sum = source[p - v - dx] + source[p - v] + source[p - v + dx] + source[p - dx] +
                       source[p + dx] + source[p + v - dx] + source[p + v] + source[p + v + dx];
        destination[p] = static_cast<uint8_t>(sum >> 3);
    }
}

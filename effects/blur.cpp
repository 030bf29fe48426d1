// Blur filters: blur_opt for the 320 x 240 frame, and two general forms.
#include "effects/blur.h"

#include "effects/simd.h"

#include <cstddef>
#include <cstdint>

#if VORN_X86_VECTORS
#include <immintrin.h>
#endif

void blur_opt_plain(const uint8_t *source, uint8_t *destination)
{
    for (ptrdiff_t p = 0; p < 76800; p++) {
        unsigned sum = source[p - 321] + source[p - 320] + source[p - 319] + source[p - 1] + source[p + 1] +
                       source[p + 319] + source[p + 320] + source[p + 321];
        destination[p] = static_cast<uint8_t>(sum >> 3);
    }
}

#if VORN_X86_VECTORS
// Thirty-two pixels per step. The eight neighbours of p are the column sums
// C(q) = s[q - 320] + s[q] + s[q + 320] at q = p - 1 and q = p + 1, plus the
// pixels above and below p. Each 16-bit lane of a 32-byte load holds an even
// pixel in its low byte and an odd pixel in its high byte, so even and odd
// pixels are summed apart in 16-bit lanes (at most 2040) and put back into
// their bytes without a pack: an even pixel needs the odd column sums on
// both sides, an odd pixel the even ones.
namespace {

struct Columns {
    __m256i even, odd;           // C at the even and at the odd pixels
    __m256i even_ends, odd_ends; // the pixels above plus the pixels below
};

VORN_AVX2 inline Columns columns(const uint8_t *s)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s - 320));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 320));
    Columns k;
    k.even_ends = _mm256_add_epi16(_mm256_and_si256(a, low), _mm256_and_si256(c, low));
    k.odd_ends = _mm256_add_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(c, 8));
    k.even = _mm256_add_epi16(k.even_ends, _mm256_and_si256(b, low));
    k.odd = _mm256_add_epi16(k.odd_ends, _mm256_srli_epi16(b, 8));
    return k;
}

// Thirty-two blurred pixels from the column sums of their own block, the
// odd sums of the block before and the even sums of the block after.
VORN_AVX2 inline void blur_block(const Columns &k, __m256i previous_odd, __m256i next_even, uint8_t *d)
{
    // Lane i of odd_left holds the odd sum of lane i - 1; lane i of
    // even_right the even sum of lane i + 1.
    const __m256i odd_left =
        _mm256_alignr_epi8(k.odd, _mm256_permute2x128_si256(previous_odd, k.odd, 0x21), 14);
    const __m256i even_right =
        _mm256_alignr_epi8(_mm256_permute2x128_si256(k.even, next_even, 0x21), k.even, 2);
    const __m256i even = _mm256_add_epi16(_mm256_add_epi16(odd_left, k.odd), k.even_ends);
    const __m256i odd = _mm256_add_epi16(_mm256_add_epi16(k.even, even_right), k.odd_ends);
    const __m256i high = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i result =
        _mm256_or_si256(_mm256_srli_epi16(even, 3), _mm256_and_si256(_mm256_slli_epi16(odd, 5), high));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), result);
}

} // namespace

// The column sum at q, for the pixels where a run of blocks begins and ends
// (at -1 and 76800 it reaches the spare bytes).
static inline short column_sum(const uint8_t *s, ptrdiff_t q)
{
    return static_cast<short>(s[q - 320] + s[q] + s[q + 320]);
}

// count blocks of thirty-two pixels from p on.
VORN_AVX2 static void blur_blocks(const uint8_t *source, uint8_t *destination, ptrdiff_t p, ptrdiff_t count)
{
    __m256i previous_odd = _mm256_insert_epi16(_mm256_setzero_si256(), column_sum(source, p - 1), 15);
    Columns current = columns(source + p);
    const ptrdiff_t end = p + 32 * count;
    for (; p < end - 32; p += 32) {
        const Columns next = columns(source + p + 32);
        blur_block(current, previous_odd, next.even, destination + p);
        previous_odd = current.odd;
        current = next;
    }
    blur_block(current, previous_odd, _mm256_insert_epi16(_mm256_setzero_si256(), column_sum(source, end), 0),
               destination + p);
}

// Stores that straddle cache lines are slow, so the blocks are laid on the
// destination's 32-byte boundaries; a frame that does not begin on one gets
// one more block at each end, overlapping the others (the destination is
// not read, so the overlap is written twice with the same bytes).
VORN_AVX2 static void blur_opt_avx2(const uint8_t *source, uint8_t *destination)
{
    const ptrdiff_t first = static_cast<ptrdiff_t>(-reinterpret_cast<uintptr_t>(destination) & 31);
    if (first == 0) {
        blur_blocks(source, destination, 0, 2400);
        return;
    }
    blur_blocks(source, destination, 0, 1);
    blur_blocks(source, destination, first, 2399);
    blur_blocks(source, destination, 76800 - 32, 1);
}
#endif

void blur_opt(const uint8_t *source, uint8_t *destination)
{
#if VORN_X86_VECTORS
    if (cpu_has_avx2()) {
        blur_opt_avx2(source, destination);
        return;
    }
#endif
    blur_opt_plain(source, destination);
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

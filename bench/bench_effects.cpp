// The per-frame effects beside their plain one-pixel-at-a-time versions and a
// memcpy of one 320 x 240 frame, all on frames laid out as in the show.
#include "effects/blur.h"
#include "effects/bumpmap.h"
#include "effects/fade_sprite.h"
#include "effects/rotate.h"
#include "effects/simd.h"
#include "effects/tables.h"
#include "effects/water.h"
#include "frames.h"
#include "image/sprite.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#if VORN_X86_VECTORS
#include <immintrin.h>
#endif

namespace {

void BM_Memcpy(benchmark::State &state)
{
    Frame a(1), b;
    for (auto _ : state) {
        memcpy(b.pixels(), a.pixels(), 76800);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy);

template <void (*Blur)(const uint8_t *, uint8_t *)> void BM_Blur(benchmark::State &state)
{
    Frame a(2), b;
    for (auto _ : state) {
        Blur(a.pixels(), b.pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Blur<blur_opt>)->Name("BM_BlurOpt");
BENCHMARK(BM_Blur<blur_opt_plain>)->Name("BM_BlurOptPlain");

// A 256 x 256 light of a soft round spot over the centre of a random relief.
template <void (*Bump)(const uint8_t *, uint8_t *, int, int, int, int, const Sprite *)>
void BM_Bump(benchmark::State &state)
{
    tables();
    Frame relief(3), out;
    std::vector<uint8_t> texels = round_light(256);
    Sprite light{texels.data(), 256, 256, 0};
    for (auto _ : state) {
        Bump(relief.pixels(), out.pixels(), 160, 120, 320, 240, &light);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Bump<bumpmap>)->Name("BM_Bumpmap");
BENCHMARK(BM_Bump<bumpmap_plain>)->Name("BM_BumpmapPlain");

template <void (*Rotate)(const uint8_t *, int, int, uint8_t *)> void BM_Rotate(benchmark::State &state)
{
    tables();
    std::mt19937 rng(4);
    std::vector<uint8_t> texture(4096);
    for (uint8_t &t : texture)
        t = static_cast<uint8_t>(rng());
    Frame out;
    int angle = 0;
    for (auto _ : state) {
        Rotate(texture.data(), angle, 768 + (angle & 255) * 20, out.pixels());
        angle += 3;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Rotate<rotate>)->Name("BM_Rotate");
BENCHMARK(BM_Rotate<rotate_plain>)->Name("BM_RotatePlain");

// What bounds the rotation: its indices computed beforehand for angle 37
// and zoom 3000, only the 76800 texels fetched, once one at a time (a load
// and a byte store each, as the vector path does after its index
// arithmetic) and once by gathers of eight (what a gather path would cost).
std::vector<uint32_t> rotation_indices()
{
    tables();
    const int c = cos_lookup(37), s = sin_lookup(37);
    std::vector<uint32_t> index(76800);
    for (int Y = 0; Y < 240; Y++)
        for (int X = 0; X < 320; X++) {
            const uint32_t u = static_cast<uint32_t>((X - 160) * c + (Y - 120) * s);
            const uint32_t v = static_cast<uint32_t>((X - 160) * s - (Y - 120) * c);
            index[Y * 320 + X] = ((u * 3000u) >> 18 & 63) * 64 + ((v * 3000u) >> 18 & 63);
        }
    return index;
}

void BM_RotateFetchOnly(benchmark::State &state)
{
    const std::vector<uint32_t> index = rotation_indices();
    std::vector<uint8_t> texture = random_picture(64, 64, 0, 4);
    Frame out;
    for (auto _ : state) {
        uint8_t *d = out.pixels();
        for (int i = 0; i < 76800; i++)
            d[i] = texture[index[i]];
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RotateFetchOnly);

#if VORN_X86_VECTORS
VORN_AVX2 void gather_frame(const int32_t *texels, const uint32_t *index, uint8_t *d)
{
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int i = 0; i < 76800; i += 32) {
        __m256i t[4];
        for (int h = 0; h < 4; h++)
            t[h] = _mm256_i32gather_epi32(
                texels, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(index + i + 8 * ptrdiff_t{h})),
                4);
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(t[0], t[1]), _mm256_packus_epi32(t[2], t[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), _mm256_permutevar8x32_epi32(bytes, order));
    }
}

void BM_RotateGatherOnly(benchmark::State &state)
{
    if (!cpu_has_avx2()) {
        state.SkipWithError("no AVX2");
        return;
    }
    const std::vector<uint32_t> index = rotation_indices();
    const std::vector<uint8_t> texture = random_picture(64, 64, 0, 4);
    const std::vector<int32_t> texels(texture.begin(), texture.end());
    Frame out;
    for (auto _ : state) {
        gather_frame(texels.data(), index.data(), out.pixels());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RotateGatherOnly);
#endif

// One frame of the rain: a step with damping 4, then the heights as bytes.
// The surface starts with a few hundred drops and keeps rippling.
template <int (*Move)(Water *, int), void (*Draw)(Water *, uint8_t *)> void BM_Water(benchmark::State &state)
{
    Water *water = new_water(320, 240);
    std::mt19937 rng(5);
    for (int d = 0; d < 300; d++) {
        splash_water(water, 3 + static_cast<int>(rng() % 315), 3 + static_cast<int>(rng() % 235));
        move_water(water, 4);
    }
    Frame out;
    for (auto _ : state) {
        Move(water, 4);
        Draw(water, out.pixels());
        benchmark::ClobberMemory();
    }
    del_water(water);
}
BENCHMARK(BM_Water<move_water, draw_water>)->Name("BM_WaterFrame");
BENCHMARK(BM_Water<move_water_plain, draw_water_plain>)->Name("BM_WaterFramePlain");

// The full-screen fades of the bump scene, step 35, on a canvas that is
// restored (outside the timing) after every call so each call does real work.
struct FadeScene {
    Frame canvas_pixels{6}, start{6}, background{7}, picture{8};
    Sprite canvas{canvas_pixels.pixels(), 320, 240, 0};
    Sprite bg{background.pixels(), 320, 240, 0};
    Sprite pic{picture.pixels(), 320, 240, 0};
    FadeScene()
    {
        for (int i = 0; i < 76800; i++)
            if (picture.pixels()[i] < 64) // a quarter of the picture is key
                picture.pixels()[i] = 0;
    }
    void restore() { memcpy(canvas.pixels, start.pixels(), 76800); }
};

int centred_in_plain(Sprite canvas, Sprite picture, int step, unsigned type)
{
    return fade_sprite_in_plain(canvas, picture, (int(canvas.width) - int(picture.width)) >> 1,
                                (int(canvas.height) - int(picture.height)) >> 1, step, type);
}

int centred_out_plain(Sprite canvas, Sprite background, Sprite mask, int step, unsigned type)
{
    return fade_sprite_out_plain(canvas, background, mask, (int(canvas.width) - int(mask.width)) >> 1,
                                 (int(canvas.height) - int(mask.height)) >> 1, step, type);
}

template <int (*Fade)(Sprite, Sprite, int, unsigned)> void BM_FadeIn(benchmark::State &state)
{
    FadeScene s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fade(s.canvas, s.pic, 35, 2));
        benchmark::ClobberMemory();
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FadeIn<fade_sprite_center_in>)->Name("BM_FadeSpriteCenterIn");
BENCHMARK(BM_FadeIn<centred_in_plain>)->Name("BM_FadeSpriteCenterInPlain");

template <int (*Fade)(Sprite, Sprite, Sprite, int, unsigned)> void BM_FadeOut(benchmark::State &state)
{
    FadeScene s;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Fade(s.canvas, s.bg, s.pic, 35, 3));
        benchmark::ClobberMemory();
        state.PauseTiming();
        s.restore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FadeOut<fade_sprite_center_out>)->Name("BM_FadeSpriteCenterOut");
BENCHMARK(BM_FadeOut<centred_out_plain>)->Name("BM_FadeSpriteCenterOutPlain");

} // namespace

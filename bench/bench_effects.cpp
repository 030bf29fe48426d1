// The per-frame effects beside their plain one-pixel-at-a-time versions and a
// memcpy of one 320 x 240 frame, all on frames laid out as in the show.
#include "effects/blur.h"
#include "effects/bumpmap.h"
#include "effects/fade_sprite.h"
#include "effects/rotate.h"
#include "effects/tables.h"
#include "effects/water.h"
#include "image/sprite.h"
#include "frames.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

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

// One frame of the rain: a step with damping 4, then the heights as bytes.
// The surface starts with a few hundred drops and keeps rippling.
template <int (*Move)(Water *, int), void (*Draw)(Water *, uint8_t *)>
void BM_Water(benchmark::State &state)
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

// One whole frame of each moving scene, made with the calls the scene makes
// for it (without presenting it), beside BM_Memcpy of one frame.
#include "effects/blur.h"
#include "effects/bumpmap.h"
#include "effects/fade_sprite.h"
#include "effects/rotate.h"
#include "effects/spiral.h"
#include "effects/tables.h"
#include "effects/water.h"
#include "frames.h"
#include "image/blit.h"
#include "image/sprite.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The titles: the title (the largest, 307 x 73, more than half key) drawn
// over the last frame, then blurred into the frame shown.
void BM_SceneTitlesFrame(benchmark::State &state)
{
    std::vector<uint8_t> pixels = random_picture(307, 73, 57, 11);
    Sprite title{pixels.data(), 307, 73, 0};
    Frame a(12), b;
    uint8_t *work = a.pixels(), *display = b.pixels();
    for (auto _ : state) {
        draw_sprite_trans_center(&title, work, 320, 240);
        blur_opt(work, display);
        benchmark::ClobberMemory();
        std::swap(work, display);
    }
}
BENCHMARK(BM_SceneTitlesFrame);

// The spiral's state as the psychadelic scene moves it; it starts again
// every thousand frames so that the points stay on the screen.
struct SpiralState {
    double angle = 0.0, angle_step = 0.0, radius = 0.01;
    int frames = 0;
    void advance()
    {
        angle += -0.91;
        radius += 0.0005;
        angle_step += 0.0008;
        if (++frames == 1000)
            *this = SpiralState();
    }
};

// Psychadelic: 360 points of the spiral over the last frame, then the blur.
void BM_ScenePsychadelicFrame(benchmark::State &state)
{
    Frame a(13), b;
    uint8_t *work = a.pixels(), *display = b.pixels();
    SpiralState s;
    for (auto _ : state) {
        spiral(work, 360, s.angle, s.angle_step, s.radius, s.radius, 320, 240, 160, 120);
        blur_opt(work, display);
        benchmark::ClobberMemory();
        std::swap(work, display);
        s.advance();
    }
}
BENCHMARK(BM_ScenePsychadelicFrame);

// The spiral alone, to tell its share of the psychadelic frame.
void BM_Spiral360(benchmark::State &state)
{
    Frame a(13);
    SpiralState s;
    for (auto _ : state) {
        spiral(a.pixels(), 360, s.angle, s.angle_step, s.radius, s.radius, 320, 240, 160, 120);
        benchmark::ClobberMemory();
        s.advance();
    }
}
BENCHMARK(BM_Spiral360);

// The bump scene: the relief lit by the 240 x 240 light on its circle.
// With a logo fading (argument 1), each frame also takes one fade step of
// the largest logo (240 x 236, two thirds key) on the hidden canvas, in and
// out by turns so that every step changes pixels, copies the canvas into
// the relief and blurs it into the next relief.
void BM_SceneBumpFrame(benchmark::State &state)
{
    tables();
    const bool logo_fading = state.range(0) != 0;
    std::vector<uint8_t> light_texels = round_light(240);
    Sprite light{light_texels.data(), 240, 240, 0};
    std::vector<uint8_t> logo_pixels = random_picture(240, 236, 68, 14);
    Sprite logo{logo_pixels.data(), 240, 236, 0};
    Frame relief_frame(15), canvas_frame(15), a(15), b;
    Sprite relief{relief_frame.pixels(), 320, 240, 0};
    Sprite canvas{canvas_frame.pixels(), 320, 240, 0};
    uint8_t *relief_buffer = a.pixels(), *output = b.pixels();
    int angle = 0;
    bool rising = true;
    for (auto _ : state) {
        const int x = 160 + ((cos_lookup(angle) * 10240) >> 16);
        const int y = 120 + ((sin_lookup(angle) * 10240) >> 16);
        bumpmap(relief_buffer, output, x, y, 320, 240, &light);
        if (logo_fading) {
            if (rising)
                benchmark::DoNotOptimize(fade_sprite_center_in(canvas, logo, 35, 2));
            else
                benchmark::DoNotOptimize(fade_sprite_center_out(canvas, relief, logo, 35, 3));
            rising = !rising;
            draw_sprite(&canvas, relief_buffer, 0, 0, 320, 240);
            blur_opt(relief_buffer, output);
            std::swap(relief_buffer, output);
        }
        benchmark::ClobberMemory();
        angle += 2;
    }
}
BENCHMARK(BM_SceneBumpFrame)->Arg(0)->Arg(1)->ArgName("logo_fading");

// Rotozoom: the 64 x 64 picture turned and zoomed as the scene swings it.
void BM_SceneRotozoomFrame(benchmark::State &state)
{
    tables();
    std::vector<uint8_t> texture = random_picture(64, 64, 59, 16);
    Frame screen;
    int angle = 2;
    for (auto _ : state) {
        const int zoom = 3328 + ((sin_lookup(angle) * 2560) >> 8);
        rotate(texture.data(), angle, zoom, screen.pixels());
        benchmark::ClobberMemory();
        angle += 2;
    }
}
BENCHMARK(BM_SceneRotozoomFrame);

// Rain: the frame's drops (0 to 10 of them, with the cosine), one step of
// the water with damping 4, the heights as bytes, and the 128 x 128 light
// on its figure of eight over them. A fixed generator stands in for rand().
void BM_SceneRainFrame(benchmark::State &state)
{
    tables();
    std::vector<uint8_t> light_texels = round_light(128);
    Sprite light{light_texels.data(), 128, 128, 0};
    Water *water = new_water(320, 240);
    Frame screen, out;
    std::mt19937 rng(17);
    int angle = 0;
    for (auto _ : state) {
        int drops = (cos_lookup(angle) * 2560) >> 16;
        drops = drops < 0 ? -drops : drops;
        for (int i = 0; i < drops; i++) {
            const int x = static_cast<int>((static_cast<int64_t>(rng() >> 1) * 320) >> 31);
            const int y = static_cast<int>((static_cast<int64_t>(rng() >> 1) * 240) >> 31);
            splash_water(water, x + 1, y + 1);
        }
        move_water(water, 4);
        draw_water(water, screen.pixels());
        const int c = cos_lookup(angle);
        const int s = sin_lookup(angle);
        const int lx = 160 + ((((s * 25600) >> 8) * c) >> 16);
        const int ly = 120 + ((c * 25600) >> 16);
        bumpmap(screen.pixels(), out.pixels(), lx, ly, 320, 240, &light);
        benchmark::ClobberMemory();
        angle += 2;
    }
    del_water(water);
}
BENCHMARK(BM_SceneRainFrame);

} // namespace

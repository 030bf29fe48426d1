// Full-screen sprite blits, transparent and opaque, beside plain
// one-pixel-at-a-time versions and a memcpy of one 320 x 240 frame.
#include "image/blit.h"
#include "image/sprite.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A frame buffer with its guard rows; frame() is the first pixel.
struct Frame {
    // 77440 bytes are 242 rows of 320: the 240 of the picture, with one guard row above and one
    // below.
    std::vector<uint8_t> block = std::vector<uint8_t>(77440, 0);
    uint8_t *frame() { return block.data() + 320; }
};

// A full-screen picture with about a quarter of its pixels equal to the key
// 0, scattered so that no run is long.
std::vector<uint8_t> picture()
{
    // The generator starts from a fixed number and wraps at 32 bits, so every benchmark and every
    // run gets the same picture.
    std::vector<uint8_t> p(76800);
    uint32_t r = 12345;
    for (uint8_t &v : p) {
        r = r * 1103515245u + 12345u;
        v = uint8_t(r >> 16);
        // The top four bits have 16 values, and 4 of them make the pixel the key: a quarter. They
        // are not among the bits 16 to 23 that gave the colour.
        if ((r >> 28) < 4)
            v = 0;
    }
    return p;
}

// Nothing is clipped: the sprite must fit a frame whose rows are 320 bytes apart.
void plain_trans(const Sprite *s, uint8_t *dst)
{
    for (uint32_t y = 0; y < s->height; y++)
        for (uint32_t x = 0; x < s->width; x++) {
            uint8_t v = s->pixels[y * s->width + x];
            if (v != s->key)
                dst[y * 320 + x] = v;
        }
}

void plain_opaque(const Sprite *s, uint8_t *dst)
{
    for (uint32_t y = 0; y < s->height; y++)
        for (uint32_t x = 0; x < s->width; x++)
            dst[y * 320 + x] = s->pixels[y * s->width + x];
}

void BM_TransCenter(benchmark::State &state)
{
    std::vector<uint8_t> pixels = picture();
    // The sprite only points into pixels, which therefore has to live as long as it is drawn.
    Sprite s = {pixels.data(), 320, 240, 0};
    Frame f;
    for (auto _ : state) {
        draw_sprite_trans_center(&s, f.frame(), 320, 240);
        // Makes the compiler treat the frame as read, so that it cannot drop the drawing as work
        // without effect.
        benchmark::ClobberMemory();
    }
    // One byte for each of the 320 x 240 pixels, counting the key pixels that are skipped, so that
    // the rates of all five benchmarks compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * 76800);
}

void BM_TransPlain(benchmark::State &state)
{
    std::vector<uint8_t> pixels = picture();
    Sprite s = {pixels.data(), 320, 240, 0};
    Frame f;
    for (auto _ : state) {
        plain_trans(&s, f.frame());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 76800);
}

void BM_Opaque(benchmark::State &state)
{
    std::vector<uint8_t> pixels = picture();
    Sprite s = {pixels.data(), 320, 240, 0};
    Frame f;
    for (auto _ : state) {
        draw_sprite(&s, f.frame(), 0, 0, 320, 240);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 76800);
}

void BM_OpaquePlain(benchmark::State &state)
{
    std::vector<uint8_t> pixels = picture();
    Sprite s = {pixels.data(), 320, 240, 0};
    Frame f;
    for (auto _ : state) {
        plain_opaque(&s, f.frame());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 76800);
}

// The yardstick for the opaque blits: the same number of bytes moved in one call, without rows or
// a key.
void BM_MemcpyFrame(benchmark::State &state)
{
    std::vector<uint8_t> pixels = picture();
    Frame f;
    for (auto _ : state) {
        memcpy(f.frame(), pixels.data(), 76800);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 76800);
}

} // namespace

BENCHMARK(BM_TransCenter);
BENCHMARK(BM_TransPlain);
BENCHMARK(BM_Opaque);
BENCHMARK(BM_OpaquePlain);
BENCHMARK(BM_MemcpyFrame);

// The hash list's cost: one frame's line (its pixels and colours hashed and
// written), and one frame's worth of sound (735 stereo samples) hashed.
#include "frames.h"
#include "render/hashes.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// The list goes to /dev/null, so that the writing costs what a line costs.
void open_list(benchmark::State &state)
{
    std::string error;
    if (!hashes_open("/dev/null", "/dev/null", error))
        state.SkipWithError(error.c_str());
}

void BM_HashFrame(benchmark::State &state)
{
    open_list(state);
    Frame frame(5);
    std::vector<uint8_t> colours(768);
    for (size_t i = 0; i < colours.size(); i++)
        colours[i] = static_cast<uint8_t>(i * 7);
    std::string error;
    long number = 0;
    for (auto _ : state) {
        if (!hashes_frame(number++, frame.pixels(), colours.data(), "bench", error))
            state.SkipWithError(error.c_str());
    }
    hashes_close(error);
}
BENCHMARK(BM_HashFrame);

void BM_HashSoundOfAFrame(benchmark::State &state)
{
    open_list(state);
    std::mt19937 rng(6);
    std::vector<int16_t> samples(size_t{735} * 2);
    for (int16_t &s : samples)
        s = static_cast<int16_t>(rng());
    for (auto _ : state)
        hashes_sound(samples.data(), 735);
    std::string error;
    hashes_close(error);
}
BENCHMARK(BM_HashSoundOfAFrame);

} // namespace

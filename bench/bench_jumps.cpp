// What a jump to a scene costs natively, beside the plain way: the music
// mixed silently to where the scene's keyframe has it, from the keyframe's
// order of the module or from the module's start, and the keyframe file read
// and checked against the data. Run from the folder that holds data/.
#include "music/music.h"
#include "show/keyframes.h"
#include "show/show.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The keyframe of scene (by its index) as data/vorn.keys holds it, or null.
const Keyframe *scene_keyframe(int scene)
{
    static KeyframeSet *set = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::string error;
        set = keyframes_read(keyframes_path, keyframes_fingerprint("data"), error);
    }
    for (int k = 0; set && k < set->count; k++)
        if (set->keyframes[k]->scene == scene)
            return set->keyframes[k];
    return nullptr;
}

// Argument 0: the scene; argument 1: from its keyframe's order (1) or from
// the module's start (0).
void BM_JumpMusic(benchmark::State &state)
{
    const Keyframe *keyframe = scene_keyframe(static_cast<int>(state.range(0)));
    if (!keyframe) {
        state.SkipWithError("no data/vorn.keys here: run from the folder that holds data/");
        return;
    }
    MusicStart start{keyframe->music_order, keyframe->music_from, 0};
    const MusicStart *from = state.range(1) ? &start : nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(song_mix_to(music_path, from, keyframe->mixed, nullptr));
    state.SetLabel(show_scene_name(keyframe->scene));
}
BENCHMARK(BM_JumpMusic)
    ->ArgsProduct({{4, 6, 7}, {0, 1}})
    ->ArgNames({"scene", "from_keyframe"})
    ->Unit(benchmark::kMillisecond);

// The first jump's reading of the keyframes: the file, and the fingerprint
// of the data it must belong to.
void BM_KeyframesRead(benchmark::State &state)
{
    for (auto _ : state) {
        std::string error;
        KeyframeSet *set = keyframes_read(keyframes_path, keyframes_fingerprint("data"), error);
        if (!set) {
            state.SkipWithError(error.c_str());
            return;
        }
        keyframes_release(set);
    }
}
BENCHMARK(BM_KeyframesRead)->Unit(benchmark::kMillisecond);

} // namespace

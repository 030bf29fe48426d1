// mkkeys: makes the show's keyframe file from the module and the pictures in
// data/: the whole show rendered unseen, its state kept at each scene's first
// frame, and for each the order of the module from which the music, mixed
// silently, sounds sample for sample as the whole show's from that frame on.
// Usage (in the folder that holds data/): mkkeys <output-file>
#include "display/palette.h"
#include "display/present.h"
#include "music/clock.h"
#include "music/music.h"
#include "platform/random.h"
#include "show/course.h"
#include "show/keyframes.h"
#include "show/show.h"
#include "sync/flags.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

long presents = 0;
std::vector<Keyframe *> keyframes;
bool failed = false;

// Where each block of the rendering's sound began in the stream.
std::mutex blocks_lock;
std::vector<int64_t> block_starts;
int64_t sound_position = 0;

void take_block(const int16_t *samples, size_t count)
{
    if (!samples)
        return;
    std::lock_guard<std::mutex> guard(blocks_lock);
    block_starts.push_back(sound_position);
    sound_position += static_cast<int64_t>(count);
}

// Each present is the next 60th of a second of the music, as in a rendering.
void count_present(const Present &)
{
    presents++;
    clock_release_before((presents + 1) * CLOCK_FRAME_SAMPLES);
}

// A scene begins: the show's state as it stands (the music thread waits for
// the show's next request meanwhile).
void keep_scene(int scene)
{
    if (scene == 0)
        return;
    Keyframe *f = keyframe_new();
    Palette *colours = get_palette();
    if (!f || !colours) {
        failed = true;
        free(f);
        unload_palette(colours);
        return;
    }
    f->scene = scene;
    f->presents = presents;
    f->mixed = clock_mixed_through();
    f->released = clock_released_before();
    f->noexit = noexit.load(std::memory_order_relaxed);
    f->effekt = effekt.load(std::memory_order_relaxed);
    clock_released(f->phases, f->accents);
    random_save(f->random);
    memcpy(f->colours, colours->colors, 3 * static_cast<size_t>(colours->count < 256 ? colours->count : 256));
    unload_palette(colours);
    if (!gfx_screen_pixels(f->shown))
        failed = true;
    for (int k = 0; k < 3; k++)
        if (show_block(k))
            memcpy(f->blocks[k], show_block(k), frame_block_size);
    // The sound block in which the scene's first frame's sound begins.
    int64_t first_sample = presents * CLOCK_FRAME_SAMPLES;
    std::lock_guard<std::mutex> guard(blocks_lock);
    for (int64_t start : block_starts)
        if (start <= first_sample)
            f->sound_from = start;
    keyframes.push_back(f);
}

void *play_music(void *)
{
    playsong(music_path);
    return nullptr;
}

// The whole show rendered unseen, its keyframes kept.
bool render_unseen()
{
    // Only this thread runs yet.
    // NOLINTNEXTLINE(concurrency-mt-unsafe,bugprone-unused-return-value)
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    clock_setup(ClockMode::frames, 0);
    set_sound_sink(take_block);
    gfx_set_presenting(Presenting::unseen);
    gfx_set_present_listener(show_presented);
    show_set_recorder(count_present);
    show_set_scene_listener(keep_scene);
    show_set_scenes(0, show_scene_count() - 1);
    pthread_t music;
    if (pthread_create(&music, nullptr, play_music, nullptr) != 0)
        return false;
    ShowEnd end = run_show();
    pthread_join(music, nullptr);
    return end == ShowEnd::complete && !failed;
}

// Whether the music started at order from `start` sounds as the whole show's
// from stream position `from` to the end of the shorter.
bool sounds_alike(const std::vector<int16_t> &whole, const std::vector<int16_t> &part, int64_t start,
                  int64_t from)
{
    size_t offset = static_cast<size_t>(2 * start);
    size_t first = static_cast<size_t>(2 * (from - start));
    if (part.size() <= first || whole.size() <= offset + first)
        return false;
    size_t length = std::min(part.size(), whole.size() - offset);
    return memcmp(part.data() + first, whole.data() + offset + first, (length - first) * sizeof(int16_t)) ==
           0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        printf("Usage: mkkeys <output-file>   (in the folder that holds data/)\n");
        return 2;
    }
    std::string fingerprint = keyframes_fingerprint("data");
    if (fingerprint.empty()) {
        printf("mkkeys: cannot read the data/ folder here\n");
        return 1;
    }
    // The show's own console lines are not the tool's.
    fflush(stdout);
    int console = dup(STDOUT_FILENO);
    int quiet = open("/dev/null", O_WRONLY);
    if (console < 0 || quiet < 0 || dup2(quiet, STDOUT_FILENO) < 0) {
        printf("mkkeys: cannot set the console aside\n");
        return 1;
    }
    close(quiet);
    bool ran = render_unseen();
    fflush(stdout);
    bool back = dup2(console, STDOUT_FILENO) >= 0;
    close(console);
    if (!back)
        return 1;
    if (!ran || keyframes.size() != static_cast<size_t>(show_scene_count() - 1)) {
        printf("mkkeys: the show did not run through all its scenes\n");
        return 1;
    }
    std::vector<int16_t> whole = song_mix(music_path);
    std::vector<int64_t> order_starts = song_order_starts(music_path);
    for (Keyframe *f : keyframes) {
        // The latest order, not after the keyframe's first sound, from which
        // the music sounds as the whole show's: every note that still sounds
        // there began after the order's start.
        // (Order 0, the module's start, always does.)
        f->music_order = -1;
        for (int order = static_cast<int>(order_starts.size()) - 1; order >= 0; order--) {
            int64_t start = order_starts[static_cast<size_t>(order)];
            if (start < 0 || start > f->sound_from)
                continue;
            MusicStart from{order, start, 0};
            if (sounds_alike(whole, song_mix(music_path, &from), start, f->sound_from)) {
                f->music_order = order;
                f->music_from = start;
                break;
            }
        }
        if (f->music_order < 0) {
            printf("mkkeys: no order of the module sounds as the whole show from %s's first frame\n",
                   show_scene_name(f->scene));
            return 1;
        }
        printf("mkkeys: %-12s frame %6ld, music from order %2d (%.2f s mixed silently)\n",
               show_scene_name(f->scene), static_cast<long>(f->presents), f->music_order,
               static_cast<double>(f->mixed - f->music_from) / CLOCK_RATE);
    }
    std::string error;
    if (!keyframes_write(argv[1], fingerprint, keyframes.data(), static_cast<int>(keyframes.size()), error)) {
        printf("mkkeys: %s\n", error.c_str());
        return 1;
    }
    for (Keyframe *f : keyframes)
        free(f);
    return 0;
}

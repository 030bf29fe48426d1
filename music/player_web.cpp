// The music in a browser tab: libmikmod mixes on the page's thread whenever
// the show presents or waits, a block at a time, into the page's Web Audio
// queue (web/library.js), and Web Audio's reports of what it has played keep
// the music's clock, as a sound device's do in the native program.
#include "music/player_web.h"

#include "music/clock.h"
#include "music/library.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <mikmod.h>
#include <cstdio>

extern "C" {
// In web/library.js: queues count stereo samples of 16 bits after those queued
// before; the seconds queued beyond what is heard now; what has been heard.
void web_audio_queue(const int16_t *samples, int count);
double web_audio_ahead();
int web_audio_heard(double *position, double *at);
}

namespace {

// Kept queued ahead of what is heard: enough for a slow frame or two, and
// for the page's own pauses between animation frames.
constexpr double queue_ahead = 0.2;
constexpr size_t block_samples = 1024;

MODULE *module = nullptr;
bool mixing = false;  // the module is playing and being mixed

void queue_block(const int16_t *samples, size_t count)
{
    web_audio_queue(samples, static_cast<int>(count));
}

void report_heard()
{
    double position, at;
    if (web_audio_heard(&position, &at))
        clock_played(static_cast<int64_t>(position), at);
}

void stop_mixing()
{
    mixing = false;
    clock_mixed(mixed_samples(), true);
    stop_song(module);
    module = nullptr;
    MikMod_Exit();
}

} // namespace

void web_music_start(const char *path)
{
    // Every wait mixes.
    platform_set_wait_work(web_music_pump);
    set_output_settings();
    // Only the no-sound driver, whose mixed blocks go to the page instead of
    // nowhere.
    register_drivers(nullptr);
    set_sound_sink(queue_block);
    mix_into_sink(true, block_samples);
    if (MikMod_Init("")) {
        printf("Could not start the music: %s\n", MikMod_strerror(MikMod_errno));
        fflush(stdout);
        song_state.store(SONG_FAILED, std::memory_order_relaxed);
        return;
    }

    module = load_song(path, false);
    if (!module) {
        MikMod_Exit();
        return;
    }
    start_song(module);
    mixing = true;
    web_music_pump();
}

void web_music_pump()
{
    if (mixing) {
        while (Player_Active() && !premature.load(std::memory_order_relaxed) &&
               web_audio_ahead() < queue_ahead)
            MikMod_Update();
        clock_mixed(mixed_samples(), false);
        if (!Player_Active() || premature.load(std::memory_order_relaxed))
            stop_mixing();
    }
    report_heard();
}

bool web_music_done()
{
    web_music_pump();
    return !mixing && (premature.load(std::memory_order_relaxed) || web_audio_ahead() <= 0);
}

// The whole module, for a caller that only wants it played through.
void playsong(const char *path)
{
    web_music_start(path);
    while (!web_music_done())
        clock_sleep_until(clock_now() + 0.02);
}

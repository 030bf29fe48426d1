// The music in a browser tab: libmikmod mixes on the page's thread whenever
// the show presents or waits, a block at a time, into the page's Web Audio
// queue (web/library.js), and Web Audio's reports of what it has played keep
// the music's clock, as a sound device's do in the native program.
#ifdef __EMSCRIPTEN__
#include "show/clock.h"
#include "show/song.h"
#include "show/sync.h"
#include "show/web.h"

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

using VoicePlayFn = void (*)(UBYTE, SWORD, ULONG, ULONG, ULONG, ULONG, UWORD);

// Kept queued ahead of what is heard: enough for a slow frame or two, and
// for the page's own pauses between animation frames.
constexpr double queue_ahead = 0.2;
constexpr int block_samples = 1024;

VoicePlayFn nos_voice_play;
MODULE *module = nullptr;
bool mixing = false;          // the module is playing and being mixed
int64_t mixed_samples = 0;    // the stream mixed so far (see show/music.cpp)

void count_mixed(unsigned char *, size_t samples)
{
    mixed_samples += static_cast<int64_t>(samples);
}

void sync_voice_play(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG reppos,
                     ULONG repend, UWORD flags)
{
    clock_set_tick_position(mixed_samples);
    mixer_sync_hook(handle);
    nos_voice_play(voice, handle, start, size, reppos, repend, flags);
}

// The no-sound driver's update: mixes one block and queues it on the page.
void queue_update()
{
    static int16_t block[block_samples * 2];
    ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE *>(block), sizeof block);
    web_audio_queue(block, static_cast<int>(bytes / 4));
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
    clock_mixed(mixed_samples, true);
    Player_Stop();
    VC_SetCallback(nullptr);
    Player_Free(module);
    module = nullptr;
    MikMod_Exit();
}

} // namespace

void web_music_start(const char *path)
{
    set_output_settings();

    // Only the IT loader and the no-sound driver, whose mixed blocks go to
    // the page instead of nowhere.
    MikMod_RegisterLoader(&load_it);
    nos_voice_play = drv_nos.VoicePlay;
    drv_nos.VoicePlay = sync_voice_play;
    drv_nos.Update = queue_update;
    MikMod_RegisterDriver(&drv_nos);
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

    mixed_samples = 0;
    VC_SetCallback(count_mixed);
    Player_Start(module);
    mixing = true;
    web_music_pump();
}

void web_music_pump()
{
    if (mixing) {
        while (Player_Active() && !premature.load(std::memory_order_relaxed) &&
               web_audio_ahead() < queue_ahead)
            MikMod_Update();
        clock_mixed(mixed_samples, false);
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
        web_sleep_until(clock_now() + 0.02);
}
#endif

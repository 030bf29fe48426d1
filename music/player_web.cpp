// The music in a browser tab: libmikmod mixes on the page's thread whenever
// the show presents or waits, a block at a time, into the page's Web Audio
// queue (web/library.js), and Web Audio's reports of what it has played keep
// the music's clock, as a sound device's do in the native program. A pause
// suspends the page's output; a run of the show's frames unseen (a jump)
// mixes silently as the frames ask for the music. The module stays loaded
// for the next show (a jump, a round), while its file is there unchanged.
#include "music/player_web.h"

#include "music/clock.h"
#include "music/library.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <cstdio>
#include <mikmod.h>
#include <sys/stat.h>
#include <vector>

extern "C" {
// In web/library.js: queues count stereo samples of 16 bits after those queued
// before; the seconds queued beyond what is heard now; what has been heard.
void web_audio_queue(const int16_t *samples, int count);
double web_audio_ahead();
int web_audio_heard(double *position, double *at);
// Drops every block queued and not yet heard; the next block queued is the
// stream from `position` on, heard from a moment after it is queued.
void web_audio_reset(double position);
// Suspends the page's output (on), or resumes it where it stopped.
void web_audio_pause(int on);
}

namespace {

// Kept queued ahead of what is heard: enough for a slow frame or two, and
// for the page's own pauses between animation frames.
constexpr double queue_ahead = 0.2;
constexpr size_t block_samples = 1024;
// A silent run mixes small blocks, so that it ends close to where the show
// goes live.
constexpr size_t silent_block_samples = 512;

MODULE *module = nullptr;
bool mixing = false;        // the module is playing and being mixed
bool silent = false;        // the show runs unseen: what is mixed is dropped
bool output_paused = false; // the page's output is suspended (the show is paused)

void queue_block(const int16_t *samples, size_t count)
{
    if (silent)
        return;
    int volume = music_volume();
    if (samples && volume != music_full_volume && count <= block_samples) {
        // (What is queued already keeps its loudness: a change is heard
        // within the queue's 0.2 s.)
        static int16_t scaled[2 * block_samples];
        scale_samples(samples, 2 * count, volume, scaled);
        samples = scaled;
    }
    web_audio_queue(samples, static_cast<int>(count));
}

void resume_output()
{
    if (output_paused)
        web_audio_pause(0);
    output_paused = false;
}

// The show runs its frames unseen (frames mode): nothing more is heard, and
// the music is mixed only as the frames ask for it (mix_for_frames).
void go_silent()
{
    if (silent)
        return;
    silent = true;
    web_audio_reset(0);
    resume_output();
    sink_block_size(silent_block_samples);
}

// The show is live again: the page hears the stream from where the run left it.
void go_live()
{
    silent = false;
    sink_block_size(block_samples);
    web_audio_reset(static_cast<double>(mixed_samples()));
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
    // The module stays loaded, and the library with it, for the next show.
    Player_Stop();
}

// The clock's mixer (music/clock.h) while the show runs unseen.
void mix_for_frames(int64_t position)
{
    go_silent();
    while (mixing && Player_Active() && !premature.load(std::memory_order_relaxed) &&
           mixed_samples() < position)
        MikMod_Update();
    clock_mixed(mixed_samples(), !mixing || !Player_Active());
    if (mixing && (!Player_Active() || premature.load(std::memory_order_relaxed)))
        stop_mixing();
}

// Pauses the page's output while the show is paused, holding the music's
// clock at what was heard, and resumes it when the show goes on; the clock
// goes on with the page's next report. True while paused.
bool follow_pause()
{
    bool wanted = mixing && paused.load(std::memory_order_relaxed);
    if (wanted && !output_paused) {
        double position, at;
        if (web_audio_heard(&position, &at))
            clock_hold(static_cast<int64_t>(position));
        web_audio_pause(1);
        output_paused = true;
    } else if (!wanted) {
        resume_output();
    }
    return output_paused;
}

} // namespace

void web_music_start(const char *path)
{
    // Every wait mixes, and so does every frame of a run unseen.
    platform_set_wait_work(web_music_pump);
    clock_set_mixer(mix_for_frames);
    set_output_settings();
    // Only the no-sound driver, whose mixed blocks go to the page instead of
    // nowhere.
    register_drivers(nullptr);
    set_sound_sink(queue_block);
    mix_into_sink(true, block_samples);
    // The module of the last show, while its file is there unchanged, is
    // played again without loading it; else it is released with the
    // library, and the file's module loaded.
    bool again = module && kept_file_unchanged(path);
    if (again) {
        reuse_song(module);
    } else {
        if (module) {
            Player_Free(module);
            module = nullptr;
            MikMod_Exit();
        }
        if (MikMod_Init("")) {
            printf("Could not start the music: %s\n", MikMod_strerror(MikMod_errno));
            fflush(stdout);
            song_state.store(SONG_FAILED, std::memory_order_relaxed);
            return;
        }
        module = load_kept_song(path, false, true);
        if (!module) {
            MikMod_Exit();
            return;
        }
    }
    // From a keyframe, mixed silently to where the show starts.
    start_song(module, take_music_start(), again);
    mixing = true;
    web_music_pump();
}

void web_music_stop()
{
    if (mixing)
        stop_mixing();
    silent = false;
    resume_output();
    web_audio_reset(0);
}

void web_music_pump()
{
    if (mixing && clock_fast_forwarding()) {
        go_silent();
        return;
    }
    if (silent)
        go_live();
    // A stop (or the end of a show for a jump back) ends the music, paused or not.
    if (mixing && premature.load(std::memory_order_relaxed))
        stop_mixing();
    if (follow_pause())
        return;
    if (mixing) {
        while (Player_Active() && !premature.load(std::memory_order_relaxed) &&
               web_audio_ahead() < queue_ahead)
            MikMod_Update();
        clock_mixed(mixed_samples(), false);
        if (!Player_Active() || premature.load(std::memory_order_relaxed))
            stop_mixing();
    }
    report_heard();
    if (!mixing && song_state.load(std::memory_order_relaxed) == SONG_PLAYING && web_audio_ahead() <= 0)
        song_state.store(SONG_ENDED, std::memory_order_relaxed);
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

// Music playback through libmikmod, with the marker check wrapped around the
// drivers' voice-play operation so that every voice start is seen once, and
// an update cycle that keeps the output's clock for the show.
#include "show/clock.h"
#include "show/song.h"
#include "show/sync.h"

#include <mikmod.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using VoicePlayFn = void (*)(UBYTE, SWORD, ULONG, ULONG, ULONG, ULONG, UWORD);

// Each driver's original voice-play operation (the software mixer's).
VoicePlayFn oss_voice_play;
VoicePlayFn nos_voice_play;

// Samples of the output stream mixed since the module started; the mixer
// reports every portion it mixes, and a player tick always begins a portion,
// so during a tick this is the tick's position in the stream.
int64_t mixed_samples = 0;

void count_mixed(unsigned char *, size_t samples)
{
    mixed_samples += static_cast<int64_t>(samples);
}

void voice_started(SWORD handle)
{
    clock_set_tick_position(mixed_samples);
    mixer_sync_hook(handle);
}

void oss_sync_voice_play(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG reppos,
                         ULONG repend, UWORD flags)
{
    voice_started(handle);
    oss_voice_play(voice, handle, start, size, reppos, repend, flags);
}

void nos_sync_voice_play(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG reppos,
                         ULONG repend, UWORD flags)
{
    voice_started(handle);
    nos_voice_play(voice, handle, start, size, reppos, repend, flags);
}

bool registered = false;
bool measuring = false;  // song_length's pass: says nothing

// Where the frames mode's mixed sound goes (null: nowhere).
void (*sound_sink)(const int16_t *samples, size_t count) = nullptr;
void (*nos_update)(void);

// The no-sound driver's update in the frames mode: mixes a block as it
// would and hands it to the sink instead of dropping it.
void sink_update()
{
    static int16_t block[4096 * 2];
    ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE *>(block), sizeof block);
    if (sound_sink)
        sound_sink(block, bytes / 4);
}

bool playing()
{
    return Player_Active() && !premature.load(std::memory_order_relaxed);
}

// The descriptor of the sound device that the OSS driver opened: the one
// that answers the output-delay request (also through an OSS emulation).
int find_device()
{
    for (int fd = 3; fd < 1024; fd++) {
        int delay;
        if (ioctl(fd, SNDCTL_DSP_GETODELAY, &delay) == 0)
            return fd;
    }
    return -1;
}

constexpr int bytes_per_sample = 4;  // 16-bit stereo

// The sound device's descriptor once found, and the OSS driver's own update.
int device = -1;
void (*oss_update)(void);

// Tops the device up a whole fragment at a time, as the OSS driver does,
// but writes no more than the device says is free: an OSS emulation can
// report a negative free space while its stream starts, on which the
// driver's own update mixes past the end of its buffer.
void device_update()
{
    static SBYTE block[1 << 16];
    for (;;) {
        audio_buf_info space;
        if (ioctl(device, SNDCTL_DSP_GETOSPACE, &space) < 0) {
            oss_update();
            return;
        }
        int size = space.fragsize < static_cast<int>(sizeof block) ? space.fragsize : static_cast<int>(sizeof block);
        size -= size % bytes_per_sample;
        if (space.fragments <= 0 || size <= 0 || space.bytes < size)
            return;
        ULONG done = VC_WriteBytes(block, static_cast<ULONG>(size));
        const SBYTE *p = block;
        while (done > 0) {
            ssize_t written = write(device, p, done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return;
            p += written;
            done -= static_cast<ULONG>(written);
        }
    }
}

// Plays through the sound device: the driver tops the device up, the device
// says how much it still holds, so what has been heard is known; the thread
// sleeps until a fragment is free again.
void play_to_device()
{
    int fd = find_device();
    device = fd;
    if (fd >= 0)
        drv_oss.Update = device_update;
    double drain_deadline = 0.0;
    for (;;) {
        bool active = playing();
        if (active)
            MikMod_Update();
        clock_mixed(mixed_samples, !active);
        double wait = 0.005;
        int delay = 0;
        if (fd >= 0 && ioctl(fd, SNDCTL_DSP_GETODELAY, &delay) == 0) {
            clock_played(mixed_samples - delay / bytes_per_sample, clock_now());
            audio_buf_info space;
            if (active && ioctl(fd, SNDCTL_DSP_GETOSPACE, &space) == 0 && space.fragsize > 0) {
                int missing = space.fragsize - space.bytes;
                wait = missing > 0 ? static_cast<double>(missing) / bytes_per_sample / CLOCK_RATE : 0.0;
            } else if (!active) {
                // The end: wait for the device to play out what it holds
                // (a device that stalls is given up after two seconds).
                if (drain_deadline == 0.0)
                    drain_deadline = clock_now() + 2.0;
                if (delay <= 0 || clock_now() > drain_deadline)
                    return;
                wait = static_cast<double>(delay) / bytes_per_sample / CLOCK_RATE;
            }
        } else if (!active) {
            return;
        }
        if (premature.load(std::memory_order_relaxed))
            return;
        clock_sleep_until(clock_now() + (wait < 0.002 ? 0.002 : wait > 0.02 ? 0.02 : wait));
    }
}

// Plays without a sound device in real time: the stream is heard at the pace
// of the monotonic clock from its first sample on, and the mixer keeps a
// quarter of a second ahead of it so that every marker is known in time.
void play_silently()
{
    constexpr int64_t ahead = CLOCK_RATE / 4;
    double start = clock_now();
    clock_played(0, start);
    while (playing()) {
        double now = clock_now();
        int64_t heard = static_cast<int64_t>((now - start) * CLOCK_RATE);
        while (mixed_samples < heard + ahead && playing())
            MikMod_Update();
        clock_mixed(mixed_samples, false);
        clock_sleep_until(start + static_cast<double>(mixed_samples - ahead) / CLOCK_RATE);
    }
    clock_mixed(mixed_samples, true);
    if (!premature.load(std::memory_order_relaxed))
        clock_sleep_until(start + static_cast<double>(mixed_samples) / CLOCK_RATE);
}

// Mixes as far as the show's frames need, a block at a time; the show takes
// the stream's pace from its frames.
void play_for_frames()
{
    while (playing()) {
        if (!measuring && !clock_wait_for_request(mixed_samples))
            break;
        MikMod_Update();
        clock_mixed(mixed_samples, false);
    }
    clock_mixed(mixed_samples, true);
}

} // namespace

int64_t song_length(const char *path)
{
    ClockMode mode = clock_mode();
    auto sink = sound_sink;
    sound_sink = nullptr;
    clock_setup(ClockMode::frames, 0);
    measuring = true;
    playsong(path);
    measuring = false;
    int64_t length = song_state.load(std::memory_order_relaxed) == SONG_PLAYING ? mixed_samples : 0;
    // What it queued is forgotten; the module is loaded again to be played.
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
    clock_setup(mode, 0);
    sound_sink = sink;
    return length;
}

void set_sound_sink(void (*sink)(const int16_t *samples, size_t count))
{
    sound_sink = sink;
}

void playsong(const char *path)
{
    set_output_settings();

    if (!registered) {
        // Only the IT loader, then OSS and no-sound, in that order.
        MikMod_RegisterLoader(&load_it);
        oss_voice_play = drv_oss.VoicePlay;
        drv_oss.VoicePlay = oss_sync_voice_play;
        nos_voice_play = drv_nos.VoicePlay;
        drv_nos.VoicePlay = nos_sync_voice_play;
        nos_update = drv_nos.Update;
        oss_update = drv_oss.Update;
        MikMod_RegisterDriver(&drv_oss);
        MikMod_RegisterDriver(&drv_nos);
        registered = true;
    }
    drv_oss.Update = oss_update;
    if (clock_mode() == ClockMode::frames) {
        // Mixed for the frames, never to a device.
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
        drv_nos.Update = sink_update;
    } else {
        drv_nos.Update = nos_update;
    }

    if (MikMod_Init("")) {
        // OSS said it was there but could not be opened: play without sound,
        // so that the markers still arrive.
        printf("Could not open the sound device (%s), playing without sound.\n",
               MikMod_strerror(MikMod_errno));
        fflush(stdout);
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
        MikMod_Init("");
    }

    MODULE *module = load_song(path, measuring);
    if (!module)
        return;

    mixed_samples = 0;
    VC_SetCallback(count_mixed);
    Player_Start(module);
    if (clock_mode() == ClockMode::immediate) {
        while (playing()) {
            MikMod_Update();
            usleep(1);
        }
    } else if (clock_mode() == ClockMode::frames) {
        play_for_frames();
    } else if (md_driver == &drv_oss) {
        play_to_device();
    } else {
        play_silently();
    }
    Player_Stop();
    VC_SetCallback(nullptr);
    Player_Free(module);
}

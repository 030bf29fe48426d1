// Native music playback through libmikmod: to the OSS sound device (keeping
// the output's clock for the show), silently in real time when there is no
// device, or as fast as a rendering's frames need it.
#include "music/clock.h"
#include "music/library.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <mikmod.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

bool measuring = false;  // song_length's pass: says nothing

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
        clock_mixed(mixed_samples(), !active);
        double wait = 0.005;
        int delay = 0;
        if (fd >= 0 && ioctl(fd, SNDCTL_DSP_GETODELAY, &delay) == 0) {
            clock_played(mixed_samples() - delay / bytes_per_sample, clock_now());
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
        while (mixed_samples() < heard + ahead && playing())
            MikMod_Update();
        clock_mixed(mixed_samples(), false);
        clock_sleep_until(start + static_cast<double>(mixed_samples() - ahead) / CLOCK_RATE);
    }
    clock_mixed(mixed_samples(), true);
    if (!premature.load(std::memory_order_relaxed))
        clock_sleep_until(start + static_cast<double>(mixed_samples()) / CLOCK_RATE);
}

// Mixes as far as the show's frames need, a block at a time; the show takes
// the stream's pace from its frames.
void play_for_frames()
{
    while (playing()) {
        if (!measuring && !clock_wait_for_request(mixed_samples()))
            break;
        MikMod_Update();
        clock_mixed(mixed_samples(), false);
    }
    clock_mixed(mixed_samples(), true);
}

} // namespace

int64_t song_length(const char *path)
{
    ClockMode mode = clock_mode();
    auto sink = set_sound_sink(nullptr);
    clock_setup(ClockMode::frames, 0);
    measuring = true;
    playsong(path);
    measuring = false;
    int64_t length = song_state.load(std::memory_order_relaxed) == SONG_PLAYING ? mixed_samples() : 0;
    // What it queued is forgotten; the module is loaded again to be played.
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
    clock_setup(mode, 0);
    set_sound_sink(sink);
    return length;
}

void playsong(const char *path)
{
    set_output_settings();

    if (!oss_update)
        oss_update = drv_oss.Update;
    register_drivers(&drv_oss);
    drv_oss.Update = oss_update;
    // Mixed for the frames into the sink, never to a device.
    if (clock_mode() == ClockMode::frames)
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
    mix_into_sink(clock_mode() == ClockMode::frames, 4096);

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

    start_song(module);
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
    stop_song(module);
}

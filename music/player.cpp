// Native music playback through libmikmod: to the OSS sound device (keeping
// the output's clock for the show), silently in real time when there is no
// device, or as fast as a rendering's frames need it.
#include "music/clock.h"
#include "music/library.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mikmod.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <system_error>
#include <unistd.h>

namespace {

bool measuring = false; // song_length's pass: says nothing

bool playing()
{
    return Player_Active() && !premature.load(std::memory_order_relaxed);
}

// The descriptor of the sound device that the OSS driver opened: the one
// that answers the output-delay request (also through an OSS emulation), or
// failing that, one that answers the free-space request (an emulation that
// does not report its queue).
int find_device()
{
    for (unsigned long request : {SNDCTL_DSP_GETODELAY, SNDCTL_DSP_GETOSPACE}) {
        for (int fd = 3; fd < 1024; fd++) {
            audio_buf_info answer;
            if (ioctl(fd, request, &answer) == 0)
                return fd;
        }
    }
    return -1;
}

constexpr int bytes_per_sample = 4; // 16-bit stereo

// The last bytes written to the device, so that what it still held when the
// show was paused can be written again when it goes on.
constexpr size_t written_size = 1 << 18;
uint8_t written_ring[written_size];
size_t written_end = 0; // bytes ever written; the ring holds the last ones

void remember_written(const SBYTE *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        written_ring[(written_end + i) % written_size] = static_cast<uint8_t>(bytes[i]);
    written_end += count;
}

// Writes bytes to the sound device at the volume last applied (remembering
// them as mixed, when asked); on a failure notes it (device_failed) and
// returns false.
bool write_to_device(const uint8_t *bytes, size_t count, bool remember);
// The volume of what was last written to the device.
int applied_volume = music_full_volume;

// The sound device's descriptor once found, and the OSS driver's own update.
int device = -1;
void (*oss_update)(void);
// Set when a write to the device fails; its errno.
bool device_failed = false;
int device_error = 0;
// Set when the music went on without the device: it is not closed at the
// end, since closing a device that stopped answering can wait for ever in
// its plugin (PipeWire's ALSA plugin does). Only the mixer is released.
bool device_abandoned = false;
void release_mixer_only()
{
    VC_Exit();
}

// Tops the device up a whole fragment at a time, as the OSS driver does,
// but writes no more than the device says is free: an OSS emulation can
// report a negative free space while its stream starts, on which the
// driver's own update mixes past the end of its buffer.
void device_update()
{
    static SBYTE block[1 << 16];
    // A device takes at most a second or two ahead; one that is never full
    // would otherwise keep this loop writing for ever, past a stop too.
    const size_t most = static_cast<size_t>(2 * CLOCK_RATE) * bytes_per_sample;
    size_t written_now = 0;
    while (!device_failed && written_now < most && !premature.load(std::memory_order_relaxed)) {
        audio_buf_info space;
        if (ioctl(device, SNDCTL_DSP_GETOSPACE, &space) < 0) {
            oss_update();
            return;
        }
        int size =
            space.fragsize < static_cast<int>(sizeof block) ? space.fragsize : static_cast<int>(sizeof block);
        size -= size % bytes_per_sample;
        if (space.fragments <= 0 || size <= 0 || space.bytes < size)
            return;
        ULONG done = VC_WriteBytes(block, static_cast<ULONG>(size));
        // What is left of the block when a write fails is mixed but never
        // heard: the music goes on without the device (play_to_device).
        if (!write_to_device(reinterpret_cast<const uint8_t *>(block), done, true))
            return;
        written_now += done;
    }
}

bool write_all(const uint8_t *bytes, size_t count)
{
    while (count > 0) {
        ssize_t written = write(device, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            device_failed = true;
            device_error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

bool write_to_device(const uint8_t *bytes, size_t count, bool remember)
{
    static int16_t scaled[4096];
    while (count > 0) {
        size_t size = count;
        const uint8_t *out = bytes;
        if (applied_volume != music_full_volume) {
            size = count < sizeof scaled ? count : sizeof scaled;
            scale_samples(bytes, size / sizeof(int16_t), applied_volume, scaled);
            out = reinterpret_cast<const uint8_t *>(scaled);
        }
        if (!write_all(out, size))
            return false;
        if (remember)
            remember_written(reinterpret_cast<const SBYTE *>(bytes), size);
        bytes += size;
        count -= size;
    }
    return true;
}

// The update once the device has failed: mixes a little and drops it, so
// that the music goes on in real time without sound.
void discard_update()
{
    static SBYTE block[2048];
    VC_WriteBytes(block, sizeof block);
}

// How much the device still holds, in samples: what it says it has queued,
// or where it does not say, its buffer's size less its free space (estimate
// is then set). -1 when it answers neither.
int device_queued(int fd, bool &estimate)
{
    int delay = 0;
    if (ioctl(fd, SNDCTL_DSP_GETODELAY, &delay) == 0) {
        estimate = false;
        return delay / bytes_per_sample;
    }
    audio_buf_info space;
    if (ioctl(fd, SNDCTL_DSP_GETOSPACE, &space) == 0 && space.fragsize > 0) {
        estimate = true;
        int queued = space.fragstotal * space.fragsize - space.bytes;
        return queued > 0 ? queued / bytes_per_sample : 0;
    }
    return -1;
}

// Waits while the show is paused (or until a stop request).
void wait_while_paused()
{
    while (paused.load(std::memory_order_acquire) && !premature.load(std::memory_order_relaxed))
        clock_sleep_until(clock_now() + 0.005);
}

// After a pause: false when the show did not go on from where it paused
// (it ended, or jumped ahead into a run unseen), so that what the device
// held is not heard again.
bool goes_on_from_pause()
{
    return !premature.load(std::memory_order_relaxed) && clock_mode() != ClockMode::frames;
}

// Pauses the device: drops what it holds at once, so that the sound stops
// with the picture, and when the show goes on writes it again, so that the
// music goes on from the sample it stopped at. Returns false when the
// device fails on the way.
// Drops what the device holds, at once, and copies it as mixed into
// unplayed (written_size bytes); returns how many bytes it held.
uint8_t unplayed[written_size];
size_t take_back_queued(int fd)
{
    bool estimate = false;
    int queued = device_queued(fd, estimate);
    if (queued < 0)
        queued = 0;
    size_t bytes = static_cast<size_t>(queued) * bytes_per_sample;
    if (bytes > written_end)
        bytes = written_end;
    if (bytes > written_size)
        bytes = written_size;
    ioctl(fd, SNDCTL_DSP_RESET, nullptr);
    for (size_t i = 0; i < bytes; i++)
        unplayed[i] = written_ring[(written_end - bytes + i) % written_size];
    return bytes;
}

bool pause_device(int fd)
{
    size_t bytes = take_back_queued(fd);
    clock_hold(mixed_samples() - static_cast<int64_t>(bytes / bytes_per_sample));
    wait_while_paused();
    if (!goes_on_from_pause())
        return true;
    applied_volume = music_volume();
    return write_to_device(unplayed, bytes, false);
}

// A new volume: what the device holds is written again at it, so that the
// change is heard at once (a mute within the device's own latency). The
// device holds as much as before, so what is heard keeps its time.
bool apply_volume(int fd)
{
    if (applied_volume == music_volume())
        return true;
    size_t bytes = take_back_queued(fd);
    applied_volume = music_volume();
    return write_to_device(unplayed, bytes, false);
}

void play_for_frames();

// A jump ahead in the middle of a live show (music/clock.h): the device
// drops what it holds, and the music is mixed silently, a small block at a
// time, as fast as the show's unseen frames need it, until the clock goes
// live again.
void fast_run(bool device_open)
{
    if (device_open) {
        ioctl(device, SNDCTL_DSP_RESET, nullptr);
        drv_oss.Update = discard_update;
    }
    mix_into_sink(true, 512);
    play_for_frames();
    mix_into_sink(false, 4096);
    if (device_open)
        drv_oss.Update = device_update;
}

// Plays without a sound device in real time, from stream position `heard`
// heard now on: the stream is heard at the pace of the monotonic clock, and
// the mixer keeps a quarter of a second ahead of it so that every marker is
// known in time.
void play_silently_from(int64_t heard)
{
    constexpr int64_t ahead = CLOCK_RATE / 4;
    double start = clock_now() - static_cast<double>(heard) / CLOCK_RATE;
    clock_played(heard, clock_now());
    while (playing()) {
        double now = clock_now();
        int64_t heard_now = static_cast<int64_t>((now - start) * CLOCK_RATE);
        if (clock_mode() == ClockMode::frames) {
            // A jump ahead: the stream goes on from where the run left it.
            fast_run(false);
            heard_now = mixed_samples();
            now = clock_now();
            start = now - static_cast<double>(heard_now) / CLOCK_RATE;
            clock_played(heard_now, now);
        }
        if (paused.load(std::memory_order_relaxed)) {
            // The stream stands still while the show is paused.
            clock_hold(heard_now);
            wait_while_paused();
            if (!goes_on_from_pause())
                continue;
            now = clock_now();
            start = now - static_cast<double>(heard_now) / CLOCK_RATE;
            clock_played(heard_now, now);
        }
        while (mixed_samples() < heard_now + ahead && playing())
            MikMod_Update();
        clock_mixed(mixed_samples(), false);
        clock_sleep_until(start + static_cast<double>(mixed_samples() - ahead) / CLOCK_RATE);
    }
    clock_mixed(mixed_samples(), true);
    if (!premature.load(std::memory_order_relaxed))
        clock_sleep_until(start + static_cast<double>(mixed_samples()) / CLOCK_RATE);
}

// The device has failed, stopped playing or gone away: the music goes on in
// real time without it, and the pictures keep their time.
void go_on_without_device(const char *why, int64_t heard)
{
    printf("\nThe sound device %s: the show goes on without sound.\n", why);
    fflush(stdout);
    device_abandoned = true;
    drv_oss.Update = discard_update;
    play_silently_from(heard);
}

// Plays through the sound device: the driver tops the device up, the device
// says how much it still holds, so what has been heard is known; the thread
// sleeps until a fragment is free again.
void play_to_device()
{
    int fd = find_device();
    device = fd;
    device_failed = false;
    if (fd < 0) {
        // No descriptor answers: what is heard cannot be known at all.
        go_on_without_device("does not say what it plays", 0);
        return;
    }
    drv_oss.Update = device_update;
    double drain_deadline = 0.0;
    bool said_estimate = false;
    int64_t heard = 0; // the last position the device reported
    double heard_changed = clock_now();
    // The device's first report since it last held nothing (-1: none yet).
    // A sound server may take a while to start a new stream (PulseAudio 17's
    // null sink takes about a second and a half), so a device that has not
    // started is given longer before it counts as stopped. (Started: ten
    // milliseconds played since that report; a server may count a sample
    // or two as played at once.)
    int64_t start_heard = -1;
    for (;;) {
        bool active = playing();
        if (active && clock_mode() == ClockMode::frames) {
            fast_run(true);
            heard_changed = clock_now();
            start_heard = -1;
            continue;
        }
        if (active && paused.load(std::memory_order_relaxed)) {
            pause_device(fd);
            // The time paused is not a stall; and a jump or a stop taken
            // while paused is seen before anything more is mixed.
            heard_changed = clock_now();
            continue;
        }
        if (active) {
            apply_volume(fd);
            MikMod_Update();
        }
        clock_mixed(mixed_samples(), !active);
        if (device_failed) {
            std::string why = "failed (" + std::generic_category().message(device_error) + ")";
            go_on_without_device(why.c_str(), heard);
            return;
        }
        double wait = 0.005;
        bool estimate = false;
        int queued = device_queued(fd, estimate);
        if (queued < 0) {
            go_on_without_device("no longer answers", heard);
            return;
        }
        if (estimate && !said_estimate) {
            printf("\nThe sound device does not say how much it holds: the pictures follow an estimate.\n");
            fflush(stdout);
            said_estimate = true;
        }
        double now = clock_now();
        int64_t played = mixed_samples() - queued;
        if (queued == 0)
            start_heard = -1;
        else if (start_heard < 0)
            start_heard = played;
        bool started = start_heard >= 0 && played - start_heard > CLOCK_RATE / 100;
        if (played != heard || queued == 0)
            heard_changed = now;
        else if (active && now - heard_changed > (started ? 1.0 : 2.5)) {
            // Holding sound and playing none of it for a second (two and a
            // half before it first plays): the sound server has gone or
            // stalled.
            go_on_without_device("stopped playing", heard);
            return;
        }
        heard = played;
        clock_played(played, now);
        audio_buf_info space;
        if (active && ioctl(fd, SNDCTL_DSP_GETOSPACE, &space) == 0 && space.fragsize > 0) {
            int missing = space.fragsize - space.bytes;
            wait = missing > 0 ? static_cast<double>(missing) / bytes_per_sample / CLOCK_RATE : 0.0;
        } else if (!active) {
            // The end: wait for the device to play out what it holds
            // (a device that stalls is given up after two seconds).
            if (drain_deadline == 0.0)
                drain_deadline = now + 2.0;
            if (queued <= 0 || now > drain_deadline)
                return;
            wait = static_cast<double>(queued) / CLOCK_RATE;
        }
        if (premature.load(std::memory_order_relaxed)) {
            // Stopped: what the device still holds is dropped, so that
            // closing it does not wait for it to play out.
            ioctl(fd, SNDCTL_DSP_RESET, nullptr);
            return;
        }
        clock_sleep_until(clock_now() + (wait < 0.002 ? 0.002 : wait > 0.02 ? 0.02 : wait));
    }
}

// Mixes as far as the show's frames need, a block at a time; the show takes
// the stream's pace from its frames. Returns early when the clock goes live.
void play_for_frames()
{
    while (playing()) {
        if (!measuring && !clock_wait_for_request(mixed_samples()))
            break;
        if (clock_mode() != ClockMode::frames)
            return; // a live show's fast run is over: it goes on in real time
        MikMod_Update();
        clock_mixed(mixed_samples(), false);
    }
    clock_mixed(mixed_samples(), true);
    if (!measuring)
        end_of_sound();
}

} // namespace

int64_t song_length(const char *path, std::vector<std::pair<int64_t, int16_t>> *markers)
{
    ClockMode mode = clock_mode();
    auto sink = set_sound_sink(nullptr);
    clock_setup(ClockMode::frames, 0);
    measuring = true;
    playsong(path);
    measuring = false;
    int64_t length = song_state.load(std::memory_order_relaxed) == SONG_PLAYING ? mixed_samples() : 0;
    if (markers)
        *markers = length > 0 ? clock_queued() : std::vector<std::pair<int64_t, int16_t>>();
    // What it queued is forgotten; the module is loaded again to be played.
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
    clock_setup(mode, 0);
    set_sound_sink(sink);
    return length;
}

namespace {

// Mixes the module at path without a device, into a sink of the caller's
// (song_mix, song_order_starts): work(module) mixes; the clock and the
// song's state are as they were afterwards. False when it does not load.
template <class Work> bool mix_unplayed(const char *path, const MusicStart *start, Work work)
{
    ClockMode mode = clock_mode();
    auto sink = set_sound_sink(nullptr);
    clock_setup(ClockMode::frames, 0);
    set_output_settings();
    if (!oss_update)
        oss_update = drv_oss.Update;
    register_drivers(&drv_oss);
    md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
    bool loaded = false;
    if (MikMod_Init("") == 0) {
        MODULE *module = load_kept_song(path, true, false);
        if (module) {
            loaded = true;
            start_song(module, start);
            work(module);
            stop_song(module);
        }
        MikMod_Exit();
    }
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
    clock_setup(mode, 0);
    set_sound_sink(sink);
    return loaded;
}

} // namespace

int64_t song_mix_to(const char *path, const MusicStart *start, int64_t until, std::vector<int16_t> *samples)
{
    int64_t reached = -1;
    bool loaded = mix_unplayed(path, start, [&](MODULE *) {
        static SBYTE block[4096 * 4];
        while (Player_Active() && mixed_samples() < until) {
            int64_t left = until - mixed_samples(); // samples
            ULONG size =
                left < static_cast<int64_t>(sizeof block / 4) ? static_cast<ULONG>(left * 4) : sizeof block;
            ULONG bytes = VC_WriteBytes(block, size);
            if (samples) {
                const int16_t *mixed_now = reinterpret_cast<const int16_t *>(block);
                samples->insert(samples->end(), mixed_now, mixed_now + bytes / 2);
            }
        }
        reached = mixed_samples();
    });
    return loaded ? reached : -1;
}

std::vector<int16_t> song_mix(const char *path, const MusicStart *start)
{
    std::vector<int16_t> samples;
    song_mix_to(path, start, INT64_MAX, &samples);
    return samples;
}

std::vector<int64_t> song_order_starts(const char *path)
{
    std::vector<int64_t> starts;
    mix_unplayed(path, nullptr, [&](MODULE *module) {
        starts.assign(module->numpos, -1);
        static SBYTE block[4096 * 4];
        int64_t position = 0;
        while (Player_Active()) {
            // A tick at a time: each call begins with the player's tick.
            ULONG tick = static_cast<ULONG>(CLOCK_RATE * 125 / (module->bpm * 50));
            size_t size =
                static_cast<size_t>(tick) * 4 < sizeof block ? static_cast<size_t>(tick) * 4 : sizeof block;
            ULONG bytes = VC_WriteBytes(block, static_cast<ULONG>(size));
            if (module->sngpos >= 0 && module->sngpos < module->numpos && starts[module->sngpos] < 0)
                starts[module->sngpos] = position;
            position += bytes / 4;
        }
    });
    return starts;
}

void playsong(const char *path)
{
    set_output_settings();

    if (!oss_update)
        oss_update = drv_oss.Update;
    register_drivers(&drv_oss);
    drv_oss.Update = oss_update;
    // Mixed for a rendering's frames into the sink, never to a device. A live
    // show's fast run opens the device it goes on to, writing nothing to it.
    bool rendered = clock_mode() == ClockMode::frames && !clock_fast_forwarding();
    if (rendered)
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
    // A fast run mixes small blocks, so that it ends close to where the show
    // goes live.
    mix_into_sink(clock_mode() == ClockMode::frames, rendered ? 4096 : 512);

    if (MikMod_Init("")) {
        // OSS said it was there but could not be opened: play without sound,
        // so that the markers still arrive.
        printf("Could not open the sound device (%s), playing without sound.\n",
               MikMod_strerror(MikMod_errno));
        fflush(stdout);
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
        MikMod_Init("");
    }

    MODULE *module = load_kept_song(path, measuring, false);
    if (!module) {
        MikMod_Exit();
        return;
    }

    start_song(module, measuring ? nullptr : take_music_start());
    if (clock_mode() == ClockMode::immediate) {
        while (playing()) {
            MikMod_Update();
            usleep(1);
        }
    } else {
        if (clock_mode() == ClockMode::frames) {
            // A fast run mixes silently (the no-sound driver into no sink).
            if (md_driver == &drv_oss)
                drv_oss.Update = discard_update;
            play_for_frames();
            mix_into_sink(false, 4096);
        }
        // Live, from where the fast run left the music (or its start).
        if (clock_mode() == ClockMode::heard) {
            if (md_driver == &drv_oss)
                play_to_device();
            else
                play_silently_from(mixed_samples());
        }
    }
    stop_song(module);
    if (!measuring)
        song_state.store(SONG_ENDED, std::memory_order_relaxed);
    // The library is shut down after every use: the device is closed, its
    // buffers released, and the next playsong starts it afresh.
    void (*oss_exit)(void) = drv_oss.Exit;
    if (device_abandoned && md_driver == &drv_oss)
        drv_oss.Exit = release_mixer_only;
    MikMod_Exit();
    drv_oss.Exit = oss_exit;
    device_abandoned = false;
}

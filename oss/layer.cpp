// The program's OSS layer: preloaded (LD_PRELOAD=libvorn-oss.so), it takes the
// calls that libmikmod's OSS driver and the player make on /dev/dsp and plays
// them through ALSA (the "default" PCM, or the one VORN_OSS_PCM names).
//
// Fork safety: the check "is this descriptor the device?" on every call is a
// look at a fixed table of atomics, and the real functions are resolved when
// the library loads, so that a child forked while another thread plays (SDL's
// D-Bus start does) goes straight to libc for every file, and only closes the
// device's descriptor, never touching ALSA. The one lock, a device's own, is
// taken only for that device by the process that opened it.
// VORN_OSS_LOG=1 writes each request on the device to standard error.
#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/soundcard.h>
#include <sys/types.h>
#include <unistd.h>

// The functions taken over, under names of their own: the C library's headers
// declare some of them otherwise (a fortified build wraps open; a build with
// 64-bit file offsets renames it open64), which these names stay clear of.
#define VORN_EXPORT __attribute__((visibility("default")))
extern "C" {
VORN_EXPORT int layer_open(const char *path, int flags, ...) __asm__("open");
VORN_EXPORT int layer_open64(const char *path, int flags, ...) __asm__("open64");
VORN_EXPORT int layer_openat(int dir, const char *path, int flags, ...) __asm__("openat");
VORN_EXPORT int layer_openat64(int dir, const char *path, int flags, ...) __asm__("openat64");
VORN_EXPORT int layer_open_2(const char *path, int flags) __asm__("__open_2");
VORN_EXPORT int layer_open64_2(const char *path, int flags) __asm__("__open64_2");
VORN_EXPORT int layer_openat_2(int dir, const char *path, int flags) __asm__("__openat_2");
VORN_EXPORT int layer_openat64_2(int dir, const char *path, int flags) __asm__("__openat64_2");
VORN_EXPORT int layer_ioctl(int fd, unsigned long request, ...) __asm__("ioctl");
VORN_EXPORT ssize_t layer_write(int fd, const void *data, size_t size) __asm__("write");
VORN_EXPORT int layer_close(int fd) __asm__("close");
VORN_EXPORT int layer_fcntl(int fd, int command, ...) __asm__("fcntl");
VORN_EXPORT int layer_fcntl64(int fd, int command, ...) __asm__("fcntl64");
}

namespace {

// ------------------------------------------------------------ the real calls
using OpenatCall = int (*)(int, const char *, int, ...);
using Open2Call = int (*)(const char *, int);
using Openat2Call = int (*)(int, const char *, int);
using IoctlCall = int (*)(int, unsigned long, ...);
using WriteCall = ssize_t (*)(int, const void *, size_t);
using CloseCall = int (*)(int);
using FcntlCall = int (*)(int, int, ...);

// Each real function, found once when the library loads (or, should a call
// come before that, at the call).
template <typename Call> struct Real {
    const char *name;
    std::atomic<Call> call{nullptr};

    Call get()
    {
        Call found = call.load(std::memory_order_acquire);
        if (!found) {
            found = reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
            call.store(found, std::memory_order_release);
        }
        return found;
    }
};

Real<OpenatCall> real_openat{"openat"}, real_openat64{"openat64"};
Real<Open2Call> real_open_2{"__open_2"}, real_open64_2{"__open64_2"};
Real<Openat2Call> real_openat_2{"__openat_2"}, real_openat64_2{"__openat64_2"};
Real<IoctlCall> real_ioctl{"ioctl"};
Real<WriteCall> real_write{"write"};
Real<CloseCall> real_close{"close"};
Real<FcntlCall> real_fcntl{"fcntl"}, real_fcntl64{"fcntl64"};

__attribute__((constructor)) void resolve_real_calls()
{
    real_openat.get(), real_openat64.get();
    real_open_2.get(), real_open64_2.get(), real_openat_2.get(), real_openat64_2.get();
    real_ioctl.get(), real_write.get(), real_close.get(), real_fcntl.get(), real_fcntl64.get();
}

// ------------------------------------------------------------ the devices
// A device opened through the layer. Its descriptor is a real one (of
// /dev/null), so that numbers stay unique and fcntl works; `fd` is -1 while
// the slot is free.
struct Device {
    std::atomic<int> fd{-1};
    std::atomic<bool> taken{false};
    pid_t owner = 0; // the process that opened it
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    snd_pcm_t *pcm = nullptr;
    bool log = false;
    // What the program asked for; applied to the PCM when it is first used.
    int format = AFMT_U8, channels = 1, rate = 8000;
    int fragment_count = 16, fragment_shift = 12; // SNDCTL_DSP_SETFRAGMENT
    bool changed = true;                          // not applied yet
    // What the PCM took.
    int frame_bytes = 1;
    snd_pcm_uframes_t period = 0, buffer = 0;
    // The bytes of a frame written only in part, held until it is whole.
    unsigned char partial[64] = {};
    size_t partial_bytes = 0;
};

constexpr int max_devices = 8;
Device devices[max_devices];

// The device whose descriptor fd is, opened by this process; nullptr for any
// other descriptor, and for every descriptor in a forked child.
Device *device_of(int fd)
{
    if (fd < 0)
        return nullptr;
    for (Device &d : devices)
        if (d.fd.load(std::memory_order_acquire) == fd)
            return d.owner == getpid() ? &d : nullptr;
    return nullptr;
}

bool is_device_path(const char *path)
{
    return path && strcmp(path, "/dev/dsp") == 0;
}

bool setting_on(const char *name)
{
    const char *value = getenv(name);
    return value && value[0] == '1';
}

void say(const Device &d, const char *format, ...) __attribute__((format(printf, 2, 3)));
void say(const Device &d, const char *format, ...)
{
    if (!d.log)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (length < 0)
        return;
    size_t size =
        static_cast<size_t>(length) < sizeof line - 1 ? static_cast<size_t>(length) : sizeof line - 2;
    line[size] = '\n';
    (void)!real_write.get()(2, line, size + 1);
}

// ALSA's own complaints go to standard error only with VORN_OSS_LOG=1: the
// program says in its own words when the device cannot be had.
void quiet(const char *, int, const char *, int, const char *, ...) {}

struct Held {
    explicit Held(Device &d) : device(d) { pthread_mutex_lock(&device.lock); }
    ~Held() { pthread_mutex_unlock(&device.lock); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    Device &device;
};

// ------------------------------------------------------------ formats
struct Format {
    int oss;
    snd_pcm_format_t alsa;
};
constexpr Format formats[] = {
    {AFMT_U8, SND_PCM_FORMAT_U8},         {AFMT_S8, SND_PCM_FORMAT_S8},
    {AFMT_S16_LE, SND_PCM_FORMAT_S16_LE}, {AFMT_S16_BE, SND_PCM_FORMAT_S16_BE},
    {AFMT_U16_LE, SND_PCM_FORMAT_U16_LE}, {AFMT_U16_BE, SND_PCM_FORMAT_U16_BE},
};

snd_pcm_format_t alsa_format(int oss)
{
    for (const Format &f : formats)
        if (f.oss == oss)
            return f.alsa;
    return SND_PCM_FORMAT_UNKNOWN;
}

// The PCM's whole range of settings, narrowed to interleaved writes; false
// when the PCM has none.
bool any_settings(snd_pcm_t *pcm, snd_pcm_hw_params_t *hw)
{
    return snd_pcm_hw_params_any(pcm, hw) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0;
}

// The setting the PCM grants for what was asked, given the ones asked
// before it (OSS sets the format, then the channels, then the rate).
enum class Setting { format, channels, rate };
int granted(Device &d, Setting setting, int asked)
{
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (!any_settings(d.pcm, hw))
        return asked;
    if (setting == Setting::format) {
        if (alsa_format(asked) != SND_PCM_FORMAT_UNKNOWN &&
            snd_pcm_hw_params_test_format(d.pcm, hw, alsa_format(asked)) == 0)
            return asked;
        return AFMT_S16_NE; // the nearest a device takes, as an OSS driver answers
    }
    (void)snd_pcm_hw_params_set_format(d.pcm, hw, alsa_format(d.format));
    unsigned int channels = static_cast<unsigned int>(setting == Setting::channels ? asked : d.channels);
    if (snd_pcm_hw_params_set_channels_near(d.pcm, hw, &channels) < 0)
        return setting == Setting::channels ? d.channels : d.rate;
    if (setting == Setting::channels)
        return static_cast<int>(channels);
    unsigned int rate = static_cast<unsigned int>(asked);
    int direction = 0;
    if (snd_pcm_hw_params_set_rate_near(d.pcm, hw, &rate, &direction) < 0)
        return d.rate;
    return static_cast<int>(rate);
}

// Applies what was asked to the PCM, when something changed since: the
// format, channels and rate, and the fragments as its period (the fragment's
// size) and buffer (their count), the nearest it takes. Playing starts once a
// fragment is written. False, with errno, when the PCM takes none of it.
bool apply(Device &d)
{
    if (!d.changed)
        return true;
    snd_pcm_hw_params_t *hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_sw_params_t *sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if (d.buffer > 0)
        (void)snd_pcm_drop(d.pcm);
    snd_pcm_format_t format = alsa_format(d.format);
    unsigned int channels = static_cast<unsigned int>(d.channels), rate = static_cast<unsigned int>(d.rate);
    int frame_bytes = snd_pcm_format_physical_width(format) / 8 * d.channels;
    snd_pcm_uframes_t period = frame_bytes > 0 ? (snd_pcm_uframes_t{1} << d.fragment_shift) / frame_bytes : 0;
    if (period == 0)
        period = 1;
    snd_pcm_uframes_t buffer = period * static_cast<snd_pcm_uframes_t>(d.fragment_count);
    int err = any_settings(d.pcm, hw) ? 0 : -EINVAL;
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(d.pcm, hw, format);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels_near(d.pcm, hw, &channels);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate_near(d.pcm, hw, &rate, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_size_near(d.pcm, hw, &period, nullptr);
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(d.pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(d.pcm, hw);
    if (err >= 0) {
        (void)snd_pcm_hw_params_get_period_size(hw, &d.period, nullptr);
        (void)snd_pcm_hw_params_get_buffer_size(hw, &d.buffer);
        d.frame_bytes = frame_bytes;
        err = snd_pcm_sw_params_current(d.pcm, sw);
    }
    if (err >= 0)
        err = snd_pcm_sw_params_set_start_threshold(d.pcm, sw, d.period);
    if (err >= 0)
        err = snd_pcm_sw_params_set_avail_min(d.pcm, sw, d.period);
    if (err >= 0)
        err = snd_pcm_sw_params(d.pcm, sw);
    say(d, "vorn-oss: format %d, %d channels, %d Hz, %d x %d bytes asked: period %lu, buffer %lu frames (%s)",
        d.format, d.channels, d.rate, d.fragment_count, 1 << d.fragment_shift,
        static_cast<unsigned long>(d.period), static_cast<unsigned long>(d.buffer),
        err < 0 ? snd_strerror(err) : "taken");
    if (err < 0) {
        d.buffer = 0;
        errno = EIO;
        return false;
    }
    d.changed = false;
    d.partial_bytes = 0;
    return true;
}

// After an underrun (or a suspend) the PCM is made ready again, silently;
// false, with errno, when it cannot be.
bool recovered(Device &d, int err)
{
    if (snd_pcm_recover(d.pcm, err, 1) >= 0)
        return true;
    errno = EIO;
    return false;
}

// The frames the PCM holds, not yet heard; -1 with errno when it no longer
// answers.
snd_pcm_sframes_t held_frames(Device &d)
{
    snd_pcm_state_t state = snd_pcm_state(d.pcm);
    if (state == SND_PCM_STATE_XRUN)
        return recovered(d, -EPIPE) ? 0 : -1;
    if (state == SND_PCM_STATE_PREPARED) {
        // Not started yet: everything written is still there.
        snd_pcm_sframes_t avail = snd_pcm_avail(d.pcm);
        if (avail < 0)
            return recovered(d, static_cast<int>(avail)) ? 0 : -1;
        return avail < static_cast<snd_pcm_sframes_t>(d.buffer)
                   ? static_cast<snd_pcm_sframes_t>(d.buffer) - avail
                   : 0;
    }
    if (state != SND_PCM_STATE_RUNNING)
        return 0;
    snd_pcm_sframes_t delay = 0;
    int err = snd_pcm_delay(d.pcm, &delay);
    if (err == -EPIPE || err == -ESTRPIPE)
        return recovered(d, err) ? 0 : -1;
    if (err < 0) {
        errno = EIO;
        return -1;
    }
    return delay > 0 ? delay : 0;
}

// The frames free for writing, at most the buffer; -1 with errno.
snd_pcm_sframes_t free_frames(Device &d)
{
    snd_pcm_sframes_t avail = snd_pcm_avail(d.pcm);
    if (avail == -EPIPE || avail == -ESTRPIPE) {
        if (!recovered(d, static_cast<int>(avail)))
            return -1;
        avail = snd_pcm_avail(d.pcm);
    }
    if (avail < 0) {
        errno = EIO;
        return -1;
    }
    return avail < static_cast<snd_pcm_sframes_t>(d.buffer) ? avail
                                                            : static_cast<snd_pcm_sframes_t>(d.buffer);
}

// Writes whole frames, recovering from underruns; how many were written, or
// the (negative) error when none was.
snd_pcm_sframes_t write_frames(Device &d, const unsigned char *bytes, snd_pcm_uframes_t frames)
{
    snd_pcm_uframes_t done = 0;
    while (done < frames) {
        snd_pcm_sframes_t n =
            snd_pcm_writei(d.pcm, bytes + done * static_cast<size_t>(d.frame_bytes), frames - done);
        if (n == -EPIPE || n == -ESTRPIPE) {
            if (snd_pcm_recover(d.pcm, static_cast<int>(n), 1) < 0)
                return done > 0 ? static_cast<snd_pcm_sframes_t>(done) : n;
            continue;
        }
        if (n < 0)
            return done > 0 ? static_cast<snd_pcm_sframes_t>(done) : n;
        done += static_cast<snd_pcm_uframes_t>(n);
    }
    return static_cast<snd_pcm_sframes_t>(done);
}

ssize_t device_write(Device &d, const void *data, size_t size)
{
    Held held(d);
    if (!apply(d))
        return -1;
    const auto *bytes = static_cast<const unsigned char *>(data);
    const auto frame = static_cast<size_t>(d.frame_bytes);
    size_t taken = 0;
    // A frame begun by the last write is made whole first.
    if (d.partial_bytes > 0) {
        size_t more = frame - d.partial_bytes < size ? frame - d.partial_bytes : size;
        memcpy(d.partial + d.partial_bytes, bytes, more);
        if (d.partial_bytes + more < frame) {
            d.partial_bytes += more;
            return static_cast<ssize_t>(size);
        }
        snd_pcm_sframes_t n = write_frames(d, d.partial, 1);
        if (n < 0) {
            errno = n == -EAGAIN ? EAGAIN : n == -EINTR ? EINTR : EIO;
            return -1;
        }
        d.partial_bytes = 0;
        taken = more;
    }
    snd_pcm_uframes_t frames = (size - taken) / frame;
    if (frames > 0) {
        snd_pcm_sframes_t n = write_frames(d, bytes + taken, frames);
        if (n < 0) {
            if (taken > 0)
                return static_cast<ssize_t>(taken);
            errno = n == -EAGAIN ? EAGAIN : n == -EINTR ? EINTR : EIO;
            say(d, "vorn-oss: write of %zu bytes: %s", size, snd_strerror(static_cast<int>(n)));
            return -1;
        }
        taken += static_cast<size_t>(n) * frame;
        if (static_cast<snd_pcm_uframes_t>(n) < frames)
            return static_cast<ssize_t>(taken);
    }
    // Less than a frame left: kept for the next write.
    d.partial_bytes = size - taken;
    memcpy(d.partial, bytes + taken, d.partial_bytes);
    return static_cast<ssize_t>(size);
}

int invalid()
{
    errno = EINVAL;
    return -1;
}

int device_ioctl(Device &d, unsigned long request, void *argument)
{
    Held held(d);
    auto *value = static_cast<int *>(argument);
    switch (request) {
    case SNDCTL_DSP_SETFRAGMENT: {
        if (!value)
            return invalid();
        int count = (*value >> 16) & 0x7fff, shift = *value & 0xffff;
        d.fragment_count = count < 2 ? 2 : count > 1024 ? 1024 : count;
        d.fragment_shift = shift < 4 ? 4 : shift > 17 ? 17 : shift;
        d.changed = true;
        say(d, "vorn-oss: SETFRAGMENT %d x 2^%d", count, shift);
        return 0;
    }
    case SNDCTL_DSP_SETFMT: {
        if (!value)
            return invalid();
        if (*value != AFMT_QUERY) {
            d.format = granted(d, Setting::format, *value);
            d.changed = true;
        }
        say(d, "vorn-oss: SETFMT %d: %d", *value, d.format);
        *value = d.format;
        return 0;
    }
    case SNDCTL_DSP_CHANNELS:
    case SNDCTL_DSP_STEREO: {
        if (!value)
            return invalid();
        bool stereo = request == SNDCTL_DSP_STEREO;
        int asked = stereo ? (*value ? 2 : 1) : *value;
        // At most 16 channels, so that a frame fits in Device::partial.
        d.channels = granted(d, Setting::channels, asked < 1 ? 1 : asked > 16 ? 16 : asked);
        d.changed = true;
        say(d, "vorn-oss: %s %d: %d channels", stereo ? "STEREO" : "CHANNELS", *value, d.channels);
        *value = stereo ? (d.channels >= 2 ? 1 : 0) : d.channels;
        return 0;
    }
    case SNDCTL_DSP_SPEED: {
        if (!value)
            return invalid();
        d.rate = granted(d, Setting::rate, *value < 1000 ? 1000 : *value);
        d.changed = true;
        say(d, "vorn-oss: SPEED %d: %d Hz", *value, d.rate);
        *value = d.rate;
        return 0;
    }
    case SNDCTL_DSP_GETFMTS: {
        if (!value)
            return invalid();
        snd_pcm_hw_params_t *hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        *value = 0;
        if (any_settings(d.pcm, hw))
            for (const Format &f : formats)
                if (snd_pcm_hw_params_test_format(d.pcm, hw, f.alsa) == 0)
                    *value |= f.oss;
        return 0;
    }
    case SNDCTL_DSP_GETBLKSIZE:
        if (!value || !apply(d))
            return value ? -1 : invalid();
        *value = static_cast<int>(d.period) * d.frame_bytes;
        return 0;
    case SNDCTL_DSP_GETOSPACE: {
        auto *space = static_cast<audio_buf_info *>(argument);
        if (!space || !apply(d))
            return space ? -1 : invalid();
        snd_pcm_sframes_t free = free_frames(d);
        if (free < 0)
            return -1;
        int fragment = static_cast<int>(d.period) * d.frame_bytes;
        // The bytes of a frame begun count as held.
        int bytes = static_cast<int>(free) * d.frame_bytes - static_cast<int>(d.partial_bytes);
        space->bytes = bytes > 0 ? bytes : 0;
        space->fragsize = fragment;
        space->fragstotal = static_cast<int>(d.buffer / d.period);
        space->fragments = space->bytes / fragment;
        return 0;
    }
    case SNDCTL_DSP_GETODELAY: {
        if (!value || !apply(d))
            return value ? -1 : invalid();
        snd_pcm_sframes_t frames = held_frames(d);
        if (frames < 0)
            return -1;
        *value = static_cast<int>(frames) * d.frame_bytes + static_cast<int>(d.partial_bytes);
        return 0;
    }
    case SNDCTL_DSP_RESET:
        // What the device holds is dropped at once.
        if (d.buffer > 0) {
            (void)snd_pcm_drop(d.pcm);
            (void)snd_pcm_prepare(d.pcm);
        }
        d.partial_bytes = 0;
        say(d, "vorn-oss: RESET");
        return 0;
    case SNDCTL_DSP_POST:
        // A pause in the output: what was written plays even if it is less
        // than a fragment.
        if (d.buffer > 0 && snd_pcm_state(d.pcm) == SND_PCM_STATE_PREPARED && held_frames(d) > 0)
            (void)snd_pcm_start(d.pcm);
        say(d, "vorn-oss: POST");
        return 0;
    case SNDCTL_DSP_SYNC:
        // Plays out what was written, then stands ready for more.
        if (d.buffer > 0) {
            (void)snd_pcm_nonblock(d.pcm, 0);
            (void)snd_pcm_drain(d.pcm);
            (void)snd_pcm_prepare(d.pcm);
            int flags = real_fcntl.get()(d.fd.load(std::memory_order_relaxed), F_GETFL);
            (void)snd_pcm_nonblock(d.pcm, flags >= 0 && (flags & O_NONBLOCK) ? 1 : 0);
        }
        say(d, "vorn-oss: SYNC");
        return 0;
    case SNDCTL_DSP_NONBLOCK: {
        int fd = d.fd.load(std::memory_order_relaxed);
        int flags = real_fcntl.get()(fd, F_GETFL);
        if (flags < 0 || real_fcntl.get()(fd, F_SETFL, flags | O_NONBLOCK) < 0)
            return -1;
        (void)snd_pcm_nonblock(d.pcm, 1);
        return 0;
    }
    default: say(d, "vorn-oss: request 0x%lx is not known here", request); return invalid();
    }
}

int device_close(Device &d, int fd)
{
    {
        Held held(d);
        say(d, "vorn-oss: close");
        // What is left is dropped: the program waits for its sound to play
        // out before it closes the device.
        (void)snd_pcm_close(d.pcm);
        d.pcm = nullptr;
        d.fd.store(-1, std::memory_order_release);
    }
    d.taken.store(false, std::memory_order_release);
    return real_close.get()(fd);
}

// Opens the device for writing: the PCM without waiting (a device another
// program holds is busy at once, as OSS says), then waiting or not as the
// flags say. -1 with errno when the PCM cannot be opened.
int device_open(int flags)
{
    if ((flags & O_ACCMODE) == O_RDONLY) {
        errno = ENODEV; // this layer only plays
        return -1;
    }
    bool log = setting_on("VORN_OSS_LOG");
    if (!log)
        snd_lib_error_set_handler(quiet);
    const char *name = getenv("VORN_OSS_PCM");
    if (!name || !*name)
        name = "default";
    snd_pcm_t *pcm = nullptr;
    int err = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (log) {
        char line[200];
        int length = snprintf(line, sizeof line, "vorn-oss: open /dev/dsp as ALSA's \"%s\": %s\n", name,
                              err < 0 ? snd_strerror(err) : "open");
        if (length > 0)
            (void)!real_write.get()(2, line,
                                    static_cast<size_t>(length) < sizeof line ? length : sizeof line - 1);
    }
    if (err < 0) {
        errno = -err;
        return -1;
    }
    if (!(flags & O_NONBLOCK))
        (void)snd_pcm_nonblock(pcm, 0);
    Device *slot = nullptr;
    for (Device &d : devices) {
        bool free = false;
        if (d.taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) {
            slot = &d;
            break;
        }
    }
    int fd =
        slot ? real_openat.get()(AT_FDCWD, "/dev/null", flags & (O_ACCMODE | O_NONBLOCK | O_CLOEXEC)) : -1;
    if (fd < 0) {
        int error = slot ? errno : EMFILE;
        if (slot)
            slot->taken.store(false, std::memory_order_release);
        (void)snd_pcm_close(pcm);
        errno = error;
        return -1;
    }
    Device &d = *slot;
    {
        Held held(d);
        d.owner = getpid();
        d.pcm = pcm;
        d.log = log;
        d.format = AFMT_U8, d.channels = 1, d.rate = 8000;
        d.fragment_count = 16, d.fragment_shift = 12;
        d.changed = true;
        d.frame_bytes = 1, d.period = 0, d.buffer = 0;
        d.partial_bytes = 0;
    }
    d.fd.store(fd, std::memory_order_release);
    return fd;
}

int any_ioctl(int fd, unsigned long request, va_list args)
{
    void *argument = va_arg(args, void *);
    Device *d = device_of(fd);
    return d ? device_ioctl(*d, request, argument) : real_ioctl.get()(fd, request, argument);
}

// fcntl on any descriptor: on the device, a change of its flags sets the
// PCM waiting or not as well.
int any_fcntl(int fd, int command, va_list args, Real<FcntlCall> &next)
{
    void *argument = va_arg(args, void *);
    Device *d = device_of(fd);
    int result = next.get()(fd, command, argument);
    if (d && command == F_SETFL && result == 0) {
        Held held(*d);
        bool nonblocking = static_cast<int>(reinterpret_cast<intptr_t>(argument)) & O_NONBLOCK;
        (void)snd_pcm_nonblock(d->pcm, nonblocking ? 1 : 0);
    }
    return result;
}

// An open of any file: /dev/dsp through the layer, anything else by next (the
// real openat or openat64; open is openat in the current folder). The mode
// follows the flags only when they create a file.
int any_open(int dir, const char *path, int flags, va_list args, Real<OpenatCall> &next)
{
    if (is_device_path(path))
        return device_open(flags);
    mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    return next.get()(dir, path, flags, mode);
}

} // namespace

// ------------------------------------------------------------ the calls taken
// Returns call's result, with args the variable arguments after last.
#define WITH_ARGUMENTS(last, call)                                                                           \
    va_list args;                                                                                            \
    va_start(args, last);                                                                                    \
    auto result = call;                                                                                      \
    va_end(args);                                                                                            \
    return result

int layer_open(const char *path, int flags, ...)
{
    WITH_ARGUMENTS(flags, any_open(AT_FDCWD, path, flags, args, real_openat));
}
int layer_open64(const char *path, int flags, ...)
{
    WITH_ARGUMENTS(flags, any_open(AT_FDCWD, path, flags, args, real_openat64));
}
int layer_openat(int dir, const char *path, int flags, ...)
{
    WITH_ARGUMENTS(flags, any_open(dir, path, flags, args, real_openat));
}
int layer_openat64(int dir, const char *path, int flags, ...)
{
    WITH_ARGUMENTS(flags, any_open(dir, path, flags, args, real_openat64));
}

// The fortified opens, which check that a mode comes where one is needed.
int layer_open_2(const char *path, int flags)
{
    return is_device_path(path) ? device_open(flags) : real_open_2.get()(path, flags);
}
int layer_open64_2(const char *path, int flags)
{
    return is_device_path(path) ? device_open(flags) : real_open64_2.get()(path, flags);
}
int layer_openat_2(int dir, const char *path, int flags)
{
    return is_device_path(path) ? device_open(flags) : real_openat_2.get()(dir, path, flags);
}
int layer_openat64_2(int dir, const char *path, int flags)
{
    return is_device_path(path) ? device_open(flags) : real_openat64_2.get()(dir, path, flags);
}

int layer_ioctl(int fd, unsigned long request, ...)
{
    WITH_ARGUMENTS(request, any_ioctl(fd, request, args));
}

ssize_t layer_write(int fd, const void *data, size_t size)
{
    Device *d = device_of(fd);
    return d ? device_write(*d, data, size) : real_write.get()(fd, data, size);
}

int layer_close(int fd)
{
    Device *d = device_of(fd);
    if (d)
        return device_close(*d, fd);
    // In a forked child the device's descriptor is only closed: the slot is
    // the child's own copy, freed without a lock and without ALSA.
    for (Device &other : devices)
        if (fd >= 0 && other.fd.load(std::memory_order_acquire) == fd) {
            other.fd.store(-1, std::memory_order_release);
            other.taken.store(false, std::memory_order_release);
        }
    return real_close.get()(fd);
}

int layer_fcntl(int fd, int command, ...)
{
    WITH_ARGUMENTS(command, any_fcntl(fd, command, args, real_fcntl));
}
int layer_fcntl64(int fd, int command, ...)
{
    WITH_ARGUMENTS(command, any_fcntl(fd, command, args, real_fcntl64));
}

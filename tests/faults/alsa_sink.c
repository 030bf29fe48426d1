/* A sound device for the fault table (scripts/faults) where there is no
 * sound hardware and no sound server: an ALSA plugin that plays in real time
 * (its queue drains at the stream's rate, as a card's does) and keeps what
 * it plays in a file, up to a cap. In an ALSA configuration:
 *   pcm_type.vorn_sink { lib "/path/to/libasound_module_pcm_vorn_sink.so" }
 *   pcm.!default { type vorn_sink; file "/path/to/sound.raw"; max_bytes 4000000 }
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

typedef struct {
    snd_pcm_ioplug_t io;
    int out;             /* the file */
    long long cap, kept; /* bytes at most, bytes kept so far */
    double played;       /* frames played since the stream was prepared */
    double last;         /* when the play position was last moved on */
} Sink;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int frame_bytes(snd_pcm_ioplug_t *io)
{
    return snd_pcm_format_physical_width(io->format) / 8 * (int)io->channels;
}

/* Moves the play position on by the time since the last move, never past
 * what has been written. */
static void play_on(Sink *sink)
{
    double t = now();
    if (sink->io.state == SND_PCM_STATE_RUNNING || sink->io.state == SND_PCM_STATE_DRAINING) {
        double played = sink->played + (t - sink->last) * sink->io.rate;
        double written = (double)sink->io.appl_ptr;
        sink->played = played < written ? played : written;
    }
    sink->last = t;
}

static snd_pcm_sframes_t sink_pointer(snd_pcm_ioplug_t *io)
{
    Sink *sink = io->private_data;
    play_on(sink);
    return (snd_pcm_sframes_t)((snd_pcm_uframes_t)sink->played % io->buffer_size);
}

static snd_pcm_sframes_t sink_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                       snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    Sink *sink = io->private_data;
    const char *data = (const char *)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
    long long bytes = (long long)size * frame_bytes(io);
    if (sink->kept + bytes > sink->cap)
        bytes = sink->cap - sink->kept;
    while (bytes > 0) {
        ssize_t done = write(sink->out, data, (size_t)bytes);
        if (done <= 0)
            break;
        sink->kept += done;
        data += done;
        bytes -= done;
    }
    return (snd_pcm_sframes_t)size;
}

static int sink_start(snd_pcm_ioplug_t *io)
{
    Sink *sink = io->private_data;
    sink->last = now();
    return 0;
}

static int sink_stop(snd_pcm_ioplug_t *io)
{
    (void)io;
    return 0;
}

static int sink_prepare(snd_pcm_ioplug_t *io)
{
    Sink *sink = io->private_data;
    sink->played = 0.0;
    sink->last = now();
    return 0;
}

/* The poll descriptor is a timer ticking every 5 ms: the writer wakes then
 * and finds room as the queue drains. */
static int sink_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *fds, unsigned int count,
                             unsigned short *revents)
{
    (void)io;
    uint64_t ticks;
    if (count == 1 && (fds[0].revents & POLLIN))
        (void)!read(fds[0].fd, &ticks, sizeof ticks);
    *revents = count == 1 && (fds[0].revents & POLLIN) ? POLLOUT : 0;
    return 0;
}

static int sink_close(snd_pcm_ioplug_t *io)
{
    Sink *sink = io->private_data;
    close(sink->out);
    close(io->poll_fd);
    free(sink);
    return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .start = sink_start,
    .stop = sink_stop,
    .pointer = sink_pointer,
    .transfer = sink_transfer,
    .close = sink_close,
    .prepare = sink_prepare,
    .poll_revents = sink_poll_revents,
};

SND_PCM_PLUGIN_DEFINE_FUNC(vorn_sink)
{
    (void)root; /* the whole configuration: this device needs only its own */
    const char *path = NULL;
    long cap = 4000000;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf)
    {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
            continue;
        if (!strcmp(id, "file") && snd_config_get_string(n, &path) == 0)
            continue;
        if (!strcmp(id, "max_bytes") && snd_config_get_integer(n, &cap) == 0)
            continue;
        SNDERR("vorn_sink: unknown or bad field %s", id);
        return -EINVAL;
    }
    if (!path || stream != SND_PCM_STREAM_PLAYBACK)
        return -EINVAL;
    Sink *sink = calloc(1, sizeof *sink);
    if (!sink)
        return -ENOMEM;
    sink->cap = cap;
    sink->out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    struct itimerspec every = {{0, 5000000}, {0, 5000000}};
    if (sink->out < 0 || timer < 0 || timerfd_settime(timer, 0, &every, NULL) < 0) {
        int error = errno;
        if (sink->out >= 0)
            close(sink->out);
        if (timer >= 0)
            close(timer);
        free(sink);
        return -error;
    }
    sink->io.version = SND_PCM_IOPLUG_VERSION;
    sink->io.name = "vorn sink";
    sink->io.callback = &callbacks;
    sink->io.private_data = sink;
    sink->io.poll_fd = timer;
    sink->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&sink->io, name, stream, mode);
    if (err < 0) {
        close(sink->out);
        close(timer);
        free(sink);
        return err;
    }
    static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_U8};
    if ((err = snd_pcm_ioplug_set_param_list(&sink->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&sink->io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_RATE, 8000, 48000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 16)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&sink->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&sink->io);
        return err;
    }
    *pcmp = sink->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(vorn_sink);

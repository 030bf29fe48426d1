/* A sound device that misbehaves, for the fault table (scripts/faults) and
 * the stop race (tests/stop_race.sh): preloaded ahead of the OSS emulation,
 * it refuses the output-delay request
 * and says only its free space (VORN_SHIM_NO_ODELAY=1), fails every write from some seconds after the
 * first one on (VORN_SHIM_FAIL_AFTER=SECONDS), or takes every write and
 * plays none of it (VORN_SHIM_SWALLOW=1: its queue fills and stays full), or
 * takes every write at once and is never full (VORN_SHIM_BOTTOMLESS=1).
 * VORN_SHIM_CLOSE_HANGS=1: closing the device never returns, as closing a
 * stream that never started can in a sound server's plugin.
 * VORN_SHIM_SLOW_ODELAY=MS: the output-delay request answers only after MS
 * milliseconds, as a sound server's round trip can.
 * VORN_SHIM_COUNT=FILE writes the device's own count at each free-space
 * request: "<monotonic seconds> <bytes written> <bytes it still holds>". */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <time.h>
#include <unistd.h>

/* The sound device's descriptor: the first one that answers the free-space
 * or the output-delay request. */
static int dsp_fd = -1;
/* Bytes written to the device (taken in, when it swallows them). */
static long long written = 0;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static int setting(const char *name)
{
    const char *value = getenv(name);
    return value && *value == '1';
}

/* A line of the count, at most a bounded number of them. */
static void count_line(int (*next)(int, unsigned long, ...), int fd)
{
    static FILE *count = NULL;
    static long lines = 0;
    const char *path = getenv("VORN_SHIM_COUNT");
    if (!path || lines >= 200000)
        return;
    if (!count) {
        count = fopen(path, "w");
        if (!count)
            return;
        setvbuf(count, NULL, _IOLBF, 0);
    }
    int held = 0;
    if (next(fd, SNDCTL_DSP_GETODELAY, &held) == 0)
        fprintf(count, "%.6f %lld %d\n", now(), written, held);
    lines++;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*next)(int, unsigned long, ...);
    if (!next)
        next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void *argument = va_arg(args, void *);
    va_end(args);
    if (request == SNDCTL_DSP_GETODELAY && setting("VORN_SHIM_NO_ODELAY")) {
        errno = EINVAL;
        return -1;
    }
    int result = next(fd, request, argument);
    if ((request == SNDCTL_DSP_GETOSPACE || request == SNDCTL_DSP_GETODELAY) && result == 0 && dsp_fd < 0)
        dsp_fd = fd;
    if (fd != dsp_fd || result != 0)
        return result;
    const char *slow = getenv("VORN_SHIM_SLOW_ODELAY");
    if (request == SNDCTL_DSP_GETODELAY && slow)
        usleep((useconds_t)(atof(slow) * 1000.0));
    if (request == SNDCTL_DSP_GETOSPACE)
        count_line(next, fd);
    if (request == SNDCTL_DSP_GETOSPACE && setting("VORN_SHIM_NO_ODELAY")) {
        /* A device that says only its free space, and says it as it is
         * now: its buffer less what it still holds. */
        audio_buf_info *space = argument;
        int held = 0;
        if (next(fd, SNDCTL_DSP_GETODELAY, &held) == 0) {
            int total = space->fragstotal * space->fragsize;
            space->bytes = held < 0 ? total : held > total ? 0 : total - held;
            space->fragments = space->fragsize > 0 ? space->bytes / space->fragsize : 0;
        }
    }
    if (setting("VORN_SHIM_SWALLOW")) {
        /* Everything taken in is still held: nothing is ever played. */
        if (request == SNDCTL_DSP_GETODELAY) {
            *(int *)argument = (int)written;
        } else if (request == SNDCTL_DSP_GETOSPACE) {
            audio_buf_info *space = argument;
            long long room = (long long)space->fragstotal * space->fragsize - written;
            space->bytes = room > 0 ? (int)room : 0;
            space->fragments = space->fragsize > 0 ? space->bytes / space->fragsize : 0;
        }
    }
    if (setting("VORN_SHIM_BOTTOMLESS")) {
        /* Nothing is ever held: all of its buffer is free at every request. */
        if (request == SNDCTL_DSP_GETODELAY) {
            *(int *)argument = 0;
        } else if (request == SNDCTL_DSP_GETOSPACE) {
            audio_buf_info *space = argument;
            space->bytes = space->fragstotal * space->fragsize;
            space->fragments = space->fragstotal;
        }
    }
    return result;
}

ssize_t write(int fd, const void *data, size_t size)
{
    static ssize_t (*next)(int, const void *, size_t);
    static double first = 0.0;
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    if (fd != dsp_fd)
        return next(fd, data, size);
    const char *after = getenv("VORN_SHIM_FAIL_AFTER");
    if (after) {
        if (first == 0.0)
            first = now();
        if (now() - first > atof(after)) {
            errno = EIO;
            return -1;
        }
    }
    if (setting("VORN_SHIM_SWALLOW") || setting("VORN_SHIM_BOTTOMLESS")) {
        written += (long long)size;
        return (ssize_t)size;
    }
    ssize_t done = next(fd, data, size);
    if (done > 0)
        written += done;
    return done;
}

int close(int fd)
{
    static int (*next)(int);
    if (!next)
        next = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd == dsp_fd && setting("VORN_SHIM_CLOSE_HANGS"))
        for (;;)
            pause();
    return next(fd);
}

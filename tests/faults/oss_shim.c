/* A sound device that misbehaves, for the fault table (scripts/faults):
 * preloaded ahead of the OSS emulation, it refuses the output-delay request
 * (VORN_SHIM_NO_ODELAY=1), or fails every write from some seconds after the
 * first one on (VORN_SHIM_FAIL_AFTER=SECONDS). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <time.h>
#include <unistd.h>

/* The sound device's descriptor: the one asked for its free space. */
static int dsp_fd = -1;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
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
    const char *no_odelay = getenv("VORN_SHIM_NO_ODELAY");
    if (request == SNDCTL_DSP_GETODELAY && no_odelay && *no_odelay == '1') {
        errno = EINVAL;
        return -1;
    }
    int result = next(fd, request, argument);
    if (request == SNDCTL_DSP_GETOSPACE && result == 0)
        dsp_fd = fd;
    return result;
}

ssize_t write(int fd, const void *data, size_t size)
{
    static ssize_t (*next)(int, const void *, size_t);
    static double first = 0.0;
    if (!next)
        next = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    const char *after = getenv("VORN_SHIM_FAIL_AFTER");
    if (after && fd == dsp_fd) {
        if (first == 0.0)
            first = now();
        if (now() - first > atof(after)) {
            errno = EIO;
            return -1;
        }
    }
    return next(fd, data, size);
}

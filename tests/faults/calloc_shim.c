/* A preloaded library for the fault table: no memory for the show's frame
 * buffers. Every zero-filled allocation of VORN_SHIM_FAIL_CALLOC bytes fails
 * (the frame block's size), every other one is the C library's. */
#include <errno.h>
#include <stdlib.h>

extern void *__libc_calloc(size_t count, size_t size);

void *calloc(size_t count, size_t size)
{
    static long fail_size = -1;
    if (fail_size < 0) {
        const char *value = getenv("VORN_SHIM_FAIL_CALLOC");
        fail_size = value ? atol(value) : 0;
    }
    if (fail_size > 0 && count * size == (size_t)fail_size) {
        errno = ENOMEM;
        return NULL;
    }
    return __libc_calloc(count, size);
}

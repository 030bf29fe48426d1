// Whole reads and writes on file descriptors for the picture, palette and
// Targa files: they go on after partial transfers and stop at end or error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unistd.h>

// Reads up to size bytes; returns how many were read.
inline size_t read_full(int fd, void *buf, size_t size)
{
    uint8_t *p = static_cast<uint8_t *>(buf);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, p + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Writes size bytes; stops on an error.
inline void write_full(int fd, const void *buf, size_t size)
{
    const uint8_t *p = static_cast<const uint8_t *>(buf);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, p + done, size - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
}

// In-memory files for the fuzz targets: the readers take a path, so each
// input is written to a memfd and handed over as /proc/self/fd/N.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// One reusable in-memory file.
struct MemFile {
    int fd = -1;
    std::string path;

    explicit MemFile(const char *name)
    {
        fd = memfd_create(name, 0);
        if (fd < 0) {
            perror("memfd_create");
            abort();
        }
        path = "/proc/self/fd/" + std::to_string(fd);
    }

    // Replaces the contents with size bytes of data.
    void set(const uint8_t *data, size_t size)
    {
        if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
            abort();
    }

    std::vector<uint8_t> contents() const
    {
        off_t size = lseek(fd, 0, SEEK_END);
        std::vector<uint8_t> out(static_cast<size_t>(size));
        if (size > 0 && pread(fd, out.data(), out.size(), 0) != size)
            abort();
        return out;
    }
};

// The file's first `size` bytes as a reader that zero-fills what a short
// file lacks sees them.
inline std::vector<uint8_t> padded_prefix(const uint8_t *data, size_t have, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    for (size_t i = 0; i < size && i < have; i++)
        out[i] = data[i];
    return out;
}

// Reads the first and the last byte of a block, so that ASan reports a block
// shorter than its record claims.
inline void touch(const uint8_t *block, size_t size)
{
    if (size == 0)
        return;
    volatile uint8_t first = block[0], last = block[size - 1];
    (void)first;
    (void)last;
}

// Writing back and comparing is done for blocks up to this size; larger ones
// (a short file with a large header) are only touched, to keep runs fast.
constexpr size_t round_trip_limit = 1 << 16;

// Blocks above 32 MiB fail to allocate, so that a header that claims a huge
// picture takes the reader's allocation failure path instead of exhausting
// memory; the readers must then report it and release what they had.
// NOLINTNEXTLINE(bugprone-reserved-identifier) AddressSanitizer's hook has this name
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=32";
}

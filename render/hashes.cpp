// The hash list: FNV-1a over each frame, and over each second of sound
// (44100 stereo samples), written as "frame N HASH SCENE" and "second N HASH".
#include "render/hashes.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace {

// Each frame's line goes to the file as the frame arrives, while sound only builds up in memory:
// second_hash grows piece by piece and each finished second joins second_hashes. hashes_close
// writes those after the frame lines, so the music thread never touches hash_file. It reads the
// sound state without a lock, so sound must have stopped by then.
constexpr uint64_t hash_start = 0xcbf29ce484222325ULL;
constexpr int64_t samples_per_second = 44100;

FILE *hash_file = nullptr;
std::string hash_path;
// Sound: hashed by the music thread only, until hashes_close.
int64_t sound_samples = 0;
uint64_t second_hash = 0;
std::vector<uint64_t> second_hashes;

// FNV-1a over 64-bit words (the tail bytes one by one).
uint64_t hash_bytes(uint64_t h, const uint8_t *bytes, size_t n)
{
    // The result depends on how the data is split between calls: 12 bytes are one word and four
    // single bytes, so only pieces of a multiple of 8 bytes chain to the hash of the whole.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        // Copied because samples may not be aligned for a 64-bit read.
        memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
    }
    for (; i < n; i++)
        h = (h ^ bytes[i]) * 0x100000001b3ULL;
    return h;
}

} // namespace

bool hashes_open(const std::string &path, const std::string &name, std::string &error)
{
    hash_path = name;
    // The "e" closes the file on exec, so a child process does not inherit it.
    hash_file = fopen(path.c_str(), "we");
    if (!hash_file) {
        error = "cannot write " + name + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

bool hashes_open_now()
{
    return hash_file != nullptr;
}

bool hashes_frame(long frame, const uint8_t *pixels, const uint8_t *colours, const char *scene,
                  std::string &error)
{
    // Without an open list there is nothing to write, which counts as success.
    if (!hash_file)
        return true;
    uint64_t h = hash_bytes(hash_bytes(hash_start, pixels, 76800), colours, 768);
    if (fprintf(hash_file, "frame %ld %016" PRIx64 " %s\n", frame, h, scene) < 0 || ferror(hash_file)) {
        error = "cannot write " + hash_path + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

void hashes_sound(const int16_t *samples, size_t count)
{
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(samples);
    while (count > 0) {
        // With 44000 samples hashed and 1000 coming, room is 100: those complete second 0 and the
        // other 900 begin second 1.
        int64_t room = samples_per_second - sound_samples % samples_per_second;
        size_t take = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
        if (sound_samples % samples_per_second == 0)
            second_hash = hash_start;
        second_hash = hash_bytes(second_hash, bytes, take * 4);
        sound_samples += static_cast<int64_t>(take);
        bytes += take * 4;
        count -= take;
        if (sound_samples % samples_per_second == 0)
            second_hashes.push_back(second_hash);
    }
}

bool hashes_close(std::string &error)
{
    if (!hash_file)
        return true;
    // A last, partial second; a full one was already stored by hashes_sound.
    if (sound_samples % samples_per_second)
        second_hashes.push_back(second_hash);
    bool ok = true;
    for (size_t s = 0; s < second_hashes.size() && ok; s++)
        ok = fprintf(hash_file, "second %zu %016" PRIx64 "\n", s, second_hashes[s]) >= 0;
    ok = !ferror(hash_file) && ok;
    // Saved first, as fclose may change errno; fclose also flushes, so a full disk may show only
    // there.
    int saved = errno;
    if (fclose(hash_file) != 0) {
        ok = false;
        saved = errno;
    }
    hash_file = nullptr;
    if (!ok)
        error = "cannot write " + hash_path + ": " + std::generic_category().message(saved);
    return ok;
}

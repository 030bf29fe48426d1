// The hash list, alike on every machine: FNV-1a over little-endian words of each frame and
// each second of sound (44100 stereo samples), as "frame N HASH SCENE" and "second N HASH".
#include "render/hashes.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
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

uint64_t mix(uint64_t h, uint64_t word)
{
    return (h ^ word) * 0x100000001b3ULL;
}

// The 8 bytes at b as a little-endian number, on any machine (a compiler
// makes it one load where the machine is little-endian).
uint64_t little_endian_word(const uint8_t *b)
{
    return uint64_t{b[0]} | uint64_t{b[1]} << 8 | uint64_t{b[2]} << 16 | uint64_t{b[3]} << 24 |
           uint64_t{b[4]} << 32 | uint64_t{b[5]} << 40 | uint64_t{b[6]} << 48 | uint64_t{b[7]} << 56;
}

// FNV-1a over little-endian 64-bit words (the tail bytes one by one).
uint64_t hash_bytes(uint64_t h, const uint8_t *bytes, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8)
        h = mix(h, little_endian_word(bytes + i));
    for (; i < n; i++)
        h = mix(h, bytes[i]);
    return h;
}

// The same over samples laid out as little-endian bytes: four samples a word.
uint64_t hash_samples(uint64_t h, const int16_t *samples, size_t n)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t word = 0;
        for (size_t k = 4; k-- > 0;)
            word = word << 16 | static_cast<uint16_t>(samples[i + k]);
        h = mix(h, word);
    }
    for (; i < n; i++) {
        auto sample = static_cast<uint16_t>(samples[i]);
        h = mix(mix(h, sample & 0xffu), sample >> 8);
    }
    return h;
}

} // namespace

bool hashes_open(const std::string &path, const std::string &name, std::string &error)
{
    hash_path = name;
    sound_samples = 0;
    second_hashes.clear();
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
    while (count > 0) {
        int64_t room = samples_per_second - sound_samples % samples_per_second;
        size_t take = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
        if (sound_samples % samples_per_second == 0)
            second_hash = hash_start;
        second_hash = hash_samples(second_hash, samples, take * 2);
        sound_samples += static_cast<int64_t>(take);
        samples += take * 2;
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

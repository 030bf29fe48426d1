// The keyframe file: written and read in a fixed byte order, checked against
// the data it was made for, and read once for the program's jumps.
#include "show/keyframes.h"

#include "show/show.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

// Written as the first eight bytes and compared before anything else is read. The layout has no
// other version mark, so a change to the fields or their order needs new bytes here; otherwise an
// old file would be read under the new layout.
constexpr char magic[8] = {'V', 'O', 'R', 'N', 'K', 'E', 'Y', '1'};

// --- Little-endian fields ---

void put(std::string &out, uint64_t value, int bytes)
{
    // The lowest byte goes first: 0x1234 in 4 bytes becomes 34 12 00 00. Bytes of value above the
    // asked width are dropped, so a negative number widened to 64 bits still gives the right four
    // bytes.
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A cursor over the file's bytes whose failure sticks: once ok is false, each later take gives 0
// and moves nothing. Callers can therefore read a whole row of fields and check ok once at the
// end. It refers to the string, which must outlive it.
struct Reader {
    const std::string &in;
    size_t at;
    bool ok;
    uint64_t take(int bytes)
    {
        // Since at never passes in.size(), the subtraction cannot wrap, whereas at + bytes could
        // overflow for a huge count.
        if (!ok || in.size() - at < static_cast<size_t>(bytes)) {
            ok = false;
            return 0;
        }
        uint64_t value = 0;
        for (int i = 0; i < bytes; i++)
            value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
        at += static_cast<size_t>(bytes);
        return value;
    }
    // Through the unsigned type of the same width, so that a negative value comes back as it was
    // put: ff ff ff ff reads as -1.
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(take(4))); }
    int64_t i64() { return static_cast<int64_t>(take(8)); }
    void bytes(uint8_t *out, size_t count)
    {
        if (!ok || in.size() - at < count) {
            ok = false;
            return;
        }
        // Reached only when all count bytes are there; on a short file out keeps what it held.
        memcpy(out, in.data() + at, count);
        at += count;
    }
};

// A 64-bit fingerprint of bytes, eight at a time (read little-endian, so the
// same on every machine), each word mixed in by a multiply and a rotation.
struct Fingerprint {
    uint64_t hash = 14695981039346656037ull;
    void word(uint64_t w)
    {
        hash ^= w * 0x9e3779b97f4a7c15ull;
        // The multiply carries a change only towards the higher bits; the rotation (29 + 35 = 64)
        // first brings high bits down, so that they too affect the whole of the next state.
        hash = (hash << 29 | hash >> 35) * 0xbf58476d1ce4e5b9ull;
    }
    void add(const unsigned char *bytes, size_t count)
    {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t w = 0;
            for (int b = 0; b < 8; b++)
                w |= static_cast<uint64_t>(bytes[i + static_cast<size_t>(b)]) << (8 * b);
            word(w);
        }
        // The 0 to 7 bytes left over share a last word with their number in its lowest byte, so
        // trailing zero bytes still count: "a" gives 0x6101, "a" and a zero byte 0x6102. This word
        // is mixed in even when nothing is left over.
        uint64_t last = count - i;
        for (int b = 0; i < count; i++, b++)
            last |= static_cast<uint64_t>(bytes[i]) << (8 * (b + 1));
        word(last);
    }
};

bool read_file(const char *path, std::string &out, std::string &error)
{
    FILE *file = fopen(path, "rb");
    if (!file) {
        error = std::generic_category().message(errno);
        return false;
    }
    out.clear();
    struct stat st;
    // The size only spares reallocations; the loop below reads to the end whatever it says.
    if (fstat(fileno(file), &st) == 0 && st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        out.append(block, got);
    // fread gives 0 both at the end and on an error, so only ferror tells a whole file from one
    // cut short.
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed) {
        error = "it cannot be read";
        return false;
    }
    return true;
}

const char *base_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The program's keyframes, read once.
bool tried = false;
KeyframeSet *loaded = nullptr;

} // namespace

Keyframe *keyframe_new()
{
    // Zeroed, and null when memory runs out. It is released with free, as keyframes_release does
    // for each keyframe of a set.
    return static_cast<Keyframe *>(calloc(1, sizeof(Keyframe)));
}

std::string keyframes_fingerprint(const char *folder)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return "";
    std::vector<std::string> names;
    // (By the entry's type, not stat(): where the C library's file
    // numbers are 32 bits wide, stat() fails on a file of a larger one.)
    // A listing cut short (readdir's error) reads as no folder at all.
    errno = 0;
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        bool file = entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN;
        // The keyframe file itself is left out: it carries this fingerprint, so counting it would
        // change the result as soon as it was written.
        if (file && name != "." && name != ".." && name != base_name(keyframes_path))
            names.push_back(name);
    }
    bool listed = errno == 0;
    closedir(dir);
    if (!listed)
        return "";
    // readdir gives names in no fixed order, and the hash depends on order.
    std::sort(names.begin(), names.end());
    Fingerprint print;
    std::string content, error;
    for (const std::string &name : names) {
        std::string path = std::string(folder) + "/" + name;
        if (!read_file(path.c_str(), content, error))
            return "";
        // The name goes in with its closing zero and the content after its size, so renaming a
        // file or moving bytes from one file to the next changes the result.
        print.add(reinterpret_cast<const unsigned char *>(name.c_str()), name.size() + 1);
        std::string size;
        put(size, content.size(), 8);
        print.add(reinterpret_cast<const unsigned char *>(size.data()), size.size());
        print.add(reinterpret_cast<const unsigned char *>(content.data()), content.size());
    }
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(print.hash));
    return text;
}

bool keyframes_write(const char *path, const std::string &fingerprint, const Keyframe *const *keyframes,
                     int count, std::string &error)
{
    // The whole file is built in memory and written at once. keyframes_read takes the fields in
    // exactly this order and these widths, so both must change together.
    std::string out(magic, sizeof magic);
    put(out, fingerprint.size(), 4);
    out += fingerprint;
    put(out, static_cast<uint64_t>(count), 4);
    for (int k = 0; k < count; k++) {
        const Keyframe &f = *keyframes[k];
        put(out, static_cast<uint32_t>(f.scene), 4);
        put(out, static_cast<uint64_t>(f.presents), 8);
        put(out, static_cast<uint32_t>(f.music_order), 4);
        put(out, static_cast<uint64_t>(f.music_from), 8);
        put(out, static_cast<uint64_t>(f.sound_from), 8);
        put(out, static_cast<uint64_t>(f.mixed), 8);
        put(out, static_cast<uint64_t>(f.released), 8);
        for (int value : {f.noexit, f.effekt, f.phases, f.accents})
            put(out, static_cast<uint32_t>(value), 4);
        // Unknown random words are written as zeros rather than skipped, which keeps each keyframe
        // the same length.
        put(out, f.random.known ? 1 : 0, 4);
        for (uint32_t word : f.random.words)
            put(out, f.random.known ? word : 0, 4);
        out.append(reinterpret_cast<const char *>(f.colours), sizeof f.colours);
        out.append(reinterpret_cast<const char *>(f.shown), sizeof f.shown);
        for (const uint8_t *block : f.blocks)
            out.append(reinterpret_cast<const char *>(block), frame_block_size);
    }
    FILE *file = fopen(path, "wb");
    bool written = file && fwrite(out.data(), 1, out.size(), file) == out.size();
    // Buffered bytes may reach the disk only at fclose, so a full disk can show first here.
    if (file && fclose(file) != 0)
        written = false;
    if (!written)
        error = "cannot write " + std::string(path) + ": " + std::generic_category().message(errno);
    return written;
}

void keyframes_release(KeyframeSet *set)
{
    if (!set)
        return;
    for (int k = 0; k < set->count; k++)
        free(set->keyframes[k]);
    free(set->keyframes);
    free(set);
}

KeyframeSet *keyframes_read(const char *path, const std::string &fingerprint, std::string &error)
{
    std::string in;
    if (!read_file(path, in, error))
        return nullptr;
    Reader r{in, 0, true};
    char head[sizeof magic];
    r.bytes(reinterpret_cast<uint8_t *>(head), sizeof head);
    if (!r.ok || memcmp(head, magic, sizeof magic) != 0) {
        error = "it is not a keyframe file of this program";
        return nullptr;
    }
    uint64_t print_size = r.take(4);
    std::string print;
    // The length comes from the file, so it is bounded before substr uses it;
    // keyframes_fingerprint makes 16 characters.
    if (r.ok && print_size <= 64 && in.size() - r.at >= print_size) {
        print = in.substr(r.at, print_size);
        r.at += print_size;
    } else {
        r.ok = false;
    }
    if (r.ok && print != fingerprint) {
        error = "it was made for other pictures, palettes or music than data/ holds";
        return nullptr;
    }
    uint64_t count = r.take(4);
    if (!r.ok || count > static_cast<uint64_t>(show_scene_count())) {
        error = "it is damaged";
        return nullptr;
    }
    // A count of 0 is valid and gives an empty set. One pointer is allocated even then, because
    // calloc may return null for no elements, which would read as out of memory.
    KeyframeSet *set = static_cast<KeyframeSet *>(calloc(1, sizeof(KeyframeSet)));
    if (set)
        // NOLINTNEXTLINE(bugprone-sizeof-expression): an array of pointers
        set->keyframes = static_cast<Keyframe **>(calloc(count ? count : 1, sizeof(Keyframe *)));
    if (!set || !set->keyframes) {
        free(set);
        error = "out of memory";
        return nullptr;
    }
    int last_scene = 0;
    for (uint64_t k = 0; k < count && r.ok; k++) {
        Keyframe *f = keyframe_new();
        if (!f) {
            keyframes_release(set);
            error = "out of memory";
            return nullptr;
        }
        // Put into the set before it is filled, so that keyframes_release frees it too if the rest
        // fails.
        set->keyframes[set->count++] = f;
        f->scene = r.i32();
        f->presents = r.i64();
        f->music_order = r.i32();
        f->music_from = r.i64();
        f->sound_from = r.i64();
        f->mixed = r.i64();
        f->released = r.i64();
        f->noexit = r.i32();
        f->effekt = r.i32();
        f->phases = r.i32();
        f->accents = r.i32();
        f->random.known = r.take(4) != 0;
        for (uint32_t &word : f->random.words)
            word = static_cast<uint32_t>(r.take(4));
        r.bytes(f->colours, sizeof f->colours);
        r.bytes(f->shown, sizeof f->shown);
        for (uint8_t *block : f->blocks)
            r.bytes(block, frame_block_size);
        // The scenes in order after the first; the music's start before
        // what it mixes, and what acted before what is mixed.
        bool sane = f->scene > last_scene && f->scene < show_scene_count() && f->presents > 0 &&
                    f->music_order >= 0 && f->music_from >= 0 && (f->music_order > 0 || f->music_from == 0) &&
                    f->music_from <= f->sound_from && f->sound_from <= f->mixed &&
                    f->released <= f->mixed + 4096 && f->released > 0 && f->phases >= 0 && f->accents >= 0;
        // Ends the loop through its condition. As last_scene starts at 0, scene 0, a repeated
        // scene and one out of order are all refused: after 2, another 2 fails.
        if (!sane)
            r.ok = false;
        last_scene = f->scene;
    }
    // Bytes left after the last keyframe count as damage as well.
    if (!r.ok || r.at != in.size()) {
        keyframes_release(set);
        error = "it is damaged";
        return nullptr;
    }
    return set;
}

const Keyframe *keyframe_for(int scene)
{
    if (!tried) {
        // Set before the attempt, so a failure is reported once and later calls return null
        // without reading the folder again.
        tried = true;
        std::string error;
        // The path up to and including its last slash, which is then removed: "a/b" gives "a", and
        // a bare "b" gives the current folder.
        std::string folder(keyframes_path, static_cast<size_t>(base_name(keyframes_path) - keyframes_path));
        if (!folder.empty())
            folder.pop_back();
        std::string print = keyframes_fingerprint(folder.empty() ? "." : folder.c_str());
        if (print.empty())
            error = "the folder it belongs to cannot be read";
        else
            loaded = keyframes_read(keyframes_path, print, error);
        if (!loaded) {
            printf("\rvorn: %s cannot be used (%s): a jump runs the scenes before its target unseen.\n",
                   keyframes_path, error.c_str());
            fflush(stdout);
        }
    }
    if (!loaded)
        return nullptr;
    for (int k = 0; k < loaded->count; k++)
        if (loaded->keyframes[k]->scene == scene)
            return loaded->keyframes[k];
    return nullptr;
}

void keyframes_forget()
{
    // Pointers handed out by keyframe_for end here, so none may still be in use. The next
    // keyframe_for reads the file afresh.
    keyframes_release(loaded);
    loaded = nullptr;
    tried = false;
}

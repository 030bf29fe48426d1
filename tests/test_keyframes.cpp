// The keyframe file data/vorn.keys: made again byte for byte by mkkeys, read
// back as written, refused when damaged or made for other data, and each
// keyframe's music sounding sample for sample as the whole show's; and the
// random numbers saved and restored where the scenes and the music draw them.
#include "music/music.h"
#include "platform/random.h"
#include "show/keyframes.h"
#include "show/show.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string keys_path = VORN_SOURCE_DIR "/data/vorn.keys";
const std::string module_path = VORN_SOURCE_DIR "/data/vorn.it";

TEST(Keyframes, MakerRebuildsTheCommittedFile)
{
    TempDir dir;
    std::string out = dir.file("vorn.keys");
    RunResult r =
        run_command(std::string(VORN_TOOLS_DIR) + "/mkkeys '" + out + "'", VORN_SOURCE_DIR, {}, 120);
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<uint8_t> made = read_file(out);
    std::vector<uint8_t> committed = read_file(keys_path);
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(made == committed)
        << "data/vorn.keys differs from what mkkeys makes: run build/mkkeys data/vorn.keys";
    // A keyframe for every scene after the first.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), show_scene_count() - 1) << r.out;

    RunResult usage = run_command(std::string(VORN_TOOLS_DIR) + "/mkkeys", dir.path);
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.out.find("Usage: mkkeys <output-file>"), std::string::npos) << usage.out;
    RunResult no_data = run_command(std::string(VORN_TOOLS_DIR) + "/mkkeys out.keys", dir.path);
    EXPECT_EQ(no_data.status, 1);
    EXPECT_NE(no_data.out.find("mkkeys: cannot read the data/ folder here"), std::string::npos)
        << no_data.out;
}

// The committed file, read against the fingerprint of the data beside it.
KeyframeSet *committed_keyframes(std::string &error)
{
    return keyframes_read(keys_path.c_str(), keyframes_fingerprint(VORN_SOURCE_DIR "/data"), error);
}

TEST(Keyframes, ReadBackAsWrittenAndRefusedWhenDamaged)
{
    std::string error;
    KeyframeSet *set = committed_keyframes(error);
    ASSERT_NE(set, nullptr) << error;
    ASSERT_EQ(set->count, show_scene_count() - 1);
    for (int k = 0; k < set->count; k++)
        EXPECT_EQ(set->keyframes[k]->scene, k + 1);

    TempDir dir;
    std::string print = keyframes_fingerprint(VORN_SOURCE_DIR "/data");
    std::string copy = dir.file("copy.keys");
    ASSERT_TRUE(keyframes_write(copy.c_str(), print, set->keyframes, set->count, error)) << error;
    EXPECT_TRUE(read_file(copy) == read_file(keys_path)) << "written again, the file differs";
    keyframes_release(set);

    std::vector<uint8_t> good = read_file(keys_path);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::string fingerprint;
        const char *error;
    };
    std::vector<uint8_t> truncated(good.begin(), good.end() - 1000);
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> not_keys = good;
    not_keys[0] = 'X';
    std::vector<uint8_t> bad_scene = good;
    // The first keyframe's scene number, after the magic, the fingerprint and the count.
    bad_scene[8 + 4 + print.size() + 4] = 9;
    const Case cases[] = {
        {"truncated", truncated, print, "it is damaged"},
        {"a byte longer", longer, print, "it is damaged"},
        {"not a keyframe file", not_keys, print, "it is not a keyframe file of this program"},
        {"a scene out of range", bad_scene, print, "it is damaged"},
        {"other data", good, "0123456789abcdef",
         "it was made for other pictures, palettes or music than data/ holds"},
        {"empty", {}, print, "it is not a keyframe file of this program"},
    };
    for (const Case &c : cases) {
        std::string path = dir.file("case.keys");
        ASSERT_TRUE(write_file(path, c.bytes));
        std::string why;
        KeyframeSet *read = keyframes_read(path.c_str(), c.fingerprint, why);
        EXPECT_EQ(read, nullptr) << c.what;
        EXPECT_EQ(why, c.error) << c.what;
        keyframes_release(read);
    }
    std::string why;
    EXPECT_EQ(keyframes_read(dir.file("missing.keys").c_str(), print, why), nullptr);
    EXPECT_EQ(why, "No such file or directory");
}

// From each keyframe's order of the module on, the music sounds as the whole
// show's from the sound's first block of the scene to the music's end.
TEST(Keyframes, EachScenesMusicSoundsAsTheWholeShows)
{
    std::string error;
    KeyframeSet *set = committed_keyframes(error);
    ASSERT_NE(set, nullptr) << error;
    std::vector<int16_t> whole = song_mix(module_path.c_str());
    ASSERT_FALSE(whole.empty());
    for (int k = 0; k < set->count; k++) {
        const Keyframe &f = *set->keyframes[k];
        MusicStart start{f.music_order, f.music_from, 0};
        std::vector<int16_t> part = song_mix(module_path.c_str(), &start);
        size_t offset = static_cast<size_t>(2 * f.music_from);
        size_t from = static_cast<size_t>(2 * (f.sound_from - f.music_from));
        ASSERT_LT(from, part.size()) << show_scene_name(f.scene);
        ASSERT_LE(offset + part.size(), whole.size() + size_t{2} * 4096) << show_scene_name(f.scene);
        size_t length = std::min(part.size(), whole.size() - offset);
        // The music plays to its end either way (the last block of each may be cut).
        EXPECT_GT(length, whole.size() - offset - size_t{2} * 4096) << show_scene_name(f.scene);
        size_t first_difference = length;
        for (size_t i = from; i < length && first_difference == length; i++)
            if (part[i] != whole[offset + i])
                first_difference = i;
        EXPECT_EQ(first_difference, length) << show_scene_name(f.scene) << ": differs "
                                            << static_cast<double>(first_difference - from) / 2 / 44100
                                            << " s after the scene's sound begins";
    }
    keyframes_release(set);
}

#if defined(__GLIBC__)
TEST(Random, SeededAsSrandAndRestoredWhereItStood)
{
    srand(1);
    std::vector<int> plain(50);
    for (int &v : plain)
        v = rand();
    random_seed(1);
    std::vector<int> seeded(50);
    for (int &v : seeded)
        v = rand();
    EXPECT_EQ(plain, seeded);

    // random() and rand() draw from the same numbers (the music library
    // draws with random()).
    RandomState state;
    ASSERT_TRUE(random_save(state));
    std::vector<long> after(20);
    for (size_t k = 0; k < after.size(); k++)
        after[k] = k % 2 ? random() : rand();
    ASSERT_TRUE(random_restore(state));
    for (size_t k = 0; k < after.size(); k++)
        EXPECT_EQ(k % 2 ? random() : rand(), after[k]) << k;
    EXPECT_TRUE(random_restorable(state));
    RandomState unknown{};
    EXPECT_FALSE(random_restore(unknown));
}
#endif

} // namespace

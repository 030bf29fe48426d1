// The marker check and music playback through the no-sound driver.
#include "music/library.h"
#include "music/music.h"
#include "sync/flags.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>
#include <mikmod.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

void reset_flags()
{
    noexit = 1;
    effekt = 0;
    premature = 0;
}

// Plays path on a thread of its own; fails the test if it does not return.
void play_with_timeout(const std::string &path)
{
    auto done = std::async(std::launch::async, [&] { playsong(path.c_str()); });
    if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        premature = 1;
        done.wait();
        FAIL() << "playsong did not return";
    }
}

TEST(MarkerCheck, HandlesDriveTheFlags)
{
    struct Case {
        int16_t handle;
        int noexit_after, effekt_after;
    };
    const Case cases[] = {{34, 0, 0}, {35, 1, 1}, {0, 1, 0}, {33, 1, 0}, {36, 1, 0}, {-1, 1, 0}};
    for (const Case &c : cases) {
        reset_flags();
        mixer_sync_hook(c.handle);
        EXPECT_EQ(noexit.load(), c.noexit_after) << "handle " << c.handle;
        EXPECT_EQ(effekt.load(), c.effekt_after) << "handle " << c.handle;
    }
    // A phase marker while noexit is already 0 changes nothing.
    noexit = 0;
    mixer_sync_hook(34);
    EXPECT_EQ(noexit.load(), 0);
}

TEST(Playsong, MarkersAtVolumeZeroReachTheFlags)
{
    TempDir dir;
    struct Case {
        int sample;
        int noexit_after, effekt_after;
    };
    const Case cases[] = {{35, 0, 0}, {36, 1, 1}, {34, 1, 0}};
    for (const Case &c : cases) {
        ItModule m = marker_module();
        mark(m, 0, 8, 1, c.sample, 0);
        m.orders = {0};
        std::string path = dir.file("m.it");
        ASSERT_TRUE(it_write(m, path.c_str()));
        reset_flags();
        play_with_timeout(path);
        EXPECT_EQ(noexit.load(), c.noexit_after) << "sample " << c.sample;
        EXPECT_EQ(effekt.load(), c.effekt_after) << "sample " << c.sample;
    }
}

TEST(Playsong, TooFewSamplesWithDataNeverFire)
{
    TempDir dir;
    // Two empty samples leave 34 with data: the markers get handles 32 and 33.
    ItModule m = marker_module();
    m.samples[9].data.clear();
    m.samples[19].data.clear();
    mark(m, 0, 0, 1, 35);
    mark(m, 0, 4, 1, 36);
    m.orders = {0};
    std::string path = dir.file("m.it");
    ASSERT_TRUE(it_write(m, path.c_str()));
    reset_flags();
    play_with_timeout(path);
    EXPECT_EQ(noexit.load(), 1);
    EXPECT_EQ(effekt.load(), 0);
}

TEST(Playsong, BackwardJumpIsNotFollowed)
{
    TempDir dir;
    ItModule m = marker_module();
    mark(m, 0, 0, 0, 1);
    mark(m, 1, 0, 0, 2);
    ItCell &jump = it_cell(m.patterns[1], 63, 3);
    jump.command = 'B' - 'A' + 1;
    jump.param = 0;
    m.orders = {0, 1};
    std::string path = dir.file("loop.it");
    ASSERT_TRUE(it_write(m, path.c_str()));
    reset_flags();
    play_with_timeout(path);
}

TEST(Playsong, NotAModuleIsReported)
{
    TempDir dir;
    std::string path = dir.file("bogus.it");
    ASSERT_TRUE(write_file(path, std::vector<uint8_t>(300, 'x')));
    for (const std::string &p : {path, dir.file("missing.it")}) {
        testing::internal::CaptureStdout();
        play_with_timeout(p);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("Error loading song: " + p + "\n"), std::string::npos) << out;
    }
}

// ---- a module loaded from its file's bytes (the page's next round) ----

std::vector<int16_t> rendered;

void keep_rendered(const int16_t *samples, size_t count)
{
    if (samples)
        rendered.insert(rendered.end(), samples, samples + 2 * count);
}

// The module that `load` loads, mixed through by the no-sound driver into
// the sound sink.
std::vector<int16_t> mix_through(const std::function<MODULE *()> &load)
{
    set_output_settings();
    register_drivers(&drv_oss);
    md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
    SoundSink before = set_sound_sink(keep_rendered);
    mix_into_sink(true, 4096);
    rendered.clear();
    EXPECT_EQ(MikMod_Init(""), 0);
    if (MODULE *module = load()) {
        start_song(module);
        while (Player_Active())
            MikMod_Update();
        stop_song(module);
    }
    MikMod_Exit();
    mix_into_sink(false, 4096);
    set_sound_sink(before);
    return rendered;
}

// A module kept loaded and played again (as the page plays it for the next
// show) sounds sample for sample as one loaded afresh: from its start after
// it was played through, and from a scene's keyframe after it was stopped
// in the middle.
TEST(LoadSong, PlayedAgainAsLoadedAfresh)
{
    const std::string path = std::string(VORN_SOURCE_DIR) + "/data/vorn.it";
    std::vector<int16_t> fresh = mix_through([&] { return load_song(path.c_str(), false); });
    const MusicStart rain{21, 7112448, 7299072};
    std::vector<int16_t> fresh_rain;
    std::vector<int16_t> again, again_rain;
    set_output_settings();
    register_drivers(&drv_oss);
    md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
    SoundSink before = set_sound_sink(keep_rendered);
    mix_into_sink(true, 4096);
    ASSERT_EQ(MikMod_Init(""), 0);
    MODULE *module = load_song(path.c_str(), false);
    ASSERT_NE(module, nullptr);
    auto play = [&](const MusicStart *start, bool played_before, int64_t until) {
        rendered.clear();
        start_song(module, start, played_before);
        while (Player_Active() && mixed_samples() < until)
            MikMod_Update();
        Player_Stop();
        return rendered;
    };
    fresh_rain = play(&rain, false, INT64_MAX);
    play(nullptr, true, int64_t{60} * 44100); // stopped in the middle
    again = play(nullptr, true, INT64_MAX);
    play(nullptr, true, int64_t{100} * 44100);
    again_rain = play(&rain, true, INT64_MAX);
    Player_Free(module);
    MikMod_Exit();
    mix_into_sink(false, 4096);
    set_sound_sink(before);
    EXPECT_TRUE(again == fresh) << again.size() / 2 << " and " << fresh.size() / 2 << " samples";
    EXPECT_TRUE(again_rain == fresh_rain) << again_rain.size() / 2 << " and " << fresh_rain.size() / 2;
    EXPECT_GT(fresh_rain.size(), 2u * 44100 * 60);
}

// Loaded from the bytes of its file, the module plays sample for sample as
// loaded from the file (the show's module and the short show's); bytes that
// are no module fail as such a file does.
TEST(LoadSong, FromTheFilesBytesAsFromTheFile)
{
    TempDir dir;
    std::string short_show = dir.file("short.it");
    ASSERT_TRUE(it_write(short_show_module(), short_show.c_str()));
    for (const std::string &path : {std::string(VORN_SOURCE_DIR) + "/data/vorn.it", short_show}) {
        SCOPED_TRACE(path);
        std::vector<uint8_t> bytes = read_file(path);
        ASSERT_FALSE(bytes.empty());
        std::vector<int16_t> from_file = mix_through([&] { return load_song(path.c_str(), false); });
        std::vector<int16_t> from_bytes = mix_through([&] {
            return load_song_from(path.c_str(), reinterpret_cast<const char *>(bytes.data()), bytes.size(),
                                  false);
        });
        EXPECT_GT(from_file.size(), 2u * 44100);
        EXPECT_TRUE(from_file == from_bytes)
            << from_file.size() / 2 << " and " << from_bytes.size() / 2 << " samples";
    }

    const std::vector<char> bogus(300, 'x');
    testing::internal::CaptureStdout();
    std::vector<int16_t> none =
        mix_through([&] { return load_song_from("bogus.it", bogus.data(), bogus.size(), false); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(song_state.load(), SONG_FAILED);
    EXPECT_NE(out.find("Error loading song: bogus.it\n"), std::string::npos) << out;
}

} // namespace

namespace {

// The volume scales what is heard sample by sample: the full volume leaves
// every sample as mixed, none none, and the samples may lie at any address
// (the device's bytes).
TEST(Volume, ScalesEachSampleFromWhereverTheBytesLie)
{
    struct Case {
        const char *what;
        int volume;
        std::vector<int16_t> want;
    };
    const std::vector<int16_t> mixed = {0, 1, -1, 32767, -32768, 1000, -1000, 255};
    const Case cases[] = {
        {"full", music_full_volume, mixed},
        {"none", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"half", music_full_volume / 2, {0, 0, 0, 16383, -16384, 500, -500, 127}},
        {"a quarter", music_full_volume / 4, {0, 0, 0, 8191, -8192, 250, -250, 63}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The samples one byte into a buffer, as a device's bytes may be.
        std::vector<uint8_t> bytes(1 + mixed.size() * sizeof(int16_t));
        memcpy(bytes.data() + 1, mixed.data(), mixed.size() * sizeof(int16_t));
        std::vector<int16_t> out(mixed.size(), 12345);
        scale_samples(bytes.data() + 1, mixed.size(), c.volume, out.data());
        EXPECT_EQ(out, c.want);
    }
}

} // namespace

// The scenes, run in-process under the dummy video driver with a thread that
// plays the music's part (clearing noexit, setting effekt). Every presented
// frame passes through a wrapper around draw_screen (the test binary links
// with --wrap for it), which records the buffer and what the screen showed.
#include "display/palette.h"
#include "display/present.h"
#include "display/window.h"
#include "effects/rotate.h"
#include "effects/tables.h"
#include "scenes/common.h"
#include "scenes/scenes.h"
#include "sync/flags.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Colours = std::vector<uint8_t>;

// One call of draw_screen as the scene made it.
struct Presented {
    const uint8_t *frame;
    int noexit_then;  // noexit when the frame was presented
    int markers_then; // markers the music had sent by then
    Colours pixels;   // the frame's 76800 bytes
    Colours palette;  // the 256 colours on the screen then
    int probe = 0;    // what the test's probe read
};

// The music: a thread that stores 0 into noexit (a marker) or 1 into effekt
// (an accent) on cue. A cue waits for a number of presented frames, then for
// a delay. A held cue keeps the scene inside that frame's draw_screen until
// the store is made, so that the scene sees it at its next test of the flag.
struct Cue {
    int after_frame;
    bool accent;
    bool held = true;
    int delay_ms = 0;
};

class Music {
public:
    // With keep_marking, after the cues the music goes on storing 0 into
    // noexit every few milliseconds until it is stopped.
    explicit Music(std::vector<Cue> cues, bool keep_marking = false)
        : cues_(std::move(cues)), keep_marking_(keep_marking), thread_([this] { play(); })
    {
    }
    ~Music() { stop(); }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    // Called on the show thread after each presented frame.
    void presented()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        frames_++;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [this] {
            for (size_t i = done_; i < cues_.size(); i++)
                if (cues_[i].held && cues_[i].after_frame <= frames_)
                    return false;
            return true;
        });
    }

    int markers_sent() const { return markers_.load(); }
    // True when a cue waited 20 seconds for a frame that never came: the
    // music then cleared noexit until stopped, so that the scene could end.
    bool timed_out() const { return timed_out_.load(); }

private:
    void play()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (const Cue &cue : cues_) {
            if (!changed_.wait_for(lock, std::chrono::seconds(20),
                                   [&] { return stopping_ || frames_ >= cue.after_frame; })) {
                timed_out_ = true;
                break;
            }
            if (stopping_)
                return;
            if (cue.delay_ms) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(cue.delay_ms));
                lock.lock();
            }
            if (cue.accent) {
                effekt.store(1, std::memory_order_relaxed);
            } else {
                noexit.store(0, std::memory_order_relaxed);
                markers_++;
            }
            done_++;
            changed_.notify_all();
        }
        if (!keep_marking_ && !timed_out_)
            return;
        while (!stopping_) {
            noexit.store(0, std::memory_order_relaxed);
            changed_.wait_for(lock, std::chrono::milliseconds(3));
        }
    }

    std::vector<Cue> cues_;
    bool keep_marking_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int frames_ = 0;
    size_t done_ = 0;
    bool stopping_ = false;
    std::atomic<int> markers_{0};
    std::atomic<bool> timed_out_{false};
    std::thread thread_;
};

// What the wrapper records into; set by the fixture.
std::vector<Presented> *recording = nullptr;
Music *music = nullptr;
std::function<int()> probe;

Colours screen_colours()
{
    Palette *p = get_palette();
    Colours c(p->colors, p->colors + 768);
    unload_palette(p);
    return c;
}

void set_screen_colours(const Colours &colours)
{
    Palette *p = new_palette_struct();
    p->colors = const_cast<uint8_t *>(colours.data());
    p->count = 256;
    set_palette(p);
    p->colors = nullptr;
    unload_palette(p);
}

} // namespace

// NOLINTNEXTLINE(bugprone-reserved-identifier) the name the linker's --wrap gives
extern "C" void __real__Z11draw_screenPKh(const uint8_t *frame);

// draw_screen as the scenes call it: presents, records, then lets the music
// act on this frame.
// NOLINTNEXTLINE(bugprone-reserved-identifier) the name the linker's --wrap gives
extern "C" void __wrap__Z11draw_screenPKh(const uint8_t *frame)
{
    __real__Z11draw_screenPKh(frame);
    if (recording) {
        Presented p{frame, noexit.load(), music ? music->markers_sent() : 0, Colours(frame, frame + 76800),
                    screen_colours()};
        if (probe)
            p.probe = probe();
        recording->push_back(std::move(p));
    }
    if (music)
        music->presented();
}

namespace {

void put16(Colours &bytes, unsigned v)
{
    bytes.push_back(static_cast<uint8_t>(v & 255));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
}

// A picture of w x h whose pixel (x, y) is value(x, y).
Colours picture(int w, int h, const std::function<int(int, int)> &value)
{
    Colours pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            pixels.push_back(static_cast<uint8_t>(value(x, y)));
    return pixels;
}

// 256 colours whose byte k is value(k).
Colours colours(const std::function<int(int)> &value)
{
    Colours c(768);
    for (int k = 0; k < 768; k++)
        c[k] = static_cast<uint8_t>(value(k));
    return c;
}

const Colours black(768, 0);

// Runs a scene in a temporary working directory whose data/ the test fills,
// with three frame buffers laid out as the show thread lays them out.
struct Scene : testing::Test {
    TempDir dir;
    std::filesystem::path old_cwd;
    uint8_t *blocks[3] = {};
    uint8_t *screen = nullptr, *temp1 = nullptr, *temp2 = nullptr;
    std::vector<Presented> frames;

    void SetUp() override
    {
        if (!costable) {
            ASSERT_NE(init_math(), 0);
        }
        ASSERT_NE(init_gfx(), 0);
        old_cwd = std::filesystem::current_path();
        std::filesystem::create_directory(dir.file("data"));
        std::filesystem::current_path(dir.path);
        uint8_t **buffers[3] = {&screen, &temp1, &temp2};
        for (int i = 0; i < 3; i++) {
            blocks[i] = static_cast<uint8_t *>(calloc(1, 77440 + 2));
            *buffers[i] = blocks[i] + 1 + 320;
        }
        noexit = 1;
        effekt = 0;
        recording = &frames;
    }

    void TearDown() override
    {
        recording = nullptr;
        music = nullptr;
        probe = nullptr;
        std::filesystem::current_path(old_cwd);
        close_gfx();
        for (uint8_t *b : blocks)
            free(b);
    }

    void write_picture(const std::string &name, int w, int h, const Colours &pixels)
    {
        Colours bytes = {'I', 'M', 'A', 'G', 'E'};
        put16(bytes, w);
        put16(bytes, h);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
        ASSERT_TRUE(write_file(dir.file("data/" + name), bytes));
    }

    void write_palette(const std::string &name, const Colours &colours, int count = 256)
    {
        Colours bytes = {'P', 'A', 'L', 0};
        put16(bytes, count);
        bytes.insert(bytes.end(), colours.begin(), colours.begin() + 3 * static_cast<ptrdiff_t>(count));
        ASSERT_TRUE(write_file(dir.file("data/" + name), bytes));
    }

    // Runs the scene with the music playing the cues; fails if the music
    // had to end it.
    void run(void (*scene)(uint8_t *, uint8_t *, uint8_t *), std::vector<Cue> cues, uint8_t *t1, uint8_t *t2)
    {
        Music m(std::move(cues));
        music = &m;
        scene(screen, t1, t2);
        music = nullptr;
        markers_at_end = m.markers_sent();
        m.stop();
        EXPECT_FALSE(m.timed_out()) << "the scene did not present the frames the cues waited for";
    }
    void run(void (*scene)(uint8_t *, uint8_t *, uint8_t *), std::vector<Cue> cues)
    {
        run(scene, std::move(cues), temp1, temp2);
    }
    int markers_at_end = 0;

    static bool all_of(const uint8_t *p, size_t n, uint8_t v)
    {
        return std::all_of(p, p + n, [v](uint8_t b) { return b == v; });
    }
    // The guard rows above and below a frame buffer.
    static bool guards_zero(const uint8_t *buffer)
    {
        return all_of(buffer - 320, 320, 0) && all_of(buffer + 76800, 320, 0);
    }
};

// A picture's pixels placed centred on a black 320 x 240 frame.
Colours centred_on_black(int w, int h, const Colours &pixels)
{
    Colours frame(76800, 0);
    int x0 = (320 - w) >> 1, y0 = (240 - h) >> 1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            frame[(y0 + y) * 320 + x0 + x] = pixels[y * w + x];
    return frame;
}

// --- jupiter and fuse ---------------------------------------------------

struct StillCase {
    const char *name;
    void (*scene)(uint8_t *, uint8_t *, uint8_t *);
    const char *picture, *palette;
};

TEST_F(Scene, StillPicturesPresentOnceAndHoldUntilTheMarker)
{
    const StillCase cases[] = {
        {"jupiter", jupiter, "jupiter.img", "jupiter.pal"},
        {"fuse", fuse, "fused.img", "fused.pal"},
    };
    for (const StillCase &c : cases) {
        SCOPED_TRACE(c.name);
        frames.clear();
        Colours pixels = picture(100, 50, [](int x, int y) { return 1 + (x * 3 + y) % 250; });
        write_picture(c.picture, 100, 50, pixels);
        write_palette(c.palette, colours([](int k) { return 255 - k % 200; }));
        set_screen_colours(colours([](int k) { return k % 256; }));
        memset(screen, 9, 76800);
        memset(temp1, 0x11, 76800);
        memset(temp2, 0x22, 76800);
        noexit = 0; // the scene stores 1 on entry

        // The marker comes well after the presentation: the scene must wait for it.
        run(c.scene, {{1, false, false, 150}});

        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].frame, screen);
        EXPECT_EQ(frames[0].noexit_then, 1);
        EXPECT_EQ(frames[0].palette, black) << "the old palette is faded out before the picture shows";
        EXPECT_EQ(frames[0].pixels, centred_on_black(100, 50, pixels));
        EXPECT_EQ(frames[0].markers_then, 0);
        EXPECT_EQ(markers_at_end, 1) << "the hold ended before the music's marker";
        EXPECT_EQ(screen_colours(), black);
        EXPECT_EQ(noexit.load(), 0);
        EXPECT_TRUE(all_of(temp1, 76800, 0x11));
        EXPECT_TRUE(all_of(temp2, 76800, 0x22));
        EXPECT_TRUE(guards_zero(screen));
    }
}

TEST_F(Scene, StillPictureWithAMarkerAlreadyGivenEndsAfterItsFades)
{
    // The marker arrives with the presentation, before the fade in; the hold
    // then ends at once.
    write_picture("jupiter.img", 400, 300, picture(400, 300, [](int x, int y) { return (x + y) & 255; }));
    write_palette("jupiter.pal", colours([](int) { return 200; }));
    set_screen_colours(colours([](int) { return 255; }));
    run(jupiter, {{1, false}});
    ASSERT_EQ(frames.size(), 1u);
    // A larger picture is cropped around its centre.
    EXPECT_EQ(frames[0].pixels[0], (40 + 30) & 255);
    EXPECT_EQ(frames[0].pixels[76799], (40 + 319 + 30 + 239) & 255);
    EXPECT_EQ(screen_colours(), black);
}

TEST(SceneFades, TargetsMadeFromShortLongAndMissingPalettes)
{
    struct Case {
        int count;      // colours in the palette; -1: no palette
        int fade_count; // colours a fade toward it covers
        int copied;     // colours taken over into a 256-colour target
    };
    const Case cases[] = {{-1, 256, 0}, {0, 256, 0}, {16, 16, 16}, {256, 256, 256}, {300, 256, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Palette *p = nullptr;
        if (c.count >= 0) {
            p = new_palette_struct();
            p->count = static_cast<uint16_t>(c.count);
            if (c.count > 0) {
                p->colors = static_cast<uint8_t *>(malloc(3 * static_cast<size_t>(c.count)));
                memset(p->colors, 77, 3 * static_cast<size_t>(c.count));
            }
        }
        EXPECT_EQ(fade_count(p), c.fade_count);
        const uint8_t *toward = fade_colours(p);
        EXPECT_TRUE(std::all_of(toward, toward + 3 * static_cast<ptrdiff_t>(c.fade_count),
                                [&](uint8_t b) { return b == (c.copied ? 77 : 0); }));
        Colours target(768, 5);
        fill_fade_target(p, target.data());
        for (int k = 0; k < 768; k++)
            ASSERT_EQ(target[k], k < 3 * c.copied ? 77 : 0) << "byte " << k;
        if (p)
            unload_palette(p);
    }
}

// --- credits ------------------------------------------------------------

TEST_F(Scene, CreditsShowFivePicturesEachHeldUntilItsMarker)
{
    const char *names[5] = {"morvane", "quendle-photo", "ibrant-photo", "grusk-photo", "qev1"};
    for (int k = 0; k < 5; k++) {
        write_picture(std::string(names[k]) + ".img", 20, 10,
                      Colours(200, static_cast<uint8_t>(10 * (k + 1))));
        write_palette(std::string(names[k]) + ".pal", colours([k](int i) { return (i + k) & 255; }));
    }
    set_screen_colours(colours([](int) { return 100; }));
    memset(screen, 7, 76800);
    noexit = 0; // the scene stores 1 on entry

    std::vector<Cue> cues;
    for (int k = 1; k <= 5; k++)
        cues.push_back({k, false, false, 100});
    run(credits, cues, nullptr, nullptr);

    ASSERT_EQ(frames.size(), 5u);
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(frames[k].frame, screen);
        EXPECT_EQ(frames[k].noexit_then, 1);
        EXPECT_EQ(frames[k].markers_then, k) << "a picture came before the marker that ends the one before";
        EXPECT_EQ(frames[k].palette, black);
        EXPECT_EQ(frames[k].pixels,
                  centred_on_black(20, 10, Colours(200, static_cast<uint8_t>(10 * (k + 1)))));
    }
    EXPECT_EQ(screen_colours(), black);
    EXPECT_EQ(noexit.load(), 1);
    EXPECT_TRUE(guards_zero(screen));
}

// --- intro --------------------------------------------------------------

// What the intro printed, without the frame-rate lines of draw_screen.
std::string without_rates(const std::string &out)
{
    return std::regex_replace(out, std::regex("\rFPS: [0-9]+"), "");
}

// Three title pictures: a frame of the key colour around an opaque core.
void write_titles(Scene &s)
{
    const char *names[3] = {"qev.img", "presents.img", "vorn.img"};
    for (int k = 0; k < 3; k++)
        s.write_picture(names[k], 40, 20, picture(40, 20, [k](int x, int y) {
                            return x < 4 || x >= 36 || y < 4 || y >= 16 ? 0 : 100 + 50 * k;
                        }));
}

TEST_F(Scene, IntroWithTheFirstMarkerGivenShowsThreePicturesWhileTheFadeRunsOn)
{
    write_titles(*this);
    Colours spiral = colours([](int k) { return k % 3 == 0 ? 255 : k / 3; });
    write_palette("spiralpal.pal", spiral);
    set_screen_colours(colours([](int) { return 90; }));
    memset(temp2, 0x33, 76800);
    noexit = 0;

    testing::internal::CaptureStdout();
    // The first picture ends at frame 5, long before its fade is complete.
    run(intro, {{5, false}, {40, false}, {45, false}});
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(without_rates(out), "Waiting for libmikmod...\n") << "no spinner when the marker has come";
    ASSERT_EQ(frames.size(), 45u);
    for (size_t n = 0; n < frames.size(); n++) {
        SCOPED_TRACE(n + 1);
        EXPECT_EQ(frames[n].frame, n % 2 == 0 ? temp1 : screen);
        EXPECT_EQ(frames[n].noexit_then, 1);
        // One step of 10 per frame from black, carried on across pictures.
        EXPECT_EQ(frames[n].palette[0], std::min<int>(10 * static_cast<int>(n), 255));
    }
    EXPECT_EQ(screen_colours(), spiral);
    EXPECT_EQ(noexit.load(), 1);
    EXPECT_TRUE(all_of(temp2, 76800, 0x33));

    // The last frame drew the third picture into screen_buffer: its core is
    // the picture's own, and around it the glow of earlier frames shows
    // through the key colour.
    EXPECT_EQ(screen[(110 + 10) * 320 + 140 + 20], 200);
    EXPECT_NE(screen[(110 + 1) * 320 + 140 + 20], 0);
    EXPECT_TRUE(guards_zero(screen));
    EXPECT_TRUE(guards_zero(temp1));
}

TEST_F(Scene, IntroSpinsUntilTheFirstMarker)
{
    write_titles(*this);
    write_palette("spiralpal.pal", colours([](int) { return 255; }));
    testing::internal::CaptureStdout();
    run(intro, {{0, false, false, 30}, {1, false}, {2, false}, {3, false}});
    std::string out = without_rates(testing::internal::GetCapturedStdout());

    const std::string head = "Waiting for libmikmod...\n";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    std::string spin = out.substr(head.size());
    ASSERT_GE(spin.size(), 8u) << "the spinner turned fewer than four times in 30 ms";
    const std::string order = "/|\\-";
    for (size_t i = 0; i < spin.size(); i += 2) {
        ASSERT_EQ(spin[i], '\r');
        ASSERT_EQ(spin[i + 1], order[(i / 2) % 4]) << "turn " << i / 2 + 1;
    }
    EXPECT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].frame, temp1);
}

// --- psychadelic --------------------------------------------------------

TEST(ScenePalettes, SineWavesPerComponent)
{
    if (!costable) {
        ASSERT_NE(init_math(), 0);
    }
    Palette *p = new_palette_struct();
    p->count = 101;
    p->colors = static_cast<uint8_t *>(calloc(1, 3 * 101 + 3));
    memset(p->colors + 3 * ptrdiff_t{101}, 0xEE, 3);
    make_sine_palette(p, 2, 6, 7);
    struct Case {
        int colour, component, value;
    };
    const Case cases[] = {
        {0, 0, 11},   // sine 12 at angle 2
        {10, 0, 73},  // angle 2 + 10 * 1
        {0, 2, 42},   // angle 7
        {20, 2, 254}, // angle 7 + 20 * 3: sine 255
        {42, 1, 25},  // angle 6 + 42 * 3 = 132: sine -25, floored to -25
    };
    for (const Case &c : cases)
        EXPECT_EQ(p->colors[3 * c.colour + c.component], c.value) << "colour " << c.colour;
    EXPECT_TRUE(Scene::all_of(p->colors + 3 * ptrdiff_t{101}, 3, 0xEE)) << "written past count";
    make_sine_palette(p, 0, 0, 0);
    EXPECT_TRUE(Scene::all_of(p->colors, 3 * size_t{101}, 0));
    make_sine_palette(nullptr, 1, 2, 3);
    unload_palette(p);
}

TEST_F(Scene, PsychadelicFlashesSixFramesPerAccentAndFadesToTheNewColours)
{
    write_palette("newpal.pal", colours([](int) { return 0x77; }));
    Colours before = colours([](int k) { return (k * 5) & 255; });
    set_screen_colours(before);
    memset(temp2, 0x10, 76800);
    noexit = 0; // stored 1 on entry
    effekt = 1; // cleared on entry
    srand(1234);

    // One accent; then two close together, the second during the flash.
    run(psychadelic, {{10, true}, {30, true}, {32, true}, {100, false}});

    ASSERT_EQ(frames.size(), 100u);
    const uint8_t *display = temp1, *work = screen;
    for (size_t n = 1; n <= frames.size(); n++) {
        SCOPED_TRACE(n);
        bool flash = (n >= 11 && n <= 16) || (n >= 31 && n <= 38);
        if (flash) {
            EXPECT_EQ(frames[n - 1].frame, temp2);
        } else {
            EXPECT_EQ(frames[n - 1].frame, display);
            std::swap(display, work);
        }
        if (n <= 10) {
            EXPECT_EQ(frames[n - 1].palette, before) << "no fade before the first accent";
        }
    }
    EXPECT_EQ(frames[0].noexit_then, 1);
    EXPECT_NE(frames[10].palette, before);

    // The screen ends in the palette made from the last accent's random numbers.
    srand(1234);
    int r[9];
    for (int &v : r)
        v = rand();
    Palette *expected = new_palette_struct();
    expected->count = 256;
    expected->colors = static_cast<uint8_t *>(calloc(1, 768));
    make_sine_palette(expected, r[6] >> 28, r[7] >> 28, r[8] >> 28);
    EXPECT_EQ(screen_colours(), Colours(expected->colors, expected->colors + 768));
    unload_palette(expected);

    EXPECT_TRUE(all_of(temp2, 76800, 255));
    EXPECT_TRUE(guards_zero(temp2));
    EXPECT_EQ(effekt.load(), 0);
    EXPECT_EQ(noexit.load(), 0);
}

// Without data/newpal.pal (it only gives the number of colours) the accents
// still fade to a palette of 256 sine colours, not to black.
TEST_F(Scene, PsychadelicWithoutItsPaletteFileFadesToAllTheColours)
{
    set_screen_colours(colours([](int k) { return (k * 5) & 255; }));
    noexit = 0;
    effekt = 1;
    srand(99);
    run(psychadelic, {{10, true}, {100, false}});

    srand(99);
    int r[3];
    for (int &v : r)
        v = rand();
    Palette *expected = new_palette_struct();
    expected->count = 256;
    expected->colors = static_cast<uint8_t *>(calloc(1, 768));
    make_sine_palette(expected, r[0] >> 28, r[1] >> 28, r[2] >> 28);
    Colours want(expected->colors, expected->colors + 768);
    unload_palette(expected);
    EXPECT_EQ(screen_colours(), want);
    EXPECT_NE(screen_colours(), Colours(768, 0));
}

// --- bump ---------------------------------------------------------------

TEST_F(Scene, BumpRaisesAndSinksLogosAndStopsAtTheNinth)
{
    write_picture("bump.img", 320, 240, Colours(76800, 20));
    write_picture("light-huge.img", 64, 64, Colours(size_t{64} * 64, 255));
    const char *logos[9] = {"moon",  "atomic", "star",   "hearts",    "ql",
                            "brosk", "malver", "tarrow", "plindermop"};
    for (int k = 0; k < 9; k++)
        write_picture(std::string(logos[k]) + ".img", 32, 32,
                      Colours(size_t{32} * 32, static_cast<uint8_t>(60 + 20 * k)));
    Colours before = colours([](int) { return 0; });
    before[3] = 99;
    set_screen_colours(before);
    memset(temp2, 255, 76800);
    noexit = 0; // stored 1 on entry
    probe = [this] { return temp2[120 * 320 + 160]; };

    // Twenty accents, 20 frames apart: time enough for every fade.
    std::vector<Cue> cues;
    for (int a = 1; a <= 20; a++)
        cues.push_back({20 * a, true});
    cues.push_back({420, false});
    run(bump, cues);

    ASSERT_EQ(frames.size(), 420u);
    EXPECT_EQ(frames[0].frame, screen);
    EXPECT_TRUE(all_of(frames[0].pixels.data(), 76800, 0));
    EXPECT_EQ(frames[0].palette, before) << "the black frame comes before the warm palette";
    Colours warm = colours([](int k) { return k % 3 == 0 ? k / 3 : k % 3 == 1 ? k / 3 / 3 : k / 3 / 5; });
    EXPECT_EQ(frames[1].palette, warm);
    EXPECT_EQ(frames[1].frame, temp1);
    EXPECT_EQ(frames[1].noexit_then, 1);

    // The canvas under the logos just before each accent.
    EXPECT_EQ(frames[18].probe, 20) << "the canvas starts as the relief";
    for (int a = 1; a <= 20; a++) {
        int expected = a >= 17 ? 220 : a % 2 ? 60 + 20 * ((a - 1) / 2) : 20;
        EXPECT_EQ(frames[20 * a + 18].probe, expected) << "after accent " << a;
    }
    EXPECT_EQ(screen_colours(), warm);
    EXPECT_EQ(effekt.load(), 0);
    EXPECT_EQ(noexit.load(), 0);
}

// --- rotozoom -----------------------------------------------------------

Colours texture()
{
    Colours t(4096);
    uint32_t x = 12345;
    for (uint8_t &b : t) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return t;
}

TEST_F(Scene, RotozoomStartsAtAngleTwoAndTurnsBackOnAccents)
{
    Colours tex = texture();
    write_picture("penguin.img", 64, 64, tex);
    Colours penguin = colours([](int k) { return (k * 7) & 255; });
    write_palette("penguin.pal", penguin);
    set_screen_colours(colours([](int) { return 180; }));
    memset(temp1, 0x11, 76800);
    memset(temp2, 0x22, 76800);
    noexit = 0; // overwritten after the fade to black
    effekt = 1; // not cleared on entry: seen after the first frame

    run(rotozoom, {{6, true}, {40, false}});

    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(frames[0].palette, black);
    EXPECT_EQ(frames[0].noexit_then, 1);
    int angle = 2, step = -2; // the early accent turns the first step round
    Colours expected(76800);
    for (size_t n = 1; n <= frames.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(frames[n - 1].frame, screen);
        rotate(tex.data(), angle, 3328 + ((sin_lookup(angle) * 2560) >> 8), expected.data());
        ASSERT_EQ(frames[n - 1].pixels, expected) << "angle " << angle;
        if (n == 6)
            step = -step;
        angle += step;
    }
    EXPECT_EQ(screen_colours(), penguin);
    EXPECT_EQ(noexit.load(), 0);
    EXPECT_EQ(effekt.load(), 0);
    EXPECT_TRUE(all_of(temp1, 76800, 0x11));
    EXPECT_TRUE(all_of(temp2, 76800, 0x22));
}

TEST_F(Scene, RotozoomRefusesATextureThatIsNot64By64)
{
    write_picture("penguin.img", 32, 64, Colours(size_t{32} * 64, 9));
    testing::internal::CaptureStdout();
    run(rotozoom, {{5, false}});
    std::string out = without_rates(testing::internal::GetCapturedStdout());
    EXPECT_EQ(out, "Error opening palette: data/penguin.pal\n"
                   "Cannot turn data/penguin.img: it is 32 x 64 pixels, the rotozoom needs 64 x 64.\n");
    ASSERT_EQ(frames.size(), 5u);
    for (const Presented &p : frames)
        EXPECT_TRUE(all_of(p.pixels.data(), 76800, 0));
}

// --- rain ---------------------------------------------------------------

TEST(ScenePalettes, RainBlues)
{
    Colours c(768);
    make_rain_palette(c.data());
    struct Case {
        int i, r, g, b;
    };
    const Case cases[] = {{0, 0, 0, 0},       {1, 0, 0, 1},         {2, 1, 1, 2},
                          {128, 64, 85, 128}, {254, 127, 169, 254}, {255, 127, 170, 255}};
    for (const Case &k : cases) {
        EXPECT_EQ(c[3 * static_cast<size_t>(k.i)], k.r) << k.i;
        EXPECT_EQ(c[3 * k.i + 1], k.g) << k.i;
        EXPECT_EQ(c[3 * k.i + 2], k.b) << k.i;
    }
}

TEST_F(Scene, RainLightsTheWaterUnderALightOnAFigureOfEight)
{
    write_picture("light-small.img", 32, 32, Colours(size_t{32} * 32, 255));
    set_screen_colours(colours([](int) { return 140; }));
    memset(temp2, 0x22, 76800);
    noexit = 0; // stored 1 on entry
    effekt = 1; // neither read nor cleared

    run(rain, {{40, false}});

    ASSERT_EQ(frames.size(), 40u);
    EXPECT_EQ(frames[0].palette, black) << "the old palette goes to black before the first frame";
    EXPECT_EQ(frames[0].noexit_then, 1);
    // Where the light's centre is on a frame (angle 2 per frame from 0); lit
    // pixels lie only under the 32 x 32 light map.
    struct Case {
        int frame, x, y;
    };
    const Case cases[] = {{1, 160, 220}, {2, 164, 219}, {17, 209, 190}, {33, 160, 120}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        const Presented &p = frames[c.frame - 1];
        EXPECT_EQ(p.frame, temp1);
        int lit = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                if (p.pixels[y * 320 + x]) {
                    lit++;
                    ASSERT_TRUE(x >= c.x - 16 && x < c.x + 16 && y >= c.y - 16 && y < c.y + 16)
                        << "lit at " << x << "," << y;
                }
        EXPECT_GT(lit, 512);
    }
    Colours blues(768);
    make_rain_palette(blues.data());
    EXPECT_EQ(screen_colours(), blues);
    EXPECT_EQ(effekt.load(), 1);
    EXPECT_EQ(noexit.load(), 0);
    EXPECT_TRUE(all_of(temp2, 76800, 0x22));
    EXPECT_TRUE(guards_zero(screen));
}

// --- the whole show without data ------------------------------------------

TEST_F(Scene, EveryScenePlaysWithEveryDataFileMissing)
{
    testing::internal::CaptureStdout();
    {
        // Markers every few milliseconds and an accent on most frames.
        Music m({}, true);
        music = &m;
        probe = [] {
            effekt = 1;
            return 0;
        };
        intro(screen, temp1, temp2);
        psychadelic(screen, temp1, temp2);
        jupiter(screen, temp1, temp2);
        bump(screen, temp1, temp2);
        rotozoom(screen, temp1, temp2);
        fuse(screen, temp1, temp2);
        rain(screen, temp1, temp2);
        credits(screen, nullptr, nullptr);
        music = nullptr;
    }
    std::string out = testing::internal::GetCapturedStdout();
    for (const char *line :
         {"Error opening image: data/qev.img\n", "Error opening palette: data/newpal.pal\n",
          "Error opening image: data/plindermop.img\n", "Error opening image: data/light-small.img\n",
          "Error opening palette: data/qev1.pal\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("Cannot unload NULL"), std::string::npos) << out;
    EXPECT_EQ(screen_colours(), black);
    // Without light maps the lit pictures of bump and rain are black.
    EXPECT_FALSE(frames.empty());
}

} // namespace

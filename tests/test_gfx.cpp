// Frame presentation, the frame-rate line and the Escape exit, under SDL's
// dummy video driver.
#include "display/gfx.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

struct Gfx : testing::Test {
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_NE(init_gfx(), 0);
        ASSERT_NE(SDLscreen, nullptr);
    }
    void TearDown() override { close_gfx(); }
};

TEST_F(Gfx, FrameReachesTheSurfaceUnchanged)
{
    ASSERT_EQ(SDLscreen->w, 320);
    ASSERT_EQ(SDLscreen->h, 240);
    ASSERT_EQ(SDLscreen->format->BitsPerPixel, 8);
    std::vector<uint8_t> frame(76800);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint8_t>(i * 7 + i / 320);
    std::vector<uint8_t> before = frame;
    draw_screen(frame.data());
    EXPECT_EQ(frame, before);
    SDL_LockSurface(SDLscreen);
    const uint8_t *pixels = static_cast<const uint8_t *>(SDLscreen->pixels);
    for (int y = 0; y < 240; y++)
        ASSERT_EQ(memcmp(pixels + ptrdiff_t{y} * SDLscreen->pitch, frame.data() + ptrdiff_t{y} * 320, 320), 0)
            << "row " << y;
    SDL_UnlockSurface(SDLscreen);
}

// Runs in a fresh process: the first presented frame sees the second change
// from 0, so it prints a rate of 0 at once. Copies what was printed to
// standard error, where the death test can see it.
void first_frame_then_exit()
{
    char name[] = "/tmp/vorn-fps-XXXXXX";
    int fd = mkstemp(name);
    fflush(stdout);
    if (fd < 0 || dup2(fd, 1) < 0)
        abort();
    std::vector<uint8_t> frame(76800);
    draw_screen(frame.data());
    fflush(stdout);
    std::vector<char> text(64);
    ssize_t n = pread(fd, text.data(), text.size() - 1, 0);
    (void)unlink(name); // a file left in /tmp harms nothing
    fprintf(stderr, "[%.*s]", static_cast<int>(n < 0 ? 0 : n), text.data());
    exit(3); // NOLINT(concurrency-mt-unsafe) the death test's child ends here
}

TEST_F(Gfx, FirstRateLineIsZero)
{
    EXPECT_EXIT(first_frame_then_exit(), testing::ExitedWithCode(3), "^\\[\rFPS: 0\\]$");
}

int leave_calls = 0;
void count_leave()
{
    leave_calls++;
}

// Escape is seen within about a second; from then on every present calls
// the leave hook again and shows nothing.
void press_escape_and_present()
{
    gfx_set_leave(count_leave);
    SDL_Event event{};
    event.type = SDL_KEYUP;
    event.key.type = SDL_KEYUP;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
    std::vector<uint8_t> frame(76800);
    // The queue is looked at once a second: present for up to three seconds.
    for (int i = 0; i < 3000 && leave_calls == 0; i++) {
        draw_screen(frame.data());
        usleep(1000);
    }
    if (leave_calls == 0)
        exit(4); // NOLINT(concurrency-mt-unsafe) the death test's child ends here
    draw_screen(frame.data());
    show_wait(1000);
    if (leave_calls != 3)
        exit(5); // NOLINT(concurrency-mt-unsafe) the death test's child ends here
    fprintf(stderr, "left\n");
    exit(0); // NOLINT(concurrency-mt-unsafe) the death test's child ends here
}

TEST_F(Gfx, EscapeReleaseLeavesTheShow)
{
    EXPECT_EXIT(press_escape_and_present(), testing::ExitedWithCode(0), "left\n");
}

} // namespace

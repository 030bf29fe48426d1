// Frame presentation, the frame-rate line, the present listener's answer and
// the keys read, under SDL's dummy video driver.
#include "display/input.h"
#include "display/present.h"
#include "display/window.h"
#include "platform/time.h"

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

// The keys the input reports, in order.
std::vector<ShowKey> keys_read;
void note_key(ShowKey key)
{
    keys_read.push_back(key);
}

void push_key(Uint8 type, SDLKey sym)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.keysym.sym = sym;
    SDL_PushEvent(&event);
}

// The input reports each key in the order it came, Escape's and Q's release
// and the close button as stop, behind any other events; it decides nothing.
TEST_F(Gfx, InputReportsTheKeysInOrder)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    for (int i = 0; i < 50; i++)
        SDL_PushEvent(&motion);
    push_key(SDL_KEYDOWN, SDLK_RIGHT);
    push_key(SDL_KEYDOWN, SDLK_SPACE);
    push_key(SDL_KEYDOWN, SDLK_ESCAPE); // the press asks nothing
    push_key(SDL_KEYUP, SDLK_ESCAPE);
    push_key(SDL_KEYUP, SDLK_q);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    keys_read.clear();
    gfx_read_input(note_key);
    EXPECT_EQ(keys_read, (std::vector<ShowKey>{ShowKey::next, ShowKey::pause, ShowKey::stop, ShowKey::stop,
                                               ShowKey::stop}));
}

// The present listener is told every present and wait as their last step,
// and its answer holds from the next one: off, they show nothing and wait
// for nothing.
std::vector<Shown> told;
Presenting answer = Presenting::shown;
Presenting note_present(const Present &present)
{
    told.push_back(present.shown);
    return answer;
}

TEST_F(Gfx, TheListenersAnswerHoldsFromTheNextPresent)
{
    gfx_set_present_listener(note_present);
    gfx_set_presenting(Presenting::shown);
    std::vector<uint8_t> frame(76800, 7);
    told.clear();
    answer = Presenting::off;
    draw_screen(frame.data());
    double before = clock_now();
    show_wait(200000);
    draw_screen(frame.data());
    EXPECT_LT(clock_now() - before, 0.05);
    answer = Presenting::shown;
    show_wait(1000);
    show_wait(1000);
    gfx_set_present_listener(nullptr);
    EXPECT_EQ(told, (std::vector<Shown>{Shown::frame, Shown::nothing, Shown::nothing, Shown::nothing,
                                        Shown::wait}));
}

} // namespace

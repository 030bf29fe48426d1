// Leaving the show while it shows a still picture or a credit card: Escape,
// the window's close button and a stop request (Ctrl-C, kill) each make the
// scene return within about a second, with the music asked to stop.
// Runs the scenes under the dummy video driver, in a folder without data.
#include "display/present.h"
#include "display/window.h"
#include "effects/tables.h"
#include "scenes/scenes.h"
#include "show/course.h"
#include "sync/flags.h"
#include "tests/helpers.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

enum class Request { escape, close, stop };

// In the death test's child: open the window, run the scene, whose phase
// never ends without the music, and ask to leave once it holds its picture;
// it must be gone within about a second of the request.
[[noreturn]] void leave_during(void (*scene)(uint8_t *, uint8_t *, uint8_t *), Request request)
{
    if (dup2(2, 1) < 0) // the death test reads standard error
        abort();
    // Frame blocks as the show allocates them: a spare byte, a guard row, the
    // picture, a guard row, a spare byte (the filters read one past the rows).
    static uint8_t frames[3][77442];
    init_math();
    gfx_set_present_listener(show_presented);
    init_gfx();
    noexit.store(1);
    std::thread asker([request] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (request == Request::stop) {
            show_stop();
        } else {
            // Other events before it do not hold it up.
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            for (int i = 0; i < 50; i++)
                SDL_PushEvent(&motion);
            SDL_Event event{};
            event.type = request == Request::close ? SDL_QUIT : SDL_KEYUP;
            event.key.type = event.type;
            event.key.keysym.sym = SDLK_ESCAPE;
            SDL_PushEvent(&event);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        _exit(5); // not gone in time
    });
    asker.detach();
    scene(frames[0] + 321, frames[1] + 321, frames[2] + 321);
    if (premature.load() != 1)
        _exit(4); // the scene ended without a request
    fprintf(stderr, "left the scene\n");
    _exit(0);
}

struct Case {
    const char *name;
    void (*scene)(uint8_t *, uint8_t *, uint8_t *);
    Request request;
};

class Leaving : public testing::TestWithParam<Case> {};

TEST_P(Leaving, TheSceneReturnsAndTheMusicIsAskedToStop)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    EXPECT_EXIT(leave_during(GetParam().scene, GetParam().request), testing::ExitedWithCode(0),
                "left the scene\n");
    std::filesystem::current_path(old);
}

const Case cases[] = {
    {"EscapeInAStillPicture", jupiter, Request::escape}, {"CloseInAStillPicture", fuse, Request::close},
    {"StopInAStillPicture", jupiter, Request::stop},     {"EscapeWhileDrawing", rotozoom, Request::escape},
    {"StopWhileDrawing", psychadelic, Request::stop},    {"EscapeInTheCredits", credits, Request::escape},
    {"CloseInTheCredits", credits, Request::close},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(, Leaving, testing::ValuesIn(cases), [](const testing::TestParamInfo<Case> &info) {
    return std::string(info.param.name);
});

} // namespace

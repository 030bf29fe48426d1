// The whole program as a process: its console lines, their order and its
// exit status.
#include "app/version.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// Each line must appear after the one before it.
void expect_in_order(const std::string &out, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: \"" << line << "\" in\n" << out;
        at = found + line.size();
    }
}

TEST(Program, WithoutAWindowTheShowSaysWhyAndStopsTheMusic)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    ASSERT_TRUE(it_write(short_show_module(), dir.file("data/vorn.it").c_str()));
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_command(VORN_BINARY, dir.path, {"SDL_VIDEODRIVER=none"});
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 4) << r.out;
    // The 16-second music is not played to its end.
    EXPECT_LT(took, 3.0) << r.out;
    // The main thread's lines in order...
    expect_in_order(r.out,
                    {"Vorn version 16.845\n", "Loading...\n", "Waiting for libmikmod thread to exit...\n",
                     "Waiting for vorn thread to exit...\n"});
    // ...and the show thread's, with SDL's reason.
    expect_in_order(without_main_waiting(r.out),
                    {"Allocating memory...\n", "Couldn't initialize SDL: none not available\n",
                     "Cannot open the window. The show will not run.\n", "\nCleaning up....\n"});
    EXPECT_EQ(r.out.find("And now, my friends"), std::string::npos);
    EXPECT_EQ(r.out.find("Error loading song"), std::string::npos);
    EXPECT_EQ(r.out.find("-*- "), std::string::npos) << "no closing banner for a show that did not run";
}

// The abstract socket of X display n, as a socket's address and its length.
struct XSocket {
    sockaddr_un address = {};
    socklen_t length = 0;
    explicit XSocket(int n)
    {
        std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path + 1, path.data(), path.size());
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    }
    const sockaddr *to() const { return reinterpret_cast<const sockaddr *>(&address); }
};

// An X display number from `from` on that no server here listens on, by file
// or abstract socket. Tests that may run at the same time start from numbers
// of their own, so that one's listening socket is never another's dead display.
int free_x_display(int from)
{
    for (int n = from;; n++) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            continue;
        XSocket x(n);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        bool free = connect(fd, x.to(), x.length) != 0;
        close(fd);
        if (free)
            return n;
    }
}

TEST(Program, ADisplayThatNothingAnswersIsNoWindow)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    ASSERT_TRUE(it_write(short_show_module(), dir.file("data/vorn.it").c_str()));
    int n = free_x_display(90);
    std::string x = "DISPLAY=:" + std::to_string(n);
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string runtime = "XDG_RUNTIME_DIR=" + dir.path;
    struct Case {
        std::vector<std::string> env;
        std::string says;
        const char *not_said;
    };
    const Case cases[] = {
        // No runtime folder: SDL's Wayland library would complain of it.
        {{x, "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR="},
         "Couldn't reach the display: DISPLAY=:" + std::to_string(n) + ": no X server answers (" + socket +
             ": No such file or directory)\n",
         "XDG_RUNTIME_DIR"},
        {{"DISPLAY=", "WAYLAND_DISPLAY=vorn-none", runtime},
         "Couldn't reach the display: WAYLAND_DISPLAY=vorn-none: no compositor answers (" + dir.path +
             "/vorn-none: No such file or directory)\n",
         "DISPLAY=:"},
        {{x, "WAYLAND_DISPLAY=vorn-none", runtime},
         "No such file or directory), WAYLAND_DISPLAY=vorn-none: no compositor answers",
         "FPS:"},
        {{"DISPLAY=127.0.0.1:" + std::to_string(n), "WAYLAND_DISPLAY=", runtime},
         "no X server answers (127.0.0.1 port " + std::to_string(6000 + n) + ": Connection refused)",
         "FPS:"},
        // Only X asked for: Wayland is not tried.
        {{x, "WAYLAND_DISPLAY=vorn-none", runtime, "SDL_VIDEODRIVER=x11"},
         "No such file or directory)\n",
         "WAYLAND"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> env = {"SDL_VIDEODRIVER="};
        env.insert(env.end(), c.env.begin(), c.env.end());
        SCOPED_TRACE(env[1] + " " + env[2]);
        auto start = std::chrono::steady_clock::now();
        RunResult r = run_command(VORN_BINARY, dir.path, env);
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 4) << r.out;
        // The 16-second music is not played.
        EXPECT_LT(took, 3.0) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Cannot open the window. The show will not run.\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("And now, my friends"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("FPS:"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(c.not_said), std::string::npos) << r.out;
    }
}

// A display whose socket answers but that is no X server (it closes every
// connection at once): SDL falls back to a driver that shows nothing, and
// that is no window either.
TEST(Program, AWindowThatSDLOpensNowhereIsNoWindow)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    ASSERT_TRUE(it_write(short_show_module(), dir.file("data/vorn.it").c_str()));
    int n = free_x_display(150);
    XSocket x(n);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_EQ(bind(fd, x.to(), x.length), 0) << std::generic_category().message(errno);
    ASSERT_EQ(listen(fd, 8), 0);
    std::atomic<bool> done{false};
    std::thread closer([&] {
        while (!done.load()) {
            int client = accept(fd, nullptr, nullptr);
            if (client >= 0)
                close(client);
            else
                usleep(1000);
        }
    });
    // SDL's X driver gives up inside libraries it then unloads (the GL
    // ones), and what they allocated is lost there: a sanitized build's leak
    // check is left out of this run, since no suppression can name them.
    // So is the full unwinding of every allocation's stack, which only the
    // suppressions read: through those libraries' loading it made this run
    // three times slower.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string asan_options = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":fast_unwind_on_malloc=1";
    RunResult r = run_command(VORN_BINARY, dir.path,
                              {"SDL_VIDEODRIVER=", "DISPLAY=:" + std::to_string(n), "WAYLAND_DISPLAY=",
                               "XDG_RUNTIME_DIR=" + dir.path, "LSAN_OPTIONS=detect_leaks=0", asan_options});
    done = true;
    closer.join();
    close(fd);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(
        r.out.find("Couldn't open the window on the display: SDL could not open a window there and fell "
                   "back to its offscreen driver, which shows nothing\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Cannot open the window. The show will not run.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FPS:"), std::string::npos) << r.out;
}

// A console whose reader has gone (a pipe closed at its other end) fails
// the program's writes; the program goes on to its own ending rather than
// being ended by a broken pipe's signal. An X server that closes a
// connection just before the first request is written to it ends the same
// way, but only at the odd moment, as above.
TEST(Program, AConsoleWithNoReaderDoesNotEndTheProgram)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    ASSERT_TRUE(it_write(short_show_module(), dir.file("data/vorn.it").c_str()));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    std::vector<std::string> env_strings = {"SDL_VIDEODRIVER=none"};
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
            env_strings.emplace_back(*e);
    std::vector<char *> env;
    env.reserve(env_strings.size() + 1);
    for (std::string &e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::string program = VORN_BINARY;
    char *argv[] = {program.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    int status = 0;
    auto start = std::chrono::steady_clock::now();
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
            kill(child, SIGKILL);
            (void)waitpid(child, &status, 0);
            break;
        }
        usleep(10000);
    }
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 4);
}

TEST(Program, WithoutItsDataFolderItSaysWhereItLooked)
{
    TempDir dir;
    RunResult r = run_command(VORN_BINARY, dir.path, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.status, 3) << r.out;
    expect_in_order(r.out,
                    {"vorn: there is no data/ folder in " + std::filesystem::canonical(dir.path).string() +
                         ": start vorn from the folder that holds data/",
                     "Error loading song: data/vorn.it\n"});
}

TEST(Program, OptionsAndTheirErrors)
{
    TempDir dir;
    struct Case {
        const char *args;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {"--help", 0, "Usage: vorn [OPTION]..."},
        {"-h", 0, "Usage: vorn [OPTION]..."},
        {"-h=1", 2, "vorn: unknown option '-h=1'\n"},
        {"--version=2", 2, "vorn: unknown option '--version=2'\n"},
        {"--bogus", 2, "vorn: unknown option '--bogus'\n"},
        {"--scale 0", 2, "vorn: bad value '0' for --scale (a whole number from 1 to 16)\n"},
        {"--scale=x", 2, "vorn: bad value 'x' for --scale"},
        {"--scale", 2, "vorn: option --scale needs a value\n"},
        {"--audio-delay 5000", 2, "vorn: bad value '5000' for --audio-delay"},
        {"--fullscreen=yes", 2, "vorn: unknown option '--fullscreen=yes'\n"},
        {"--scene rainy", 2,
         "vorn: bad value 'rainy' for --scene (one of intro, psychadelic, jupiter, bump, "
         "rotozoom, fuse, rain, credits)\n"},
        {"--scene", 2, "vorn: option --scene needs a value\n"},
        {"--loop=yes", 2, "vorn: unknown option '--loop=yes'\n"},
        // Options that would do nothing in the mode the others choose.
        {"--save-frame 3", 2,
         "vorn: --save-frame cannot be used here: it goes with --record or --frame-hashes\n"},
        {"--record-scale 2", 2, "vorn: --record-scale cannot be used here: it goes with --record\n"},
        {"--record-size 1920x1080", 2, "vorn: --record-size cannot be used here: it goes with --record\n"},
        {"--record v.mkv --record-scale 4 --record-size 1920x1080", 2,
         "vorn: --record-size cannot be used here: --record-scale sizes the video already; give one of the "
         "two\n"},
        // Sizes that hold no picture, or that the encoders cannot take.
        {"--record v.mkv --record-size 1919x1080", 2,
         "vorn: bad value '1919x1080' for --record-size (WIDTHxHEIGHT, both even, from 320x240 to "
         "7680x4320)\n"},
        {"--record v.mkv --record-size 1920x1081", 2, "vorn: bad value '1920x1081' for --record-size"},
        {"--record v.mkv --record-size 318x240", 2, "vorn: bad value '318x240' for --record-size"},
        {"--record v.mkv --record-size 320x238", 2, "vorn: bad value '320x238' for --record-size"},
        {"--record v.mkv --record-size 7682x4320", 2, "vorn: bad value '7682x4320' for --record-size"},
        {"--record v.mkv --record-size 1920", 2, "vorn: bad value '1920' for --record-size"},
        {"--record v.mkv --record-size 1920x", 2, "vorn: bad value '1920x' for --record-size"},
        {"--record v.mkv --record-size +1920x1080", 2, "vorn: bad value '+1920x1080' for --record-size"},
        {"--record v.mkv --record-size 1920x+1080", 2, "vorn: bad value '1920x+1080' for --record-size"},
        {"--record v.mkv --record-size 1920X1080", 2, "vorn: bad value '1920X1080' for --record-size"},
        {"--record v.mkv --record-size 1920x1080x2", 2, "vorn: bad value '1920x1080x2' for --record-size"},
        {"--record v.mkv --record-size", 2, "vorn: option --record-size needs a value\n"},
        {"--frame-hashes h.txt --timing-log t.txt", 2, "vorn: --timing-log cannot be used here"},
        {"--frame-hashes h.txt --scale 2", 2, "vorn: --scale cannot be used here"},
        {"--frame-hashes h.txt --loop", 2, "vorn: --loop cannot be used here: a rendering is one show\n"},
        {"--record show.avi", 2, "vorn: the recording must be a .mkv (lossless) or .mp4 file: show.avi\n"},
        {"--frame-hashes no/such/folder/h.txt", 2,
         "vorn: cannot write no/such/folder/h.txt: the folder no/such/folder does not exist\n"},
        {"--record no/such/folder/show.MKV", 2,
         "vorn: cannot write no/such/folder/show.MKV: the folder no/such/folder does not exist\n"},
    };
    // The name and the version, and nothing else; the show does not start.
    RunResult version =
        run_command(std::string(VORN_BINARY) + " --version", dir.path, {"SDL_VIDEODRIVER=none"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("vorn ") + vorn_version + "\n");
    for (const Case &c : cases) {
        RunResult r =
            run_command(std::string(VORN_BINARY) + " " + c.args, dir.path, {"SDL_VIDEODRIVER=none"});
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        if (c.status == 2) {
            EXPECT_EQ(r.out.find("Vorn version"), std::string::npos) << c.args << ": the show must not start";
        }
    }
}

} // namespace

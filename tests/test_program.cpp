// The whole program as a process: its console lines, their order and its
// exit status.
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Program, WithoutDisplayTheShowSaysWhyAndTheMusicStillPlays)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("data"));
    ASSERT_TRUE(it_write(short_show_module(), dir.file("data/vorn.it").c_str()));
    RunResult r = run_command(VORN_BINARY, dir.path, {"SDL_VIDEODRIVER=none"});
    EXPECT_EQ(r.status, 1) << r.out;
    // The main thread's lines in order...
    expect_in_order(r.out, {"Vorn version 16.845\n", "Loading...\n",
                            "Waiting for libmikmod thread to exit...\n",
                            "Waiting for vorn thread to exit...\n", "\n-*- ", " -*-\n"});
    // ...and the show thread's.
    expect_in_order(r.out, {"Allocating memory...\n", "Couldn't initialize SDL: none not available\n",
                            "Cannot open the window. The show will not run.\n",
                            "\nCleaning up....\n"});
    EXPECT_EQ(r.out.find("And now, my friends"), std::string::npos);
    EXPECT_EQ(r.out.find("Error loading song"), std::string::npos);
}

TEST(Program, MissingModuleIsReported)
{
    TempDir dir;
    RunResult r = run_command(VORN_BINARY, dir.path, {"SDL_VIDEODRIVER=none"});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find("Error loading song: data/vorn.it\n"), std::string::npos) << r.out;
}

TEST(Program, OptionsAndTheirErrors)
{
    TempDir dir;
    struct Case { const char *args; int status; const char *says; };
    const Case cases[] = {
        {"--help", 0, "Usage: vorn [OPTION]..."},
        {"--bogus", 2, "vorn: unknown option '--bogus'\n"},
        {"--scale 0", 2, "vorn: bad value '0' for --scale (a whole number from 1 to 16)\n"},
        {"--scale=x", 2, "vorn: bad value 'x' for --scale"},
        {"--scale", 2, "vorn: option --scale needs a value\n"},
        {"--audio-delay 5000", 2, "vorn: bad value '5000' for --audio-delay"},
        {"--fullscreen=yes", 2, "vorn: unknown option '--fullscreen=yes'\n"},
    };
    for (const Case &c : cases) {
        RunResult r = run_command(std::string(VORN_BINARY) + " " + c.args, dir.path, {"SDL_VIDEODRIVER=none"});
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
        if (c.status == 2) {
            EXPECT_EQ(r.out.find("Vorn version"), std::string::npos) << c.args << ": the show must not start";
        }
    }
}

} // namespace

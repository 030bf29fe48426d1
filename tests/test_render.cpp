// A rendering's files and progress: a file is written under a name of its
// own and takes the name asked for only when what it holds may replace what
// is there; a rendering that cannot start touches nothing; the progress is
// a bar on a terminal and plain lines elsewhere.
#include "render/output.h"
#include "render/progress.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::set<std::string> names_in(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

const std::vector<uint8_t> old_bytes = {'o', 'l', 'd', '\n'};

TEST(OutputFile, TakesItsNameOnlyWhenKept)
{
    struct Case {
        const char *name;
        bool existed; // a file of the name is there first
        bool keep;
    };
    const Case cases[] = {
        {"new.mkv", false, true},   {"new.mkv", false, false}, {"there.txt", true, true},
        {"there.txt", true, false}, {"plain", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.existed ? " (there)" : "") + (c.keep ? " kept" : " discarded"));
        TempDir dir;
        std::string target = dir.file(c.name);
        if (c.existed) {
            ASSERT_TRUE(write_file(target, old_bytes));
        }
        OutputFile out;
        std::string error;
        ASSERT_TRUE(output_begin(out, target, error)) << error;
        EXPECT_EQ(out.existed, c.existed);
        EXPECT_FALSE(out.direct);
        EXPECT_NE(out.path, target);
        // Beside the target, named after it, with its ending.
        std::filesystem::path written(out.path), asked(target);
        EXPECT_EQ(written.parent_path(), asked.parent_path());
        EXPECT_EQ(written.filename().string().rfind(asked.stem().string() + ".part-", 0), 0u) << out.path;
        if (asked.has_extension()) {
            EXPECT_EQ(written.extension(), asked.extension());
        }
        ASSERT_TRUE(write_file(out.path, {'n', 'e', 'w'}));
        // Until then what was there stays.
        if (c.existed)
            EXPECT_EQ(read_file(target), old_bytes);
        else
            EXPECT_FALSE(std::filesystem::exists(target));
        if (c.keep) {
            ASSERT_TRUE(output_keep(out, error)) << error;
            EXPECT_EQ(read_file(target), std::vector<uint8_t>({'n', 'e', 'w'}));
        } else {
            output_discard(out);
            if (c.existed) {
                EXPECT_EQ(read_file(target), old_bytes);
            }
        }
        std::set<std::string> expected;
        if (c.keep || c.existed)
            expected.insert(c.name);
        EXPECT_EQ(names_in(dir.path), expected);
    }
}

TEST(OutputFile, ANewFileGetsTheUsualPermissionsAndAReplacedOneKeepsItsOwn)
{
    TempDir dir;
    std::string error;
    OutputFile fresh;
    mode_t mask = umask(022);
    ASSERT_TRUE(output_begin(fresh, dir.file("a.txt"), error)) << error;
    ASSERT_TRUE(output_keep(fresh, error)) << error;
    struct stat st;
    ASSERT_EQ(stat(dir.file("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    ASSERT_EQ(chmod(dir.file("a.txt").c_str(), 0600), 0);
    OutputFile again;
    ASSERT_TRUE(output_begin(again, dir.file("a.txt"), error)) << error;
    ASSERT_TRUE(output_keep(again, error)) << error;
    ASSERT_EQ(stat(dir.file("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    umask(mask);
}

TEST(OutputFile, ADeviceOrALinkIsWrittenThrough)
{
    TempDir dir;
    std::string error;
    OutputFile device;
    ASSERT_TRUE(output_begin(device, "/dev/null", error)) << error;
    EXPECT_TRUE(device.direct);
    EXPECT_EQ(device.path, "/dev/null");
    ASSERT_TRUE(output_keep(device, error)) << error;
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    // A link keeps pointing at the file it names, which is replaced.
    ASSERT_TRUE(write_file(dir.file("real.txt"), old_bytes));
    std::filesystem::create_symlink(dir.file("real.txt"), dir.file("link.txt"));
    OutputFile linked;
    ASSERT_TRUE(output_begin(linked, dir.file("link.txt"), error)) << error;
    ASSERT_TRUE(write_file(linked.path, {'n', 'e', 'w'}));
    ASSERT_TRUE(output_keep(linked, error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(read_file(dir.file("real.txt")), std::vector<uint8_t>({'n', 'e', 'w'}));
}

TEST(OutputFile, AFolderThatCannotBeWrittenSaysWhy)
{
    OutputFile out;
    std::string error;
    EXPECT_FALSE(output_begin(out, "/nonexistent-folder/h.txt", error));
    EXPECT_EQ(error, "cannot write /nonexistent-folder/h.txt: No such file or directory");
}

// What progress writes for frames shown one at a time up to `upto` of total.
std::string progress_of(bool terminal, long total, long upto, bool end)
{
    TempDir dir;
    FILE *f = fopen(dir.file("progress.txt").c_str(), "w+");
    progress_start(f, terminal, total);
    for (long i = 1; i <= upto; i++)
        progress_show(i);
    if (end)
        progress_end(upto);
    fclose(f);
    std::vector<uint8_t> bytes = read_file(dir.file("progress.txt"));
    return std::string(bytes.begin(), bytes.end());
}

TEST(Progress, ABarOnATerminalAndATenthALineElsewhere)
{
    // A log: a line for each tenth reached, no carriage return.
    std::string log = progress_of(false, 200, 200, true);
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10) << log;
    EXPECT_EQ(log.substr(0, log.find('\n') + 1), "Recording: 10%, 20/200 frames\n");
    EXPECT_NE(log.find("Recording: 100%, 200/200 frames\n"), std::string::npos) << log;
    // Stopped at 45%: the last line said is 40%.
    std::string stopped = progress_of(false, 200, 90, true);
    EXPECT_EQ(stopped.substr(stopped.rfind("Recording:")), "Recording: 40%, 80/200 frames\n");

    // A terminal: the bar, drawn in place, its line ended at the end.
    std::string bar = progress_of(true, 200, 200, true);
    EXPECT_EQ(bar.substr(0, 12), "\rRecording [") << bar;
    EXPECT_NE(bar.find("100%  200/200 frames"), std::string::npos) << bar;
    EXPECT_EQ(bar.back(), '\n');

    // Nothing shown: nothing at the end either (no "0/0 frames").
    EXPECT_EQ(progress_of(true, 0, 0, true), "");
    EXPECT_EQ(progress_of(false, 0, 0, true), "");
}

// A folder holding the short show's data/, or none.
struct ShowFolder {
    TempDir dir;
    explicit ShowFolder(bool with_data)
    {
        if (with_data) {
            std::filesystem::create_directory(dir.file("data"));
            if (!it_write(short_show_module(), dir.file("data/vorn.it").c_str()))
                abort();
        }
    }
};

TEST(Rendering, OneThatCannotStartLeavesEveryFileAsItWas)
{
    struct Case {
        const char *why;
        bool data;
        const char *args;
        bool no_ffmpeg;
        int status;
        const char *says;
    };
    const Case cases[] = {
        {"no music", false, "--frame-hashes h.txt --save-frame 0", false, 3, "Error loading song"},
        {"no music, a video too", false, "--record v.mkv --frame-hashes h.txt", false, 3,
         "Error loading song"},
        {"no encoder", true, "--record v.mkv --frame-hashes h.txt --save-frame 0", true, 2,
         "vorn: cannot record: ffmpeg is not installed (Debian package ffmpeg)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ShowFolder show(c.data);
        for (const char *name : {"h.txt", "v.mkv", "frame-0.ppm"})
            ASSERT_TRUE(write_file(show.dir.file(name), old_bytes));
        std::set<std::string> before = names_in(show.dir.path);
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy"};
        if (c.no_ffmpeg) {
            // A PATH with the timeout the test runs it under, and no ffmpeg.
            std::filesystem::create_directory(show.dir.file("bin"));
            std::filesystem::create_symlink("/usr/bin/timeout", show.dir.file("bin/timeout"));
            env.push_back("PATH=" + show.dir.file("bin"));
            before.insert("bin");
        }
        RunResult r = run_command(std::string(VORN_BINARY) + " " + c.args, show.dir.path, env);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Recording"), std::string::npos)
            << "no progress for a rendering that did not run\n"
            << r.out;
        EXPECT_EQ(names_in(show.dir.path), before);
        for (const char *name : {"h.txt", "v.mkv", "frame-0.ppm"})
            EXPECT_EQ(read_file(show.dir.file(name)), old_bytes) << name;
    }
}

TEST(Rendering, AWholeOneReplacesWhatWasThereAndLogsItsProgressInLines)
{
    ShowFolder show(true);
    ASSERT_TRUE(write_file(show.dir.file("h.txt"), old_bytes));
    RunResult r = run_command(std::string(VORN_BINARY) + " --frame-hashes h.txt --save-frame 30",
                              show.dir.path, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(names_in(show.dir.path), (std::set<std::string>{"data", "h.txt", "frame-30.ppm"}));
    std::vector<uint8_t> list = read_file(show.dir.file("h.txt"));
    std::string text(list.begin(), list.end());
    EXPECT_EQ(text.rfind("frame 0 ", 0), 0u) << text.substr(0, 100);
    EXPECT_NE(text.find("\nsecond 15 "), std::string::npos);
    EXPECT_EQ(read_file(show.dir.file("frame-30.ppm")).size(), 15u + 320 * 240 * 3);
    // Standard error is no terminal here: lines, not a bar.
    EXPECT_EQ(r.out.find("Recording ["), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Recording: 100%, "), std::string::npos) << r.out;
}

} // namespace

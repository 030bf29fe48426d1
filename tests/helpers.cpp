// Shared helpers for the tests.
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

// Gives tests a scratch directory, a way to run a shell command there and collect its output,
// whole-file reads and writes, and small modules built in memory. The directory lives exactly as
// long as its TempDir. A module starts with its tones and the two marker samples; notes are then
// placed cell by cell, adding patterns as needed.
TempDir::TempDir()
{
    std::string templ = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        abort();
    path = buf.data();
}

TempDir::~TempDir()
{
    // With the error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

RunResult run_command(const std::string &command, const std::string &dir, const std::vector<std::string> &env,
                      int timeout_s)
{
    // dir and each setting stand in single quotes, so they must not contain one; command is
    // unquoted and the shell splits it.
    std::string line = "cd '" + dir + "' && env";
    for (const std::string &e : env)
        line += " '" + e + "'";
    line += " timeout -s KILL " + std::to_string(timeout_s) + " " + command + " 2>&1";
    RunResult r;
    FILE *p = popen(line.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    // A run killed at the timeout gives 128 + 9 = 137; if popen failed, status has stayed -1.
    int st = pclose(p);
    if (WIFEXITED(st))
        r.status = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        r.status = 128 + WTERMSIG(st);
    return r;
}

std::string without_main_waiting(std::string out)
{
    for (const std::string waiting :
         {"Waiting for libmikmod thread to exit...\n", "Waiting for vorn thread to exit...\n"})
        if (size_t at = out.find(waiting); at != std::string::npos)
            out.erase(at, waiting.size());
    return out;
}

std::string output_of(const std::function<void()> &fn)
{
    // Text already buffered must go out first, or it would be captured as fn's.
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

std::vector<uint8_t> read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

ItModule marker_module(int data_samples)
{
    ItModule m;
    m.name = "test";
    m.channels = 4;
    for (int i = 0; i < data_samples; i++) {
        ItSample s;
        s.name = "tone " + std::to_string(i + 1);
        // A square wave: 32 values low, 32 high, four times over.
        for (int k = 0; k < 256; k++)
            s.data.push_back(static_cast<int16_t>((k & 32) ? 2000 : -2000));
        m.samples.push_back(s);
    }
    it_add_markers(m);
    return m;
}

void mark(ItModule &module, int pattern, int row, int channel, int sample, int volume)
{
    // Pattern 1 in an empty module adds patterns 0 and 1, 64 rows each.
    while (static_cast<int>(module.patterns.size()) <= pattern)
        module.patterns.push_back(it_pattern(64));
    ItCell &c = it_cell(module.patterns[pattern], row, channel);
    c.note = 60;
    c.sample = sample;
    c.volume = volume;
}

ItModule short_show_module()
{
    ItModule m = marker_module();
    // 15 phase markers, 8 rows (about a second) apart, over two patterns of
    // 64 rows, with a sounding note on channel 0 now and then.
    for (int i = 0; i < 15; i++) {
        // For i = 7, at is 64: pattern 1, row 0. The last, i = 14, gives 120: pattern 1, row 56.
        int at = 8 * (i + 1);
        mark(m, at / 64, at % 64, 2, 35, 0);
        if (i % 2)
            mark(m, at / 64, at % 64, 3, 36, 0);
        mark(m, at / 64, at % 64, 0, 1 + i);
    }
    m.orders = {0, 1};
    return m;
}

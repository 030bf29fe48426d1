// Shared helpers for the tests: temporary directories, running the program,
// and small modules with marker samples.
#pragma once
#include "tools/lib/itwriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A fresh empty directory under the system's temporary directory, removed
// with its contents when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal number
    std::string out; // standard output and standard error together
};

// Runs a shell command in dir with extra environment settings ("NAME=value"),
// killing it after timeout_s seconds.
RunResult run_command(const std::string &command, const std::string &dir,
                      const std::vector<std::string> &env = {}, int timeout_s = 60);

// Runs fn and returns what it printed on standard output.
std::string output_of(const std::function<void()> &fn);

// The program's output without the main thread's two "Waiting for ... thread
// to exit..." lines, which may fall inside a line the show thread writes a
// piece at a time (its clean-up line, the intro's spinner).
std::string without_main_waiting(std::string out);

// Writes bytes to path; returns false on failure.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> read_file(const std::string &path);

// A module with `data_samples` short audible samples (numbered from 1), then
// the phase marker and accent marker as the next two samples. Markers are
// placed by the caller with mark().
ItModule marker_module(int data_samples = 34);
// Puts a note of sample on row of pattern, at channel, with the given volume.
void mark(ItModule &module, int pattern, int row, int channel, int sample, int volume = 64);
// A module with 15 phase markers a second or so apart (rows of 0.12 s), and
// an accent on every other phase boundary.
ItModule short_show_module();

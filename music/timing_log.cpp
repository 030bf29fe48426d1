// The timing log: written by the show thread (presents) and the music thread
// (the output's reports), a whole line at a time.
#include "music/timing_log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex lock;
FILE *log_file = nullptr;
} // namespace

bool timing_log_open(const char *path)
{
    std::lock_guard<std::mutex> guard(lock);
    log_file = fopen(path, "w");
    if (log_file)
        setvbuf(log_file, nullptr, _IOLBF, 0);
    return log_file != nullptr;
}

void timing_log_present(const char *what, double at, int phases, int accents)
{
    std::lock_guard<std::mutex> guard(lock);
    if (log_file)
        fprintf(log_file, "%s %.6f %d %d\n", what, at, phases, accents);
}

void timing_log_played(int64_t played, double at)
{
    std::lock_guard<std::mutex> guard(lock);
    if (log_file)
        fprintf(log_file, "played %.6f %lld\n", at, static_cast<long long>(played));
}

void timing_log_key(const char *key, double at)
{
    timing_log_event("key", key, at);
}

void timing_log_event(const char *kind, const char *what, double at)
{
    std::lock_guard<std::mutex> guard(lock);
    if (log_file)
        fprintf(log_file, "%s %.6f %s\n", kind, at, what);
}

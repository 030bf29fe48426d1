// Measures a real-time run of the show: when each marker's reaction was
// presented against when the marker's row was heard at the sound sink, and
// how many frames each moving scene drew per second.
//
//   vorn_avsync capture SOURCE RAW TIMES
//       records 16-bit stereo sound from the sound server's SOURCE (a sink's
//       monitor) to RAW until SIGINT or SIGTERM, and writes "ready", then one
//       line per read to TIMES: "<bytes so far> <monotonic seconds when the
//       last of them was played>".
//   vorn_avsync measure MODULE RAW TIMES LOG [LIMIT_MS [MIN_FPS]]
//       mixes MODULE without a device to find its markers and its sound,
//       finds that sound in the recording RAW, and compares the marker times
//       with the presents in LOG (the program's --timing-log; of a show
//       started with --scene or left early, the markers between the first
//       and the last positions its output reported). Prints a table
//       and exits 1 when an offset is beyond LIMIT_MS (default 50) or a
//       moving scene draws fewer than MIN_FPS (default 50) frames a second.
#include "music/clock.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <algorithm>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<int16_t> mixed;

volatile sig_atomic_t capture_stopped = 0;

void stop_capture(int)
{
    capture_stopped = 1;
}

void keep_sound(const int16_t *samples, size_t count)
{
    if (samples)
        mixed.insert(mixed.end(), samples, samples + count * 2);
}

// Records the sink's monitor through the sound server, with the server's
// own account of how long ago the samples read were played.
int capture(const char *device, const char *raw_path, const char *times_path)
{
    FILE *raw = fopen(raw_path, "wb");
    FILE *times = fopen(times_path, "w");
    if (!raw || !times) {
        fprintf(stderr, "avsync: cannot write %s or %s\n", raw_path, times_path);
        return 2;
    }
    pa_sample_spec format = {PA_SAMPLE_S16LE, CLOCK_RATE, 2};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    attr.fragsize = 4 * CLOCK_RATE / 200; // 5 ms
    int error = 0;
    pa_simple *stream = pa_simple_new(nullptr, "vorn_avsync", PA_STREAM_RECORD, device, "capture", &format,
                                      nullptr, &attr, &error);
    if (!stream) {
        fprintf(stderr, "avsync: cannot record %s: %s\n", device, pa_strerror(error));
        return 2;
    }
    // Ends on SIGINT or SIGTERM.
    signal(SIGINT, stop_capture);
    signal(SIGTERM, stop_capture);
    fprintf(times, "ready\n");
    fflush(times);
    static char buffer[4 * CLOCK_RATE / 200];
    long long total = 0;
    while (!capture_stopped) {
        if (pa_simple_read(stream, buffer, sizeof buffer, &error) < 0)
            break;
        double at = clock_now();
        pa_usec_t latency = pa_simple_get_latency(stream, &error);
        if (fwrite(buffer, 1, sizeof buffer, raw) != sizeof buffer) {
            fprintf(stderr, "avsync: cannot write %s\n", raw_path);
            return 2;
        }
        total += static_cast<long long>(sizeof buffer);
        fprintf(times, "%lld %.6f\n", total, at - static_cast<double>(latency) * 1e-6);
    }
    pa_simple_free(stream);
    bool raw_written = fclose(raw) == 0;
    if (!raw_written || fclose(times) != 0) {
        fprintf(stderr, "avsync: cannot write %s or %s\n", raw_path, times_path);
        return 2;
    }
    return 0;
}

struct Present {
    bool drawn;
    double at;
    int phases, accents;
};

// The scene that runs once `phases` phase markers have been released.
const char *scene_after(int phases)
{
    static const char *const names[] = {"intro",   "intro", "intro",    "intro", "psychadelic",
                                        "jupiter", "bump",  "rotozoom", "fuse",  "rain"};
    return phases < 10 ? names[phases] : "credits";
}

int measure(const char *module, const char *raw_path, const char *times_path, const char *log_path,
            double limit_ms, double min_fps)
{
    // The module's own sound and markers, mixed without a device.
    clock_setup(ClockMode::frames, 0);
    clock_end_of_frames();
    set_sound_sink(keep_sound);
    playsong(module);
    std::vector<std::pair<int64_t, int16_t>> markers = clock_queued();
    if (mixed.empty() || markers.empty()) {
        fprintf(stderr, "avsync: %s gave no sound or no markers\n", module);
        return 2;
    }

    std::ifstream raw_file(raw_path, std::ios::binary);
    std::vector<char> raw_bytes((std::istreambuf_iterator<char>(raw_file)), std::istreambuf_iterator<char>());
    std::vector<int16_t> recorded(raw_bytes.size() / 2);
    memcpy(recorded.data(), raw_bytes.data(), recorded.size() * 2);

    // Where each marker's sound lies in the recording. A server that plays
    // at the module's rate keeps the mixed samples unchanged; one that plays
    // at another (PipeWire's 48 kHz) resamples them twice on their way to
    // the recording, and then only their shape is found, by correlation.
    // The output may have paused (a stall leaves a gap), so every marker is
    // found anew: a short stretch of the mix just before it is looked for,
    // sample for sample, near where the last one was found (the nearest
    // match, since a module may repeat itself); failing that, or in a
    // resampled recording, the best correlated stretch within 50 ms.
    const long mix_length = static_cast<long>(mixed.size() / 2);
    const long rec_length = static_cast<long>(recorded.size() / 2);
    bool resampled = false;
    double weakest_match = 1.0;
    // The normalised correlation of the 4410 samples of the mix from `from`
    // with the recording `at` samples later (1: the same shape).
    auto correlation = [&](long from, long at) {
        double both = 0, mix_energy = 0, rec_energy = 0;
        for (long k = 0; k < 4410L * 2; k++) {
            long r = 2 * (from + at) + k;
            if (r < 0 || r >= 2 * rec_length || 2 * from + k >= 2 * mix_length)
                break;
            double m = mixed[static_cast<size_t>(2 * from + k)], c = recorded[static_cast<size_t>(r)];
            both += m * c;
            mix_energy += m * m;
            rec_energy += c * c;
        }
        return mix_energy > 0 && rec_energy > 0 ? both / std::sqrt(mix_energy * rec_energy) : 0.0;
    };
    auto locate = [&](long position, long guess, bool anywhere) -> long {
        // A stretch of 32 samples with sound in it, at or before position.
        long from = position - 2205;
        while (from > 0) {
            bool sound = false;
            for (long k = 0; k < 32 && !sound; k++)
                sound = std::abs(mixed[2 * (from + k)]) > 64;
            if (sound)
                break;
            from -= 32;
        }
        if (from < 0 || from + 32 > mix_length)
            return LONG_MIN;
        auto same_at = [&](long r) {
            return r >= 0 && r + 32 <= rec_length &&
                   !memcmp(&recorded[2 * r], &mixed[2 * from], size_t{32} * 4);
        };
        if (anywhere) {
            for (long r = 0; r + 32 <= rec_length; r++)
                if (same_at(r))
                    return r - from;
            return LONG_MIN;
        }
        // The nearest match first: a module may repeat itself exactly.
        for (long d = 0; !resampled && d <= 10L * CLOCK_RATE; d++) {
            if (same_at(from + guess + d))
                return guess + d;
            if (d && same_at(from + guess - d))
                return guess - d;
        }
        long best = LONG_MIN;
        double best_match = -2;
        for (long shift = -2205; shift <= 2205; shift++) {
            double match = correlation(from, guess + shift);
            if (match > best_match) {
                best_match = match;
                best = guess + shift;
            }
        }
        weakest_match = std::min(weakest_match, best_match);
        return best;
    };
    // A resampled recording: where the mix's loudness over 5 ms steps, for
    // `seconds` from `position` (up to half the recording's length; the
    // recording's first seconds may
    // hold a gap while the stream starts, and a passage the module plays
    // again four bars later then matches better than a few seconds can
    // tell), best follows the recording's; then the best correlated sample
    // within two steps of it.
    const long step = CLOCK_RATE / 200;
    std::vector<double> mix_loud, rec_loud;
    auto locate_resampled = [&](long position, long seconds) -> long {
        auto loudness = [&](const std::vector<int16_t> &sound, long length) {
            std::vector<double> out(static_cast<size_t>(length / step));
            for (size_t b = 0; b < out.size(); b++) {
                double sum = 0;
                for (long k = 0; k < 2 * step; k++) {
                    double v = sound[b * 2 * static_cast<size_t>(step) + static_cast<size_t>(k)];
                    sum += v * v;
                }
                out[b] = std::log1p(sum);
            }
            return out;
        };
        if (mix_loud.empty()) {
            mix_loud = loudness(mixed, mix_length);
            rec_loud = loudness(recorded, rec_length);
        }
        const long first = position / step;
        const long steps = std::min({seconds * 200, static_cast<long>(mix_loud.size()) - first,
                                     static_cast<long>(rec_loud.size()) / 2});
        if (steps < 5L * 200)
            return LONG_MIN;
        auto centred = [&](const std::vector<double> &v, long at) {
            std::vector<double> out(v.begin() + at, v.begin() + at + steps);
            double mean = 0;
            for (double x : out)
                mean += x / steps;
            for (double &x : out)
                x -= mean;
            return out;
        };
        const std::vector<double> want = centred(mix_loud, first);
        std::vector<double> matches;
        for (long at = 0; at + steps <= static_cast<long>(rec_loud.size()); at++) {
            std::vector<double> got = centred(rec_loud, at);
            double both = 0, a = 0, b = 0;
            for (long k = 0; k < steps; k++) {
                both += want[static_cast<size_t>(k)] * got[static_cast<size_t>(k)];
                a += want[static_cast<size_t>(k)] * want[static_cast<size_t>(k)];
                b += got[static_cast<size_t>(k)] * got[static_cast<size_t>(k)];
            }
            matches.push_back(a > 0 && b > 0 ? both / std::sqrt(a * b) : -2);
        }
        // The true place matches at 0.99 and more; elsewhere the music's
        // likeness to itself reaches about 0.6.
        auto most = std::max_element(matches.begin(), matches.end());
        if (most == matches.end() || *most < 0.9)
            return LONG_MIN;
        long best_block = most - matches.begin();
        double best_match = -2;
        long guess = (best_block - first) * step, best = LONG_MIN;
        for (long shift = -2 * step; shift <= 2 * step; shift++) {
            double match = correlation(position, guess + shift);
            if (match > best_match) {
                best_match = match;
                best = guess + shift;
            }
        }
        return best;
    };
    long offset = LONG_MIN; // recording index minus mix index
    for (auto [position, handle] : markers) {
        offset = locate(static_cast<long>(position), 0, true);
        if (offset != LONG_MIN)
            break;
    }
    for (auto [position, handle] : markers) {
        if (offset != LONG_MIN)
            break;
        // A minute first; a recording cut short matches only over less.
        for (long seconds : {60L, 5L})
            if (offset == LONG_MIN)
                offset = locate_resampled(static_cast<long>(position), seconds);
        resampled = offset != LONG_MIN;
    }
    if (offset == LONG_MIN) {
        fprintf(stderr, "avsync: the mixed sound is not in the recording\n");
        return 2;
    }

    // When each recorded sample was played: for the reads within a second of
    // it, the time the server gives for the read's last sample, less the
    // samples before it; the median of those.
    std::ifstream times_file(times_path);
    std::vector<std::pair<double, double>> reads; // (last sample read, when it was played)
    std::string ready;
    std::getline(times_file, ready);
    long long total;
    double at;
    while (times_file >> total >> at)
        reads.emplace_back(static_cast<double>(total) / 4.0 - 1.0, at); // 4 bytes a sample
    if (reads.empty()) {
        fprintf(stderr, "avsync: no capture times\n");
        return 2;
    }
    auto heard = [&](int64_t position, long at_offset) {
        double sample = static_cast<double>(position + at_offset);
        std::vector<double> starts;
        for (auto [middle, arrival] : reads)
            if (std::fabs(middle - sample) < CLOCK_RATE)
                starts.push_back(arrival - middle / CLOCK_RATE);
        if (starts.empty())
            for (auto [middle, arrival] : reads)
                starts.push_back(arrival - middle / CLOCK_RATE);
        std::nth_element(starts.begin(), starts.begin() + static_cast<ptrdiff_t>(starts.size() / 2),
                         starts.end());
        return starts[starts.size() / 2] + sample / CLOCK_RATE;
    };

    std::vector<Present> presents;
    std::vector<std::pair<double, double>> played; // (position, when) as the program saw it
    std::ifstream log_file(log_path);
    std::string line;
    while (std::getline(log_file, line)) {
        std::istringstream in(line);
        std::string kind;
        Present p;
        if (line.rfind("played ", 0) == 0) {
            double when, position;
            if (in >> kind >> when >> position)
                played.emplace_back(position, when);
        } else if (in >> kind >> p.at >> p.phases >> p.accents) {
            p.drawn = kind == "frame";
            presents.push_back(p);
        }
    }
    if (presents.empty()) {
        fprintf(stderr, "avsync: no presents in %s\n", log_path);
        return 2;
    }

    // When the program's own clock (the output's reports) said a position
    // would be heard: the median over the reports within a second of it.
    auto program_heard = [&](int64_t position) {
        std::vector<double> when;
        for (auto [at_position, at] : played)
            if (std::fabs(at_position - static_cast<double>(position)) < CLOCK_RATE)
                when.push_back(at + (static_cast<double>(position) - at_position) / CLOCK_RATE);
        if (when.empty())
            return static_cast<double>(NAN);
        std::nth_element(when.begin(), when.begin() + static_cast<ptrdiff_t>(when.size() / 2), when.end());
        return when[when.size() / 2];
    };

    // offset: presented minus heard at the sink; clock: when the program's
    // clock expected it to be heard, minus heard; own: presented minus the
    // program's own expectation.
    printf("%-6s %-8s %6s %10s %10s %10s %10s\n", "event", "kind", "bar", "heard s", "offset ms", "clock ms",
           "own ms");
    int phases = 0, accents = 0, events = 0, beyond = 0;
    double sum = 0, worst = 0;
    const double bar_samples = 1.92 * CLOCK_RATE;
    // A show started at a later scene (--scene) plays from the position its
    // output first reported: the markers before it were rendered unheard.
    // One that was left or jumped elsewhere is measured to the last position
    // its output reported.
    const double first_played = played.empty() ? 0.0 : played.front().first;
    const double last_played = played.empty() ? 1e18 : played.back().first;
    for (auto [position, handle] : markers) {
        bool phase = handle == SYNC_HANDLE_NEXT;
        int nth = phase ? ++phases : ++accents;
        if (static_cast<double>(position) < first_played || static_cast<double>(position) > last_played)
            continue;
        const Present *reaction = nullptr;
        for (const Present &p : presents)
            if ((phase ? p.phases : p.accents) >= nth) {
                reaction = &p;
                break;
            }
        events++;
        long found = locate(static_cast<long>(position), offset, false);
        if (found != LONG_MIN)
            offset = found;
        double bar = 1.0 + static_cast<double>(position) / bar_samples;
        if (!reaction) {
            printf("%-6d %-8s %6.2f %10.3f %10s\n", events, phase ? "phase" : "accent", bar,
                   static_cast<double>(position) / CLOCK_RATE, "none");
            beyond++;
            continue;
        }
        double ms = (reaction->at - heard(position, offset)) * 1000.0;
        double clock_ms = (program_heard(position) - heard(position, offset)) * 1000.0;
        double own_ms = (reaction->at - program_heard(position)) * 1000.0;
        sum += ms;
        if (std::fabs(ms) > std::fabs(worst))
            worst = ms;
        if (std::fabs(ms) > limit_ms)
            beyond++;
        printf("%-6d %-8s %6.2f %10.3f %10.1f %10.1f %10.1f\n", events, phase ? "phase" : "accent", bar,
               static_cast<double>(position) / CLOCK_RATE, ms, clock_ms, own_ms);
    }
    printf("offsets: %d events, mean %.1f ms, worst %.1f ms, %d beyond +-%.0f ms\n", events, sum / events,
           worst, beyond, limit_ms);
    if (resampled)
        printf("found: by correlation (the recording was resampled), weakest match %.3f\n", weakest_match);
    else
        printf("found: sample for sample\n");

    // Drawn frames per second in each moving scene, over each whole second
    // of its run of drawn frames.
    printf("%-12s %8s %10s %12s\n", "scene", "frames", "mean fps", "worst 1 s");
    int slow = 0;
    for (const char *scene : {"psychadelic", "bump", "rotozoom", "rain"}) {
        std::vector<double> drawn;
        for (const Present &p : presents)
            if (p.drawn && !strcmp(scene_after(p.phases), scene))
                drawn.push_back(p.at);
        if (drawn.size() < 2) {
            printf("%-12s %8zu %10s %12s\n", scene, drawn.size(), "-", "-");
            slow++;
            continue;
        }
        double span = drawn.back() - drawn.front();
        double worst_second = 1e9;
        size_t j = 0;
        for (size_t i = 0; i < drawn.size(); i++) {
            if (drawn[i] + 1.0 > drawn.back())
                break;
            while (j < drawn.size() && drawn[j] < drawn[i] + 1.0)
                j++;
            worst_second = std::min(worst_second, static_cast<double>(j - i));
        }
        double mean = static_cast<double>(drawn.size() - 1) / span;
        printf("%-12s %8zu %10.1f %12.0f\n", scene, drawn.size(), mean, worst_second);
        if (worst_second < min_fps)
            slow++;
    }
    return beyond || slow ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && !strcmp(argv[1], "mix")) {
        clock_setup(ClockMode::frames, 0);
        clock_end_of_frames();
        set_sound_sink(keep_sound);
        playsong(argv[2]);
        FILE *f = fopen(argv[3], "wb");
        if (!f)
            return 2;
        bool written = fwrite(mixed.data(), 2, mixed.size(), f) == mixed.size();
        if (fclose(f) != 0 || !written) {
            fprintf(stderr, "avsync: cannot write %s\n", argv[3]);
            return 2;
        }
        for (auto [position, handle] : clock_queued())
            printf("%lld %d\n", static_cast<long long>(position), handle);
        return 0;
    }
    if (argc == 5 && !strcmp(argv[1], "capture"))
        return capture(argv[2], argv[3], argv[4]);
    if (argc >= 6 && argc <= 8 && !strcmp(argv[1], "measure"))
        return measure(argv[2], argv[3], argv[4], argv[5], argc > 6 ? atof(argv[6]) : 50.0,
                       argc > 7 ? atof(argv[7]) : 50.0);
    fprintf(stderr, "usage: vorn_avsync capture SOURCE RAW TIMES\n"
                    "       vorn_avsync measure MODULE RAW TIMES LOG [LIMIT_MS [MIN_FPS]]\n");
    return 2;
}

// The progress bar: "Recording [####....]  42%  N/M frames  M:SS left",
// rewritten in place on standard error.
#include "render/progress.h"

#include "platform/time.h"

#include <cmath>
#include <cstdio>

namespace {
double started = 0.0, last_progress = 0.0;
} // namespace

void progress_start()
{
    started = clock_now();
}

void progress_show(long frames, long total, bool last)
{
    double now = clock_now();
    if (!last && now - last_progress < 0.25)
        return;
    last_progress = now;
    if (total < frames)
        total = frames;
    double share = total > 0 ? static_cast<double>(frames) / static_cast<double>(total) : 0.0;
    char bar[31];
    int filled = static_cast<int>(share * 30);
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    double spent = now - started;
    long left = share > 0.01 ? std::lround(spent / share - spent) : -1;
    if (left >= 0)
        fprintf(stderr, "\rRecording [%s] %3d%%  %ld/%ld frames  %ld:%02ld left ", bar,
                static_cast<int>(share * 100), frames, total, left / 60, left % 60);
    else
        fprintf(stderr, "\rRecording [%s] %3d%%  %ld/%ld frames ", bar, static_cast<int>(share * 100),
                frames, total);
    if (last)
        fprintf(stderr, "\n");
}

// The progress of a rendering: a bar on a terminal, a line a tenth of the
// way in a log (a carriage return a redraw would pile up on one line there).
#include "render/progress.h"

#include "platform/time.h"

#include <cmath>

namespace {

FILE *out = nullptr;
bool terminal = false;
long total = 0;
double started = 0.0, last_drawn = 0.0;
bool drawn = false;
int tenths_said = 0;

void draw_bar(long frames)
{
    double now = clock_now();
    last_drawn = now;
    drawn = true;
    long all = total < frames ? frames : total;
    double share = all > 0 ? static_cast<double>(frames) / static_cast<double>(all) : 0.0;
    char bar[31];
    int filled = static_cast<int>(share * 30);
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    double spent = now - started;
    long left = share > 0.01 ? std::lround(spent / share - spent) : -1;
    if (left >= 0)
        fprintf(out, "\rRecording [%s] %3d%%  %ld/%ld frames  %ld:%02ld left ", bar,
                static_cast<int>(share * 100), frames, all, left / 60, left % 60);
    else
        fprintf(out, "\rRecording [%s] %3d%%  %ld/%ld frames ", bar, static_cast<int>(share * 100), frames,
                all);
    fflush(out);
}

// A line for each tenth of the way reached since the last one said (only
// the last of them when several are reached at once).
void say_tenths(long frames)
{
    if (total <= 0)
        return;
    long done = frames < total ? frames : total;
    int tenths = static_cast<int>(done * 10 / total);
    if (tenths <= tenths_said)
        return;
    tenths_said = tenths;
    fprintf(out, "Recording: %d%%, %ld/%ld frames\n", tenths * 10, done, total);
    fflush(out);
}

} // namespace

void progress_start(FILE *to, bool on_terminal, long frames_expected)
{
    out = to;
    terminal = on_terminal;
    total = frames_expected;
    started = clock_now();
    last_drawn = 0.0;
    drawn = false;
    tenths_said = 0;
}

void progress_show(long frames)
{
    if (!out)
        return;
    if (!terminal)
        return say_tenths(frames);
    if (!drawn || clock_now() - last_drawn >= 0.25)
        draw_bar(frames);
}

void progress_end(long frames)
{
    if (!out || !drawn)
        return;
    draw_bar(frames);
    fprintf(out, "\n");
    fflush(out);
    drawn = false;
}

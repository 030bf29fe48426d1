// The progress of a rendering, on standard error: on a terminal a bar
// rewritten in place, "Recording [####....]  42%  N/M frames  M:SS left";
// elsewhere (a log) a plain line at each tenth of the way at most.
#pragma once
#include <cstdio>

// Starts the clock; total frames are expected (0: not known, the bar then
// counts against the frames so far). Nothing is written yet.
void progress_start(FILE *out, bool terminal, long total);
// frames done: the bar redrawn at most four times a second, or a line when
// a new tenth has been reached.
void progress_show(long frames);
// The rendering is over with frames done: a bar drawn before is drawn a
// last time and its line ended, so that what follows starts a line of its
// own. Nothing when nothing was drawn.
void progress_end(long frames);

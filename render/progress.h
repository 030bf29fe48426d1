// The progress bar of a rendering, on standard error.
#pragma once

// Starts the clock of the bar.
void progress_start();
// frames of total done; redrawn at most four times a second unless last,
// which ends the bar's line.
void progress_show(long frames, long total, bool last);

// The show: the show thread's work (frame buffers, tables, window, the eight
// scenes in order) and what the live show does at each present.
#pragma once

struct Present;

// Runs the show on the calling thread and returns when it has ended.
void run_show();
// The scene now running ("-" before the first, "end" after the last), for a
// rendering's hash list.
const char *show_scene();
// The live show's present listener (display/gfx.h): writes the present to the
// timing log and lets the markers act that are heard by then (heard mode).
void show_presented(const Present &present);

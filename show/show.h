// The show: the show thread's work (frame buffers, tables, window, the eight
// scenes in order) and what the live show does at each present.
#pragma once

struct Present;

// How the show ended.
enum class ShowEnd {
    complete,   // every scene ran
    left,       // the viewer left it (Escape, the close button, a stop request)
    no_memory,  // no memory for the frame buffers or the tables
    no_window,  // the window could not be opened
    no_music,   // the music did not load
};

// Runs the show on the calling thread and returns when it has ended. A show
// that cannot run stops the music (premature) and says why.
ShowEnd run_show();
// The display's leave hook (display/gfx.h): asks the music to stop and ends
// the scene's current phase, at every present and wait until the scene is done.
void show_leaving();
// The scene now running ("-" before the first, "end" after the last), for a
// rendering's hash list.
const char *show_scene();
// The live show's present listener (display/gfx.h): writes the present to the
// timing log and lets the markers act that are heard by then (heard mode).
void show_presented(const Present &present);

// The end of the show when the X server its window is on goes away.
#pragma once

// The status the program ends with when the display goes away during a show:
// that of a show without a window.
constexpr int display_lost_status = 4;

// Xlib's Display, by Xlib's own name, so that only xlost.cpp reads Xlib.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier) the name is Xlib's

// Before SDL opens the window: from here on, until xdisplay_in_use(false),
// a show uses the display, and should an X connection break meanwhile the
// program says so and ends at once with display_lost_status (Xlib would end
// it with status 1, that of a whole show, and a line of its own). Installs
// the process-wide X I/O error handler the first time.
void xdisplay_opening();
// Watches the connection SDL opened the window on: should it break while
// no show uses the window (between the shows of a loop, while the window
// closes), the break is only noted (see xdisplay_lost) and the program goes
// on instead of ending.
void xdisplay_watch(_XDisplay *display);
// Whether a show uses the window: from the moment it opens (or is found
// open for the next show) until the show is over and closes it or keeps it
// open.
void xdisplay_in_use(bool on);
// True once the watched connection broke while no show used it: the window
// on it must not be used any more, not even to close it.
bool xdisplay_lost();
// Says which display went away and why.
void xdisplay_say_lost();

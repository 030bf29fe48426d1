// Whether the display the environment names answers, asked of its socket
// before SDL opens the window (SDL would otherwise fall back to a driver
// that shows nothing), and whether the window SDL opened is on it.
#pragma once

#include <string>

// Whether an X server answers at the DISPLAY given (":0", "unix:0.1",
// "host:10", "tcp/host:0", "[::1]:0"): its local socket is connected to, or
// its TCP port within a second and a half. True for a name it cannot read,
// which is then left to SDL. Else false, with why saying what was tried and
// the system's reason.
bool x_display_answers(const char *display, std::string &why);

// Whether a Wayland compositor answers at the WAYLAND_DISPLAY given (a
// socket's path, or a name in runtime_dir, the XDG_RUNTIME_DIR); as above.
bool wayland_display_answers(const char *name, const char *runtime_dir, std::string &why);

// Before the window opens: true unless a display is named (DISPLAY or
// WAYLAND_DISPLAY, the video driver left to SDL or chosen as x11 or
// wayland) and none of those that SDL would try answers; then why says so
// (for instance "DISPLAY=:99: no X server answers (/tmp/.X11-unix/X99: No
// such file or directory)"). A browser tab always has its canvas.
bool display_reachable(std::string &why);

// After the window opened on SDL's video driver `driver`: false when a
// display was named and left to SDL but SDL fell back to a driver that
// shows nothing there (offscreen, dummy, ...), with why saying so.
bool window_on_display(const char *driver, std::string &why);

// The window: opening it, presenting a frame buffer once per frame, closing it.
#pragma once
#include <cstdint>

struct SDL_Surface;

// The window's 8-bit surface; null until init_gfx succeeds.
extern SDL_Surface *SDLscreen;

// Opens the 320 x 240 window with a hardware palette. Returns 0 on failure.
int init_gfx();
// Presents the 320 x 240 picture at frame; once a second prints the frame
// rate and looks at one event (the release of Escape ends the process).
void draw_screen(const uint8_t *frame);
void close_gfx();
// Waits between palette-only steps and while polling for the music: shows
// colours set since the last present (that is the wait), or sleeps. With
// pacing on, every wait lasts until the next display refresh or longer.
void show_wait(unsigned microseconds);
// Pacing on: presents and waits keep to the display's refresh, 60 Hz where
// the display does not pace them itself. Off (the default): as fast as the
// machine allows.
void gfx_set_pacing(bool on);
// Writes a line per present to path: "frame" (a drawn frame) or "colours"
// (a palette-only step), the monotonic time in seconds, and the phase
// markers and accents released by then. Returns false if it cannot be opened.
bool gfx_set_timing_log(const char *path);
// Sets the window title and icon name.
void set_caption(const char *title, const char *icon);

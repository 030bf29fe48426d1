// The window: opening it, presenting a frame buffer once per frame, closing it.
#pragma once
#include <cstdint>

struct SDL_Surface;

// The window's 8-bit surface; null until init_gfx succeeds.
extern SDL_Surface *SDLscreen;

// Opens the 320 x 240 window with a hardware palette, scaled as set with
// gfx_set_window. Returns 0 on failure.
int init_gfx();
// Presents the 320 x 240 picture at frame; once a second prints the frame
// rate and reads the pending events: the release of Escape or the window's
// close button ends the process with status 0, as a stop request does.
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
// The window init_gfx opens: scaled by a whole number (0: the largest that
// fits three quarters of the screen, unless SDL12COMPAT_WINDOW_SCALING says
// otherwise), or filling the screen with the picture's shape kept.
void gfx_set_window(int scale, bool fullscreen);
// Sets the window title and icon name.
void set_caption(const char *title, const char *icon);

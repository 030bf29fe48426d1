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
// Sets the window title and icon name.
void set_caption(const char *title, const char *icon);

// The window: opening it, its size and scaling, fullscreen, and closing it.
#pragma once

struct SDL_Surface;

// The window's 8-bit surface; null until init_gfx succeeds.
extern SDL_Surface *SDLscreen;

// Opens the 320 x 240 window with a hardware palette, scaled as set with
// gfx_set_window (or blacks the one kept open). Returns 0 on failure.
int init_gfx();
// Closes the window, unless it is kept open for another show.
void close_gfx();
// On: close_gfx leaves the window open, and the next init_gfx finds it
// there, black again (a looping show, a jump to another scene).
void gfx_keep_open(bool on);
// True while the window is open.
bool gfx_window_open();
// The window init_gfx opens: scaled by a whole number (0: the largest that
// fits three quarters of the screen, unless SDL12COMPAT_WINDOW_SCALING says
// otherwise), or filling the screen with the picture's shape kept. Sets
// SDL's environment, so it is called before the program starts its threads.
void gfx_set_window(int scale, bool fullscreen);
// The screen's size in pixels (the X display's default screen), asked
// before any thread runs; false where it is not known (no X display, a
// browser).
bool gfx_screen_size(int &width, int &height);
// Room above a window for its title bar, in pixels (a usual one is 24 to 40
// high): a screen of 1024 x 768 takes a window of 960 x 720 at most, one of
// 1920 x 1080 a window of 1280 x 960.
constexpr int gfx_title_room = 48;
// The largest whole scale whose window fits a screen of width x height with
// the title bar's room above it; 1 at least.
int gfx_largest_scale(int width, int height);
// Sets the window title and icon name.
void set_caption(const char *title, const char *icon);
// Switches the open window to the whole screen (the picture's shape kept,
// black borders) or back to the window it was before.
void gfx_toggle_fullscreen();
// Looks at the window's size: true when the viewer resized it since the last
// look (its scaling is then chosen afresh).
bool gfx_window_resized();

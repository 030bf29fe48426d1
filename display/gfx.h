// The window: opening it, presenting a frame buffer once per frame, closing it.
#pragma once
#include <cstdint>

struct SDL_Surface;

// The window's 8-bit surface; null until init_gfx succeeds.
extern SDL_Surface *SDLscreen;

// Opens the 320 x 240 window with a hardware palette, scaled as set with
// gfx_set_window (or blacks the one kept open). Returns 0 on failure.
int init_gfx();
// Presents the 320 x 240 picture at frame; once a second prints the frame
// rate. Reads the pending events at every present and wait: the release of
// Escape or the window's close button leaves the show (see gfx_set_leave),
// as a stop request does.
void draw_screen(const uint8_t *frame);
// Closes the window, unless it is kept open for another show.
void close_gfx();
// On: close_gfx leaves the window open, and the next init_gfx finds it
// there, black again (a looping show, a jump to another scene).
void gfx_keep_open(bool on);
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

// What a present or a wait showed, for the layer above: the live show lets
// the markers act by it, a rendering records it.
enum class Shown {
    frame,   // a drawn frame (with any colours set since the last present)
    colours, // a palette-only step: the same pixels in new colours
    hold,    // rendering: a wait that shows the screen as it is for a frame
    wait,    // live: a wait that showed nothing
};
struct Present {
    Shown shown;
    const uint8_t *pixels;  // the 320 x 240 palette indices shown (null for a wait)
    const uint8_t *colours; // their 256 RGB colours, 768 bytes, in a rendering
                            // (null for a wait and in a live show)
    double at;              // monotonic time of the present or the wait's end
    double until;           // live: what is heard before this time may act now
};
// Called after every present and wait; null for none.
void gfx_set_present_listener(void (*listener)(const Present &));
// Rendering on (off by default): nothing is shown or waited for; every
// present and every wait is the next 60th of a second of the show, and the
// frame-rate line is not printed. Turned off while the window is open (a
// live show after a fast run), the colours last set are shown.
void gfx_set_rendering(bool on);
// Called when the show is left (Escape, the close button or a stop request
// seen at a present or a wait), and again at every later present and wait,
// which show nothing from then on, so that the scenes finish at once.
void gfx_set_leave(void (*leave)());
// The viewer's keys, read at every present and wait of a live show (during
// a run unseen, every 10 ms): Space, Right or Page Down, Left or Page Up,
// Home, Escape or Q (their release) or the window's close button as stop,
// F, F11 or a double click as fullscreen, M as mute, + (or =) and - (also
// the keypad's) as louder and softer.
enum class ShowKey { pause, next, previous, start, stop, fullscreen, mute, louder, softer };
// Called on the show's thread for each key pressed; null for none (then
// Escape and the close button leave the show through the leave hook). While
// the sync flag `paused` is set, the next present or wait holds the picture
// (reading the keys every 10 ms) until it is cleared or the show is left.
void gfx_set_key_listener(void (*listener)(ShowKey));
// Called at every present and wait after the keys, and where the events are
// read between shows: the one point where the layer above takes what the
// viewer asked for (keys, a page's buttons); null for none. A stop request
// or the end of the show it sets (premature) leaves the show right after.
void gfx_set_request_taker(void (*taker)());
// Reads the window's pending events and calls the request taker, presenting
// nothing (while the show waits for its music, and between shows); does
// nothing without a window.
void gfx_read_events();
// Switches the open window to the whole screen (the picture's shape kept,
// black borders) or back to the window it was before.
void gfx_toggle_fullscreen();
// The indicator: for about a second from the next live present (and for as
// long as the show stays paused), a small box at the picture's top left
// corner shows text (capitals, digits and the signs of display/indicator.h)
// and, when levels > 0, a bar of `level` lit cells of `levels`. It is drawn
// into the window's surface only for the present and taken away after it:
// no frame told to the layer above, recorded or hashed holds it.
void gfx_indicate(const char *text, int level, int levels);
// Ends the frame-rate line with a line break when one is on the console.
void gfx_end_rate_line();

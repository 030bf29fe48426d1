// Presenting frames: a frame buffer once per frame, the show's waits, their
// pacing to the display's refresh and the frame-rate line.
#pragma once
#include <cstdint>

// What a present or a wait showed, for the layer above: the live show lets
// the markers act by it, a rendering records it.
enum class Shown {
    frame,   // a drawn frame (with any colours set since the last present)
    colours, // a palette-only step: the same pixels in new colours
    hold,    // unseen: a wait that shows the screen as it is for a frame
    wait,    // live: a wait that showed nothing
    nothing, // presents are off: nothing was shown and nothing waited for
};
struct Present {
    Shown shown;
    const uint8_t *pixels;  // the 320 x 240 palette indices shown (null for a wait)
    const uint8_t *colours; // their 256 RGB colours, 768 bytes, when unseen
                            // (null for a wait and in a live show)
    double at;              // monotonic time of the present or the wait's end
    double until;           // live: what is heard before this time may act now
};

// How the next presents and waits are made.
enum class Presenting {
    shown,  // in the window, at the display's pace (the default)
    unseen, // nothing is shown or waited for: every present and every wait is
            // the next 60th of a second of the show (a rendering, a run of
            // the show's frames before the first one shown)
    off,    // nothing is shown and nothing waited for (the show is being left)
};

// Called as the last step of every present and wait; it answers how the next
// ones are made. Null for none (the way set with gfx_set_presenting stands).
void gfx_set_present_listener(Presenting (*listener)(const Present &));
// How the next presents and waits are made, until the listener answers
// otherwise. Turned from unseen to shown while the window is open (a live
// show after a fast run), the colours last set are shown.
void gfx_set_presenting(Presenting how);
// Presents the 320 x 240 picture at frame; once a second prints the frame
// rate (while shown).
void draw_screen(const uint8_t *frame);
// Waits between palette-only steps and while polling for the music: shows
// colours set since the last present (that is the wait), or sleeps. With
// pacing on, every wait lasts until the next display refresh or longer.
void show_wait(unsigned microseconds);
// Pacing on: presents and waits keep to the display's refresh, 60 Hz where
// the display does not pace them itself. Off (the default): as fast as the
// machine allows.
void gfx_set_pacing(bool on);
// The 320 x 240 picture the screen holds (the last frame presented, without
// the indicator), into out (76800 bytes); false when no window is open.
bool gfx_screen_pixels(uint8_t *out);
// Sets the picture the screen holds without presenting it (a show that
// starts where another left the screen): the next present of colours shows
// it. Nothing when no window is open.
void gfx_set_screen_pixels(const uint8_t *pixels);
// Presents the picture as it is again, with the indicator (a change while
// the show is held, a new window size), telling nobody.
void gfx_present_again();
// After the show was held: the pace starts afresh with the next present.
void gfx_pace_afresh();
// Ends the frame-rate line with a line break when one is on the console.
void gfx_end_rate_line();

// Presenting frames through SDL 1.2: a frame buffer once per frame, the
// show's waits, their pacing to the display's refresh, the frame-rate line.
#include "display/present.h"

#include "display/overlay.h"
#include "display/screen.h"
#include "display/window.h"
#include "platform/time.h"

#include <SDL.h>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {
uint32_t frame_count = 0;
time_t last_second = 0;

// Pacing: presents are one display refresh apart. Where the present waits
// for the refresh itself its return is the refresh; where it does not, the
// show sleeps until the next one of its own 60 Hz grid.
bool pacing = false;
double period = 1.0 / 60.0; // the refresh period, measured where the display paces
double last_refresh = 0.0;  // monotonic time of the last (real or paced) refresh
bool self_paced = false;    // presents came back before a refresh: ours is the pace

Presenting presenting = Presenting::shown;
Presenting (*listener)(const Present &) = nullptr;
// A rate line is on the console without its line break.
bool rate_on_line = false;

bool unseen()
{
    return presenting == Presenting::unseen;
}

// Tells the listener what was shown, as the last step of a present or a
// wait, and takes its answer; for a wait, pixels and colours are null, and
// the colours are listed only when unseen (a rendering records them).
void tell(Shown shown, double at, double until)
{
    if (!listener)
        return;
    Present present = {shown, nullptr, nullptr, at, until};
    uint8_t colours[768];
    if (shown != Shown::wait && shown != Shown::nothing) {
        present.pixels = static_cast<const uint8_t *>(SDLscreen->pixels);
        if (unseen()) {
            const SDL_Palette &palette = screen_palette();
            for (int i = 0; i < 256; i++) {
                const SDL_Color c = i < palette.ncolors ? palette.colors[i] : SDL_Color{0, 0, 0, 0};
                size_t at = 3 * static_cast<size_t>(i);
                colours[at] = c.r;
                colours[at + 1] = c.g;
                colours[at + 2] = c.b;
            }
            present.colours = colours;
        }
    }
    gfx_set_presenting(listener(present));
}

// After every present: keep the pace, then tell the listener, which lets
// through the markers heard by the time the next present shows (half a
// refresh either side of it). Unseen presents keep no pace.
void presented(Shown shown)
{
    if (unseen()) {
        tell(shown, 0.0, 0.0);
        return;
    }
    platform_wait_for_refresh();
    double now = clock_now();
    if (pacing) {
        double since = now - last_refresh;
        if (last_refresh > 0 && since < period - 0.002) {
            // The present did not wait for a refresh: the display does not
            // pace, so keep our own 60 Hz.
            self_paced = true;
            period = 1.0 / 60.0;
            clock_sleep_until(last_refresh + period);
            now = last_refresh + period;
            last_refresh = now;
        } else if (self_paced && last_refresh > 0 && since < 1.5 * period) {
            // A frame a little late on our own pace: keep the pace, so that
            // the next one makes up for it.
            last_refresh += period;
        } else {
            if (last_refresh > 0 && since < 1.5 * period) {
                // The display paced this present: follow its rate.
                double measured = since < 1.0 / 250 ? 1.0 / 250 : since;
                period += (measured - period) / 16.0;
            }
            last_refresh = now;
        }
    }
    tell(shown, now, now + 1.5 * period);
}

// Writes the 320 x 240 picture into the screen's surface, showing nothing.
void write_screen(const uint8_t *frame)
{
#ifdef __EMSCRIPTEN__
    // The page's SDL copies the whole surface out to the canvas at every
    // unlock, which would take most of the time of a run of unseen frames:
    // those only write the pixels, which the next live present shows.
    bool lock = !unseen();
#else
    bool lock = true;
#endif
    if (lock)
        SDL_LockSurface(SDLscreen);
    uint8_t *pixels = static_cast<uint8_t *>(SDLscreen->pixels);
    if (SDLscreen->pitch == 320) {
        memcpy(pixels, frame, 76800);
    } else {
        for (int y = 0; y < 240; y++)
            memcpy(pixels + static_cast<ptrdiff_t>(y) * SDLscreen->pitch,
                   frame + static_cast<ptrdiff_t>(y) * 320, 320);
    }
    if (lock)
        SDL_UnlockSurface(SDLscreen);
}

// Shows colours set since the last present; SDL presents the screen for it.
// Unseen, nothing needs showing, only the colours need keeping.
void present_colours()
{
    if (unseen()) {
        SDL_SetPalette(SDLscreen, SDL_LOGPAL, screen_colors, 0, screen_colors_pending);
    } else {
        overlay_before_present(screen_colors, screen_colors_pending);
        SDL_SetColors(SDLscreen, screen_colors, 0, screen_colors_pending);
        overlay_after_present();
    }
#ifdef __EMSCRIPTEN__
    // The page's SDL applies colours when it next copies the pixels out.
    if (!unseen()) {
        SDL_LockSurface(SDLscreen);
        SDL_UnlockSurface(SDLscreen);
    }
#endif
    screen_colors_pending = 0;
}

// Prints the frame rate once a second (not while unseen: a recording shows
// its own progress instead).
void count_frame()
{
    frame_count++;
    time_t now = time(nullptr);
    time_t elapsed = now - last_second;
    last_second = now;
    if (elapsed == 0 || unseen())
        return;
    printf("\rFPS: %u", frame_count / static_cast<uint32_t>(elapsed));
    rate_on_line = true;
    frame_count = 0;
    fflush(stdout);
}

} // namespace

void gfx_set_pacing(bool on)
{
    pacing = on;
}

void gfx_set_present_listener(Presenting (*new_listener)(const Present &))
{
    listener = new_listener;
}

void gfx_set_presenting(Presenting how)
{
    if (presenting == Presenting::unseen && how == Presenting::shown && gfx_window_open()) {
        // A live show after a fast run: the colours the run left are shown
        // with the next present, and the rate counts from here.
        SDL_Color colours[256];
        const SDL_Palette &palette = screen_palette();
        int count = palette.ncolors < 256 ? palette.ncolors : 256;
        if (count > 0)
            memcpy(colours, palette.colors, sizeof(SDL_Color) * static_cast<size_t>(count));
        SDL_SetColors(SDLscreen, colours, 0, count);
        frame_count = 0;
        last_second = time(nullptr);
    }
    presenting = how;
}

void gfx_present_again()
{
    if (presenting != Presenting::shown || !gfx_window_open())
        return;
    overlay_before_present();
    SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);
    overlay_after_present();
}

void gfx_pace_afresh()
{
    last_refresh = 0.0;
}

void show_wait(unsigned microseconds)
{
    if (presenting == Presenting::off) {
        tell(Shown::nothing, clock_now(), 0.0);
        return;
    }
    if (screen_colors_pending) {
        // A palette-only step: showing it is the wait.
        present_colours();
        bool sleep = !pacing && !unseen();
        presented(Shown::colours);
        if (sleep)
            usleep(microseconds);
        return;
    }
    if (unseen()) {
        // Time passes by frames: the screen as it is, for one more.
        presented(Shown::hold);
        return;
    }
    if (!pacing) {
        usleep(microseconds);
        double now = clock_now();
        tell(Shown::wait, now, now);
        return;
    }
    // Nothing to show: wait until the middle of the next refresh interval
    // (or longer when asked), so that whatever the show presents next lands
    // on the refresh after it.
    double now = clock_now();
    double wake = last_refresh + 0.5 * period;
    if (wake <= now)
        wake += period * (static_cast<long>((now - wake) / period) + 1);
    if (wake < now + microseconds * 1e-6)
        wake = now + microseconds * 1e-6;
    clock_sleep_until(wake);
    last_refresh = wake - 0.5 * period;
    tell(Shown::wait, wake, wake + period);
}

void draw_screen(const uint8_t *frame)
{
    if (presenting == Presenting::off) {
        tell(Shown::nothing, clock_now(), 0.0);
        return;
    }
    write_screen(frame);
    // New colours and the new frame in one present.
    if (screen_colors_pending) {
        present_colours();
    } else if (!unseen()) {
        overlay_before_present();
        SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);
        overlay_after_present();
    }
    count_frame();
    presented(Shown::frame);
}

bool gfx_screen_pixels(uint8_t *out)
{
    if (!gfx_window_open())
        return false;
    SDL_LockSurface(SDLscreen);
    const uint8_t *pixels = static_cast<const uint8_t *>(SDLscreen->pixels);
    for (int y = 0; y < 240; y++)
        memcpy(out + static_cast<ptrdiff_t>(y) * 320, pixels + static_cast<ptrdiff_t>(y) * SDLscreen->pitch,
               320);
    SDL_UnlockSurface(SDLscreen);
    return true;
}

void gfx_set_screen_pixels(const uint8_t *pixels)
{
    if (gfx_window_open())
        write_screen(pixels);
}

void gfx_end_rate_line()
{
    if (rate_on_line)
        printf("\n");
    rate_on_line = false;
}

// Video output through SDL 1.2: the window, frame presentation and its
// pacing, the show's waits, the frame-rate line and the Escape exit.
#include "display/gfx.h"

#include "display/screen.h"
#include "show/clock.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

SDL_Surface *SDLscreen = nullptr;

namespace {
uint32_t frame_count = 0;
time_t last_second = 0;

// Pacing: presents are one display refresh apart. Where the present waits
// for the refresh itself its return is the refresh; where it does not, the
// show sleeps until the next one of its own 60 Hz grid.
bool pacing = false;
double period = 1.0 / 60.0;   // the refresh period, measured where the display paces
double last_refresh = 0.0;    // monotonic time of the last (real or paced) refresh

FILE *timing_log = nullptr;

// After every present: keep the pace, then let through the markers heard by
// the time the next present shows (half a refresh either side of it).
void presented(const char *what)
{
    double now = clock_now();
    if (pacing) {
        double since = now - last_refresh;
        if (last_refresh > 0 && since < period - 0.002) {
            // The present did not wait for a refresh: wait for our own.
            clock_sleep_until(last_refresh + period);
            now = last_refresh + period;
        } else if (last_refresh > 0 && since < 1.5 * period) {
            // The display paced this present: follow its rate.
            double measured = since < 1.0 / 250 ? 1.0 / 250 : since;
            period += (measured - period) / 16.0;
        }
        last_refresh = now;
    }
    if (clock_mode() == ClockMode::heard)
        clock_release_until(now + 1.5 * period);
    if (timing_log) {
        int phases, accents;
        clock_released(&phases, &accents);
        fprintf(timing_log, "%s %.6f %d %d\n", what, now, phases, accents);
    }
}

// Shows colours set since the last present; SDL presents the screen for it.
void present_colours()
{
    SDL_SetColors(SDLscreen, screen_colors, 0, screen_colors_pending);
    screen_colors_pending = 0;
}
} // namespace

void gfx_set_pacing(bool on)
{
    pacing = on;
}

bool gfx_set_timing_log(const char *path)
{
    timing_log = fopen(path, "w");
    if (timing_log)
        setvbuf(timing_log, nullptr, _IOLBF, 0);
    return timing_log != nullptr;
}

void show_wait(unsigned microseconds)
{
    if (screen_colors_pending) {
        // A palette-only step: showing it is the wait.
        present_colours();
        presented("colours");
        if (!pacing)
            usleep(microseconds);
        return;
    }
    if (!pacing) {
        usleep(microseconds);
        if (clock_mode() == ClockMode::heard)
            clock_release_until(clock_now());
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
    if (clock_mode() == ClockMode::heard)
        clock_release_until(wake + period);
}

int init_gfx()
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        return 0;
    }
    SDLscreen = SDL_SetVideoMode(320, 240, 8, SDL_HWPALETTE);
    if (!SDLscreen) {
        printf("Couldnt initialize video mode: %s\n", SDL_GetError());
        return 0;
    }
    return SDL_ShowCursor(SDL_DISABLE);
}

void draw_screen(const uint8_t *frame)
{
    SDL_LockSurface(SDLscreen);
    uint8_t *pixels = static_cast<uint8_t *>(SDLscreen->pixels);
    if (SDLscreen->pitch == 320) {
        memcpy(pixels, frame, 76800);
    } else {
        for (int y = 0; y < 240; y++)
            memcpy(pixels + y * SDLscreen->pitch, frame + y * 320, 320);
    }
    SDL_UnlockSurface(SDLscreen);
    // New colours and the new frame in one present.
    if (screen_colors_pending)
        present_colours();
    else
        SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);
    presented("frame");

    frame_count++;
    time_t now = time(nullptr);
    time_t elapsed = now - last_second;
    last_second = now;
    if (elapsed == 0)
        return;

    SDL_Event event;
    if (SDL_PollEvent(&event) && event.type == SDL_KEYUP &&
        event.key.keysym.sym == SDLK_ESCAPE) {
        printf("Leaving the vorn...\n");
        fflush(stdout);
        SDL_Quit();
        exit(0);
    }
    printf("\rFPS: %u", frame_count / static_cast<uint32_t>(elapsed));
    frame_count = 0;
    fflush(stdout);
}

void close_gfx()
{
    SDL_Quit();
}

void set_caption(const char *title, const char *icon)
{
    SDL_WM_SetCaption(title, icon);
}

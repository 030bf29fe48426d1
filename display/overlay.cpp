// The indicator over the window's picture: what it shows and for how long,
// drawn into the window's surface for a present and taken away after it.
#include "display/overlay.h"

#include "display/indicator.h"
#include "display/screen.h"
#include "display/window.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <SDL.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace {

// Counts the changes of what the indicator shows.
unsigned changes = 0;

// Its text and bar, and when it was first presented (0: not yet); it is
// drawn at every live present for a second from then.
char text_shown[32] = "";
int level_shown = 0;
int levels_shown = 0;
double since = 0.0;
constexpr double time_shown = 1.0;
uint8_t saved[320 * 240];
IndicatorArea area = {0, 0, 0, 0};
bool drawn = false;

} // namespace

void gfx_indicate(const char *text, int level, int levels)
{
    snprintf(text_shown, sizeof text_shown, "%s", text);
    level_shown = level;
    levels_shown = levels;
    since = 0.0;
    changes++;
}

unsigned gfx_indicator_changes()
{
    return changes;
}

void overlay_before_present(const SDL_Color *palette, int count)
{
    if (text_shown[0] == 0 && levels_shown == 0)
        return;
    double now = clock_now();
    if (since == 0.0)
        since = now;
    else if (now - since > time_shown && !paused.load(std::memory_order_relaxed)) {
        text_shown[0] = 0;
        levels_shown = 0;
        return;
    }
    // The colours the present shows: those given over the surface's own.
    uint8_t colours[768] = {};
    const SDL_Palette &own = screen_palette();
    for (int i = 0; i < 256; i++) {
        const SDL_Color *c = i < count ? &palette[i] : i < own.ncolors ? &own.colors[i] : nullptr;
        if (!c)
            continue;
        size_t at = 3 * static_cast<size_t>(i);
        colours[at] = c->r;
        colours[at + 1] = c->g;
        colours[at + 2] = c->b;
    }
    SDL_LockSurface(SDLscreen);
    area = draw_indicator(static_cast<uint8_t *>(SDLscreen->pixels), SDLscreen->pitch, colours, text_shown,
                          level_shown, levels_shown, saved);
    SDL_UnlockSurface(SDLscreen);
    drawn = true;
}

void overlay_before_present()
{
    if (SDLscreen)
        overlay_before_present(screen_palette().colors, screen_palette().ncolors);
}

void overlay_after_present()
{
    if (!drawn)
        return;
    drawn = false;
    SDL_LockSurface(SDLscreen);
    restore_indicator(static_cast<uint8_t *>(SDLscreen->pixels), SDLscreen->pitch, area, saved);
    SDL_UnlockSurface(SDLscreen);
}

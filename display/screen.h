// Inside the display code: the screen's colours as last set, which reach the
// screen with the next present (a frame, or a wait that shows the colours).
#pragma once
#include <SDL.h>

// The colour entries handed to SDL; kept for the whole program so that
// setting a palette allocates nothing.
extern SDL_Color screen_colors[256];
// How many leading entries of screen_colors wait for the next present; 0
// when the screen shows them all.
extern int screen_colors_pending;

// The screen's colour map as SDL keeps it. Emscripten's SDL keeps its colours
// on its JavaScript side and gives the screen's format no map: there this is
// an empty one (no colours known).
const SDL_Palette &screen_palette();

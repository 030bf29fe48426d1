// The viewer's input through SDL 1.2: the window's events read and reported
// as keys, in the order they came.
#include "display/input.h"

#include "display/present.h"
#include "display/window.h"
#include "display/xlost.h"
#include "platform/time.h"

#include <SDL.h>

namespace {

#ifndef __EMSCRIPTEN__
// The last click of the left button, for a double click (seconds).
double last_click = -1.0;
constexpr double double_click_time = 0.4;
#endif

// The key an event of a pressed key stands for; false for none.
bool key_for(SDLKey sym, ShowKey &key)
{
    switch (sym) {
    case SDLK_SPACE: key = ShowKey::pause; return true;
    case SDLK_RIGHT:
    case SDLK_PAGEDOWN: key = ShowKey::next; return true;
    case SDLK_LEFT:
    case SDLK_PAGEUP: key = ShowKey::previous; return true;
    case SDLK_HOME: key = ShowKey::start; return true;
#ifndef __EMSCRIPTEN__
    // (In a browser tab fullscreen is the page's.)
    case SDLK_f:
    case SDLK_F11: key = ShowKey::fullscreen; return true;
#endif
    case SDLK_m: key = ShowKey::mute; return true;
    case SDLK_PLUS:
    case SDLK_EQUALS: // + on keyboards where it is shifted
    case SDLK_KP_PLUS: key = ShowKey::louder; return true;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: key = ShowKey::softer; return true;
    default: return false;
    }
}

} // namespace

void gfx_read_input(void (*key)(ShowKey))
{
    if (!gfx_window_open() || xdisplay_lost())
        return;
    // A new size (the viewer resized the window): the picture is shown again
    // at once, should the show be held.
    if (gfx_window_resized())
        gfx_present_again();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if ((event.type == SDL_KEYUP &&
             (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q)) ||
            event.type == SDL_QUIT) {
            key(ShowKey::stop);
            continue;
        }
#ifndef __EMSCRIPTEN__
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            double now = clock_now();
            if (last_click >= 0 && now - last_click <= double_click_time) {
                key(ShowKey::fullscreen);
                last_click = -1.0;
            } else {
                last_click = now;
            }
            continue;
        }
#endif
        if (event.type == SDL_VIDEOEXPOSE) {
            // The surface stays 320 x 240; SDL scales it into the window.
            gfx_present_again();
            continue;
        }
        ShowKey pressed;
        if (event.type == SDL_KEYDOWN && key_for(event.key.keysym.sym, pressed))
            key(pressed);
    }
}

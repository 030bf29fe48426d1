// Video output through SDL 1.2: the window, frame presentation, the frame-rate
// line and the Escape exit.
#include "display/gfx.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

SDL_Surface *SDLscreen = nullptr;

namespace {
uint32_t frame_count = 0;
time_t last_second = 0;
} // namespace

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
    SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);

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

// The window through SDL 1.2: opening it on the display asked for, its size
// and whole-number scaling, fullscreen, and closing it.
#include "display/window.h"

#include "display/present.h"
#include "display/reach.h"
#include "display/xlost.h"

#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <SDL_syswm.h>
#include <dlfcn.h>
#endif
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

SDL_Surface *SDLscreen = nullptr;

namespace {

// The window asked for: a whole-number scale (0: the largest that fits the
// screen comfortably) or the whole screen.
int window_scale = 0;
bool window_fullscreen = false;
// close_gfx leaves the window open for the next show.
bool keep_open = false;
// The window is open (SDLscreen stays set after close_gfx, as SDL keeps the
// surface it last gave).
bool window_open = false;

// The window's size and its scaling are SDL 2's, under sdl12-compat, which
// gives its window out (SDL12COMPAT_GetWindow); its functions are looked up
// once, and where any is missing (another SDL 1.2) these do nothing.
struct Sdl2 {
    void *(*window)() = nullptr;
    void (*get_size)(void *, int *, int *) = nullptr;
    void (*set_size)(void *, int, int) = nullptr;
    void *(*renderer)(void *) = nullptr;
    int (*integer_scale)(void *, int) = nullptr;
    void (*resizable)(void *, int) = nullptr;
    bool looked = false;
};
Sdl2 sdl2;
bool find_sdl2()
{
#ifndef __EMSCRIPTEN__
    if (!sdl2.looked) {
        sdl2.looked = true;
        void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        void *compat = dlsym(RTLD_DEFAULT, "SDL12COMPAT_GetWindow");
        if (library && compat) {
            // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): dlsym gives functions as void *
            sdl2.window = reinterpret_cast<void *(*)()>(compat);
            sdl2.get_size =
                reinterpret_cast<void (*)(void *, int *, int *)>(dlsym(library, "SDL_GetWindowSize"));
            sdl2.set_size = reinterpret_cast<void (*)(void *, int, int)>(dlsym(library, "SDL_SetWindowSize"));
            sdl2.renderer = reinterpret_cast<void *(*)(void *)>(dlsym(library, "SDL_GetRenderer"));
            sdl2.integer_scale =
                reinterpret_cast<int (*)(void *, int)>(dlsym(library, "SDL_RenderSetIntegerScale"));
            sdl2.resizable =
                reinterpret_cast<void (*)(void *, int)>(dlsym(library, "SDL_SetWindowResizable"));
            // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
        }
    }
#endif
    return sdl2.window && sdl2.get_size && sdl2.set_size && sdl2.renderer && sdl2.integer_scale &&
           sdl2.resizable && sdl2.window();
}

// The window's size before it went fullscreen (0: none kept), and as last seen.
int windowed_width = 0;
int windowed_height = 0;
int seen_width = 0;
int seen_height = 0;

// A window of width x height shows the picture at the largest whole-number
// scale that fits it, centred on black, so that every pixel is as large as
// every other; one smaller than the picture, and the whole screen, scale it
// to fit (nearest-neighbour), its shape kept. Before the window is first
// resized SDL's own scaling stands, which is the same for a window opened at
// a whole-number scale.
void choose_scaling(int width, int height)
{
    if (!find_sdl2())
        return;
    void *renderer = sdl2.renderer(sdl2.window());
    if (renderer)
        sdl2.integer_scale(renderer, !window_fullscreen && width >= 320 && height >= 240 ? 1 : 0);
}

// On X, fullscreen is the window manager's work: without one (a bare X
// server, an xinit kiosk) the window keeps its first size and place while
// SDL draws for the whole screen, so only a corner of the picture shows.
// There the window is moved over the whole screen here, and SDL scales the
// picture into it with its shape kept. A window manager is running when a
// client redirects the root window's children.
void cover_screen_without_window_manager()
{
#ifndef __EMSCRIPTEN__
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11)
        return;
    Display *display = info.info.x11.display;
    info.info.x11.lock_func();
    XWindowAttributes root;
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
        !(root.all_event_masks & SubstructureRedirectMask)) {
        XMoveResizeWindow(display, info.info.x11.window, 0, 0, static_cast<unsigned>(root.width),
                          static_cast<unsigned>(root.height));
        XRaiseWindow(display, info.info.x11.window);
        XFlush(display);
    }
    info.info.x11.unlock_func();
#endif
}

// Whether SDL opened the window on the display the environment names (and
// not on a driver that shows nothing); if so, and that display is X, a loss
// of its X server is watched for from here on. Else says why.
// (A browser tab's canvas is always there.)
bool check_window_display()
{
#ifndef __EMSCRIPTEN__
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    std::string why;
    if (!window_on_display(driver, why)) {
        printf("Couldn't open the window on the display: %s\n", why.c_str());
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11)
        xdisplay_watch(info.info.x11.display);
#endif
    return true;
}
} // namespace

void gfx_set_window(int scale, bool fullscreen)
{
    window_scale = scale;
    window_fullscreen = fullscreen;
    // The window's size and sharp pixels are settings of SDL's environment,
    // made here, before any thread runs: setting the environment while
    // another thread reads it (the sound server's client does) is a race.
    // (Each setenv fails only without memory, and then SDL's default stands.)
    // NOLINTBEGIN(concurrency-mt-unsafe,bugprone-unused-return-value): see above
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    if (window_scale > 0) {
        setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(window_scale).c_str(), 1);
        return;
    }
    if (getenv("SDL12COMPAT_WINDOW_SCALING"))
        return;
    // Three quarters of the screen at most: 3 on 1920 x 1080.
    int width, height;
    if (!gfx_screen_size(width, height))
        return;
    int fit = std::min(width * 3 / 4 / 320, height * 3 / 4 / 240);
    setenv("SDL12COMPAT_WINDOW_SCALING", std::to_string(std::max(fit, 1)).c_str(), 1);
    // NOLINTEND(concurrency-mt-unsafe,bugprone-unused-return-value)
}

bool gfx_screen_size(int &width, int &height)
{
#ifdef __EMSCRIPTEN__
    (void)width;
    (void)height;
    return false;
#else
    // (Xlib would wait minutes for a distant display that does not answer.)
    const char *name = getenv("DISPLAY");
    std::string why;
    if (!name || !*name || !x_display_answers(name, why))
        return false;
    // A display that answers can still drop a first connection: an X server
    // with no other client (a bare Xvfb) resets the connection that comes
    // as it starts afresh, and a second one, a moment later, is served.
    Display *display = XOpenDisplay(nullptr);
    for (int retry = 0; !display && retry < 2; retry++) {
        usleep(50000);
        display = XOpenDisplay(nullptr);
    }
    if (!display)
        return false;
    width = DisplayWidth(display, DefaultScreen(display));
    height = DisplayHeight(display, DefaultScreen(display));
    XCloseDisplay(display);
    return true;
#endif
}

int gfx_largest_scale(int width, int height)
{
    return std::max(std::min(width / 320, (height - gfx_title_room) / 240), 1);
}

int init_gfx()
{
    if (window_open && xdisplay_lost()) {
        // Its X server went away between the shows.
        xdisplay_say_lost();
        window_open = false;
        SDLscreen = nullptr;
        return 0;
    }
    if (window_open) {
        // Kept open from the show before (see gfx_keep_open): black again.
        xdisplay_in_use(true);
        SDL_LockSurface(SDLscreen);
        memset(SDLscreen->pixels, 0, static_cast<size_t>(SDLscreen->pitch) * SDLscreen->h);
        SDL_UnlockSurface(SDLscreen);
        return 1;
    }
    // SDL would fall back to a driver that shows nothing where the display
    // named does not answer.
    std::string why;
    if (!display_reachable(why)) {
        printf("Couldn't reach the display: %s\n", why.c_str());
        return 0;
    }
    xdisplay_opening();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        return 0;
    }
    Uint32 flags = SDL_HWPALETTE | (window_fullscreen ? SDL_FULLSCREEN : 0);
    SDLscreen = SDL_SetVideoMode(320, 240, 8, flags);
    if (!SDLscreen) {
        printf("Couldnt initialize video mode: %s\n", SDL_GetError());
        return 0;
    }
    if (!check_window_display()) {
        SDL_Quit();
        SDLscreen = nullptr;
        return 0;
    }
    if (window_fullscreen)
        cover_screen_without_window_manager();
    // The viewer may resize the window (SDL 1.2's own resizable window would
    // not keep the scale asked for).
    if (find_sdl2())
        sdl2.resizable(sdl2.window(), 1);
    // The screen starts black: what it shows before the first frame is then
    // the same every time (a recording hashes it).
    SDL_LockSurface(SDLscreen);
    memset(SDLscreen->pixels, 0, static_cast<size_t>(SDLscreen->pitch) * SDLscreen->h);
    SDL_UnlockSurface(SDLscreen);
    window_open = true;
    return SDL_ShowCursor(SDL_DISABLE);
}

void gfx_toggle_fullscreen()
{
    if (!window_open)
        return;
    bool leaving_window = (SDLscreen->flags & SDL_FULLSCREEN) == 0;
    if (leaving_window && find_sdl2()) {
        sdl2.get_size(sdl2.window(), &windowed_width, &windowed_height);
    } else if (!leaving_window && windowed_width == 0) {
        // Started fullscreen: the window is the one a start without
        // --fullscreen opens, scaled as set with gfx_set_window.
        const char *scaling = getenv("SDL12COMPAT_WINDOW_SCALING");
        double scale = scaling ? atof(scaling) : 1.0;
        scale = scale < 1.0 ? 1.0 : scale;
        windowed_width = static_cast<int>(lround(320 * scale));
        windowed_height = static_cast<int>(lround(240 * scale));
    }
    if (!SDL_WM_ToggleFullScreen(SDLscreen)) {
        printf("\rCannot switch the window to or from fullscreen: %s\n", SDL_GetError());
        fflush(stdout);
        return;
    }
    window_fullscreen = (SDLscreen->flags & SDL_FULLSCREEN) != 0;
    if (window_fullscreen) {
        cover_screen_without_window_manager();
        choose_scaling(0, 0);
    } else if (windowed_width > 0 && find_sdl2()) {
        // The window of before, at its size and scale.
        sdl2.set_size(sdl2.window(), windowed_width, windowed_height);
        choose_scaling(windowed_width, windowed_height);
    }
    gfx_present_again();
}

bool gfx_window_resized()
{
    if (!window_open || !find_sdl2())
        return false;
    int width = 0, height = 0;
    sdl2.get_size(sdl2.window(), &width, &height);
    if (width == seen_width && height == seen_height)
        return false;
    bool first = seen_width == 0;
    seen_width = width;
    seen_height = height;
    if (first)
        return false;
    choose_scaling(width, height);
    return true;
}

bool gfx_window_open()
{
    return window_open;
}

void close_gfx()
{
    xdisplay_in_use(false);
    if (keep_open)
        return;
    // A window whose X server went away is left as it is: SDL would still
    // talk to the server as it closes it.
    if (!xdisplay_lost())
        SDL_Quit();
    window_open = false;
}

void gfx_keep_open(bool on)
{
    keep_open = on;
}

void set_caption(const char *title, const char *icon)
{
    SDL_WM_SetCaption(title, icon);
}

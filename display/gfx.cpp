// Video output through SDL 1.2: the window, frame presentation and its
// pacing, the show's waits, the frame-rate line, the viewer's keys, the
// fullscreen toggle and the indicator over the presented picture.
#include "display/gfx.h"

#include "display/indicator.h"
#include "display/reach.h"
#include "display/screen.h"
#include "display/xlost.h"
#include "platform/time.h"
#include "sync/flags.h"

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
#include <ctime>
#include <string>
#include <unistd.h>

SDL_Surface *SDLscreen = nullptr;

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

// The window asked for: a whole-number scale (0: the largest that fits the
// screen comfortably) or the whole screen.
int window_scale = 0;
bool window_fullscreen = false;

bool rendering = false;
void (*listener)(const Present &) = nullptr;
void (*leave_show)() = nullptr;
void (*key_listener)(ShowKey) = nullptr;
void (*request_taker)() = nullptr;
// The show was left: from then on presents and waits show nothing and only
// tell the layer above again, until the show has finished.
bool left = false;
// close_gfx leaves the window open for the next show.
bool keep_open = false;
// The window is open (SDLscreen stays set after close_gfx, as SDL keeps the
// surface it last gave).
bool window_open = false;
// A rate line is on the console without its line break.
bool rate_on_line = false;
// Counts the changes of what the indicator shows.
unsigned indicator_changes = 0;

// The indicator: its text and bar, and when it was first presented (0: not
// yet); it is drawn at every live present for a second from then.
char indicator_text[32] = "";
int indicator_level = 0;
int indicator_levels = 0;
double indicator_since = 0.0;
constexpr double indicator_time = 1.0;
uint8_t indicator_saved[320 * 240];
IndicatorArea indicator_area = {0, 0, 0, 0};
bool indicator_on = false;

// The last click of the left button, for a double click (seconds).
double last_click = -1.0;
constexpr double double_click_time = 0.4;

// Draws the indicator into the window's surface for the present about to
// be made, when it has one to show; the colours are those the present
// shows. A rendering never shows it.
void indicator_before_present(const SDL_Color *palette, int count)
{
    if (rendering || (indicator_text[0] == 0 && indicator_levels == 0))
        return;
    double now = clock_now();
    if (indicator_since == 0.0)
        indicator_since = now;
    else if (now - indicator_since > indicator_time && !paused.load(std::memory_order_relaxed)) {
        indicator_text[0] = 0;
        indicator_levels = 0;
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
    indicator_area = draw_indicator(static_cast<uint8_t *>(SDLscreen->pixels), SDLscreen->pitch, colours,
                                    indicator_text, indicator_level, indicator_levels, indicator_saved);
    SDL_UnlockSurface(SDLscreen);
    indicator_on = true;
}
void indicator_before_present()
{
    if (SDLscreen)
        indicator_before_present(screen_palette().colors, screen_palette().ncolors);
}
// After the present: the surface holds the picture alone again, as the
// layer above and the next palette-only step expect.
void indicator_after_present()
{
    if (!indicator_on)
        return;
    indicator_on = false;
    SDL_LockSurface(SDLscreen);
    restore_indicator(static_cast<uint8_t *>(SDLscreen->pixels), SDLscreen->pitch, indicator_area,
                      indicator_saved);
    SDL_UnlockSurface(SDLscreen);
}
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

// Presents the picture as it is again, with the indicator (a change while
// the show is paused, a new window size), telling nobody.
void present_again()
{
    if (rendering || !window_open)
        return;
    indicator_before_present();
    SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);
    indicator_after_present();
}

void leave()
{
    left = true;
    if (leave_show)
        leave_show();
}

// Reads the window's pending events: the viewer's keys go to the key
// listener, the release of Escape and the window's close button as a stop.
// Without a key listener those two leave the show: true when they came.
bool read_events()
{
    bool leaving = false;
    SDL_Event event;
    if (window_open && !rendering && find_sdl2()) {
        // A new size (the viewer resized the window): its scaling, and the
        // picture shown again at once should the show be paused.
        int width = 0, height = 0;
        sdl2.get_size(sdl2.window(), &width, &height);
        if (width != seen_width || height != seen_height) {
            bool first = seen_width == 0;
            seen_width = width;
            seen_height = height;
            if (!first) {
                choose_scaling(width, height);
                present_again();
            }
        }
    }
    while (SDL_PollEvent(&event)) {
        bool stop = (event.type == SDL_KEYUP &&
                     (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_q)) ||
                    event.type == SDL_QUIT;
        if (stop && !key_listener)
            leaving = true;
        if (!key_listener)
            continue;
        if (stop) {
            key_listener(ShowKey::stop);
            continue;
        }
        if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
            double now = clock_now();
            if (last_click >= 0 && now - last_click <= double_click_time) {
                key_listener(ShowKey::fullscreen);
                last_click = -1.0;
            } else {
                last_click = now;
            }
            continue;
        }
        if (event.type == SDL_VIDEOEXPOSE) {
            // The surface stays 320 x 240; SDL scales it into the window.
            present_again();
            continue;
        }
        if (event.type != SDL_KEYDOWN)
            continue;
        switch (event.key.keysym.sym) {
        case SDLK_SPACE: key_listener(ShowKey::pause); break;
        case SDLK_RIGHT:
        case SDLK_PAGEDOWN: key_listener(ShowKey::next); break;
        case SDLK_LEFT:
        case SDLK_PAGEUP: key_listener(ShowKey::previous); break;
        case SDLK_HOME: key_listener(ShowKey::start); break;
        case SDLK_f:
        case SDLK_F11: key_listener(ShowKey::fullscreen); break;
        case SDLK_m: key_listener(ShowKey::mute); break;
        case SDLK_PLUS:
        case SDLK_EQUALS: // + on keyboards where it is shifted
        case SDLK_KP_PLUS: key_listener(ShowKey::louder); break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: key_listener(ShowKey::softer); break;
        default: break;
        }
    }
    return leaving;
}

// At every present and wait: the events are read and the requests taken
// (during a live show's run unseen, every 10 ms, with the thread handed back
// to a page every 40 ms so that it shows that it is working and takes
// clicks), and a stop request (Ctrl-C, kill, Escape) or a jump that ends the
// show leaves it.
double next_events = 0.0;
double next_hand_back = 0.0;
void look_for_leaving()
{
    if (rendering && (key_listener || request_taker)) {
        double now = clock_now();
        if (now < next_events) {
            if (premature.load(std::memory_order_relaxed))
                leave();
            return;
        }
        next_events = now + 0.01;
        if (now >= next_hand_back) {
            platform_hand_back();
            next_hand_back = now + 0.04;
        }
    }
    bool leaving = read_events();
    if (request_taker)
        request_taker();
    if (leaving || premature.load(std::memory_order_relaxed))
        leave();
}

// While the viewer has paused the show: the picture stays as it is, and the
// events are read every 10 ms (Space goes on, Escape leaves). The pace then
// starts afresh.
void hold_while_paused()
{
    if (rendering || !paused.load(std::memory_order_relaxed))
        return;
    unsigned shown_changes = ~indicator_changes;
    while (paused.load(std::memory_order_relaxed) && !left) {
        if (shown_changes != indicator_changes) {
            // The pause sign, or what a key changed meanwhile.
            shown_changes = indicator_changes;
            present_again();
        }
        clock_sleep_until(clock_now() + 0.01);
        look_for_leaving();
    }
    last_refresh = 0.0;
}

// For waits.
void look_for_leaving_in_wait()
{
    if (left) {
        leave();
        return;
    }
    look_for_leaving();
    hold_while_paused();
}

// Tells the listener what was shown; for a wait, pixels and colours are
// null, and the colours are listed only for a rendering, which records them.
void tell(Shown shown, double at, double until)
{
    if (!listener)
        return;
    Present present = {shown, nullptr, nullptr, at, until};
    uint8_t colours[768];
    if (shown != Shown::wait) {
        present.pixels = static_cast<const uint8_t *>(SDLscreen->pixels);
        if (rendering) {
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
    listener(present);
}

// After every present: keep the pace, then tell the listener, which lets
// through the markers heard by the time the next present shows (half a
// refresh either side of it). A rendering keeps no pace.
void presented(Shown shown)
{
    if (rendering) {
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

// Shows colours set since the last present; SDL presents the screen for it.
// A rendered show takes its frames from the surface and its colours: nothing
// needs showing, only the colours need keeping.
void present_colours()
{
    if (rendering) {
        SDL_SetPalette(SDLscreen, SDL_LOGPAL, screen_colors, 0, screen_colors_pending);
    } else {
        indicator_before_present(screen_colors, screen_colors_pending);
        SDL_SetColors(SDLscreen, screen_colors, 0, screen_colors_pending);
        indicator_after_present();
    }
#ifdef __EMSCRIPTEN__
    // The page's SDL applies colours when it next copies the pixels out.
    if (!rendering) {
        SDL_LockSurface(SDLscreen);
        SDL_UnlockSurface(SDLscreen);
    }
#endif
    screen_colors_pending = 0;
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

void gfx_set_pacing(bool on)
{
    pacing = on;
}

void gfx_set_present_listener(void (*new_listener)(const Present &))
{
    listener = new_listener;
}

void gfx_set_rendering(bool on)
{
    if (rendering && !on && window_open) {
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
    rendering = on;
}

void gfx_set_leave(void (*new_leave)())
{
    leave_show = new_leave;
}

void gfx_set_key_listener(void (*new_listener)(ShowKey))
{
    key_listener = new_listener;
}

void gfx_set_request_taker(void (*taker)())
{
    request_taker = taker;
}

void gfx_read_events()
{
    if (!window_open || xdisplay_lost())
        return;
    read_events();
    if (request_taker)
        request_taker();
}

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

void show_wait(unsigned microseconds)
{
    look_for_leaving_in_wait();
    if (left)
        return;
    if (screen_colors_pending) {
        // A palette-only step: showing it is the wait.
        present_colours();
        presented(Shown::colours);
        if (!pacing && !rendering)
            usleep(microseconds);
        return;
    }
    if (rendering) {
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
        // Kept open from the show before (see gfx_keep_open): black again,
        // and no longer left.
        xdisplay_in_use(true);
        left = false;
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

void draw_screen(const uint8_t *frame)
{
    if (left) {
        leave();
        return;
    }
#ifdef __EMSCRIPTEN__
    // The page's SDL copies the whole surface out to the canvas at every
    // unlock, which would take most of the time of a run of unseen frames:
    // those only write the pixels, which the next live present shows.
    bool lock = !rendering;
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
    // New colours and the new frame in one present.
    if (screen_colors_pending) {
        present_colours();
    } else if (!rendering) {
        indicator_before_present();
        SDL_UpdateRect(SDLscreen, 0, 0, 0, 0);
        indicator_after_present();
    }
    presented(Shown::frame);

    frame_count++;
    time_t now = time(nullptr);
    time_t elapsed = now - last_second;
    last_second = now;
    look_for_leaving();
    hold_while_paused();
    // A recording shows its own progress instead of the rate.
    if (elapsed == 0 || rendering)
        return;
    printf("\rFPS: %u", frame_count / static_cast<uint32_t>(elapsed));
    rate_on_line = true;
    frame_count = 0;
    fflush(stdout);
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
    present_again();
}

void gfx_indicate(const char *text, int level, int levels)
{
    snprintf(indicator_text, sizeof indicator_text, "%s", text);
    indicator_level = level;
    indicator_levels = levels;
    indicator_since = 0.0;
    indicator_changes++;
}

void gfx_end_rate_line()
{
    if (rate_on_line)
        printf("\n");
    rate_on_line = false;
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

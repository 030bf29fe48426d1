// Whether the display answers before the window opens, and the end of the
// show when the X server goes away under it.
#include "display/xdisplay.h"

#ifdef __EMSCRIPTEN__

bool display_answers()
{
    return true;
}

#else

#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace {

// The status of a show that has no window (the program's ending says the
// same for a window that cannot be opened).
constexpr int status_no_window = 4;

const char *set(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : nullptr;
}

// Xlib calls this when the connection to the X server breaks (the server
// ended or was killed, the session closed); Xlib's own handler would end the
// process with status 1, the status of a whole show. It must not return:
// the program ends here, the one place besides its entries, with the
// window's status and a line that says why.
int display_lost(Display *display)
{
    int err = errno;
    // A closed connection reads as "try again" or a broken pipe.
    std::string reason = err == 0 || err == EAGAIN || err == EPIPE
                             ? "its X server ended or was killed"
                             : std::string("the connection broke: ") + std::generic_category().message(err);
    fflush(stdout);
    fprintf(stderr, "\nThe display %s went away (%s); the show ends.\n",
            display ? DisplayString(display) : "", reason.c_str());
    fflush(stderr);
    _exit(status_no_window);
}

// Whether a Wayland compositor listens at name: a socket path, or a name
// in XDG_RUNTIME_DIR.
bool wayland_answers(const char *name, std::string &why)
{
    std::string path = name;
    if (path[0] != '/') {
        const char *runtime = set("XDG_RUNTIME_DIR");
        if (!runtime) {
            why = "XDG_RUNTIME_DIR is not set";
            return false;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        why = "its socket's path is too long";
        return false;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!ok)
        why = path + ": " + std::generic_category().message(errno);
    if (fd >= 0)
        close(fd);
    return ok;
}

} // namespace

bool display_answers()
{
    const char *driver = set("SDL_VIDEODRIVER");
    if (driver && strcmp(driver, "x11") != 0 && strcmp(driver, "wayland") != 0)
        return true;
    const char *x = set("DISPLAY");
    const char *wayland = set("WAYLAND_DISPLAY");
    if (!x && !wayland)
        return true; // SDL says what it finds
    std::string said;
    if (x && (!driver || strcmp(driver, "x11") == 0)) {
        errno = 0;
        if (Display *display = XOpenDisplay(nullptr)) {
            XCloseDisplay(display);
            XSetIOErrorHandler(display_lost);
            return true;
        }
        said = std::string("DISPLAY=") + x + ": no X server answers" +
               (errno ? std::string(" (") + std::generic_category().message(errno) + ")" : "");
    }
    if (wayland && (!driver || strcmp(driver, "wayland") == 0)) {
        std::string why;
        if (wayland_answers(wayland, why))
            return true;
        said += (said.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + wayland +
                ": no compositor answers (" + why + ")";
    }
    printf("Couldn't reach the display: %s\n", said.c_str());
    fflush(stdout);
    return false;
}

#endif

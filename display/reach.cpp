// Whether the display the environment names answers, by connecting to its
// socket (no X or Wayland library is used), and whether SDL's window is on it.
#include "display/reach.h"

#ifdef __EMSCRIPTEN__

bool display_reachable(std::string &)
{
    return true;
}

bool window_on_display(const char *, std::string &)
{
    return true;
}

#else

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>

namespace {

// How long a TCP display may take to accept a connection.
constexpr int tcp_timeout_ms = 1500;

std::string reason(int err)
{
    return std::generic_category().message(err);
}

const char *set(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? value : nullptr;
}

// Connects to a local socket: path, or with abstract set the abstract one
// of that name. 0, or the errno of the failure.
int connect_local(const std::string &path, bool abstract)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    size_t at = abstract ? 1 : 0; // an abstract name starts with a zero byte
    if (at + path.size() >= sizeof address.sun_path)
        return ENAMETOOLONG;
    memcpy(address.sun_path + at, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
    int err = connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 ? 0 : errno;
    close(fd);
    return err;
}

// Connects to one address without blocking, waiting at most the timeout.
// 0, or the errno of the failure (ETIMEDOUT when nothing came back).
int connect_tcp(const addrinfo *address)
{
    int fd =
        socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
    if (fd < 0)
        return errno;
    int err = 0;
    if (connect(fd, address->ai_addr, address->ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS) {
            pollfd wait = {fd, POLLOUT, 0};
            int ready = poll(&wait, 1, tcp_timeout_ms);
            socklen_t size = sizeof err;
            if (ready == 0)
                err = ETIMEDOUT;
            else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0)
                err = errno;
        }
    }
    close(fd);
    return err;
}

// Connects to host's port (each of its addresses in turn); 0, or why not.
bool tcp_answers(const std::string &host, int port, std::string &why)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    std::string where = host + " port " + std::to_string(port);
    int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (failed) {
        why = where + ": " + gai_strerror(failed);
        return false;
    }
    int err = 0;
    for (const addrinfo *address = found; address; address = address->ai_next) {
        err = connect_tcp(address);
        if (err == 0)
            break;
    }
    freeaddrinfo(found);
    if (err)
        why = where + ": " + reason(err);
    return err == 0;
}

} // namespace

bool x_display_answers(const char *display, std::string &why)
{
    // [protocol/][host]:number[.screen]
    std::string name = display;
    std::string protocol;
    size_t slash = name.find('/');
    if (slash != std::string::npos && slash != 0 && slash < name.rfind(':')) {
        protocol = name.substr(0, slash);
        name.erase(0, slash + 1);
    }
    size_t colon = name.rfind(':');
    if (name.empty() || name[0] == '/' || colon == std::string::npos || colon + 1 >= name.size())
        return true; // not a name read here (a socket's path, say): SDL tries it
    std::string host = name.substr(0, colon);
    std::string number = name.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos ||
        (!host.empty() && host.back() == ':'))
        return true; // nor is a DECnet one ("host::0")
    int n = std::stoi(number);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    bool local =
        protocol == "unix" || protocol == "local" || (protocol.empty() && (host.empty() || host == "unix"));
    if (!local) {
        if (!protocol.empty() && protocol != "tcp" && protocol != "inet" && protocol != "inet6")
            return true;
        return tcp_answers(host.empty() ? "localhost" : host, 6000 + n, why);
    }
    // The server's abstract socket first, as Xlib tries it, then its file.
    std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    if (connect_local(path, true) == 0)
        return true;
    int err = connect_local(path, false);
    if (err)
        why = path + ": " + reason(err);
    return err == 0;
}

bool wayland_display_answers(const char *name, const char *runtime_dir, std::string &why)
{
    std::string path = name;
    if (path[0] != '/') {
        if (!runtime_dir || !*runtime_dir) {
            why = "XDG_RUNTIME_DIR is not set";
            return false;
        }
        path = std::string(runtime_dir) + "/" + path;
    }
    int err = connect_local(path, false);
    if (err)
        why = path + ": " + reason(err);
    return err == 0;
}

namespace {

// The video drivers SDL is to choose from that are checked here: X and
// Wayland. False when SDL_VIDEODRIVER names another (dummy, offscreen,
// kmsdrm...): that one is SDL's to try.
bool drivers_to_check(bool &x, bool &wayland)
{
    const char *driver = set("SDL_VIDEODRIVER");
    if (!driver) {
        x = wayland = true;
        return true;
    }
    x = wayland = false;
    std::string list = driver;
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        std::string one = list.substr(at, end - at);
        if (one == "x11")
            x = true;
        else if (one == "wayland")
            wayland = true;
        else
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

bool display_reachable(std::string &why)
{
    bool x = false;
    bool wayland = false;
    const char *x_name = set("DISPLAY");
    const char *wayland_name = set("WAYLAND_DISPLAY");
    if (!drivers_to_check(x, wayland) || (!x_name && !wayland_name))
        return true;
    // A compositor handed over as an open socket is not checked.
    if (wayland && set("WAYLAND_SOCKET"))
        return true;
    std::string said;
    bool tried = false;
    if (x && x_name) {
        std::string reason_x;
        if (x_display_answers(x_name, reason_x))
            return true;
        said = std::string("DISPLAY=") + x_name + ": no X server answers (" + reason_x + ")";
        tried = true;
    }
    if (wayland) {
        // SDL tries Wayland's usual name when none is given.
        std::string reason_wayland;
        if (wayland_display_answers(wayland_name ? wayland_name : "wayland-0", set("XDG_RUNTIME_DIR"),
                                    reason_wayland))
            return true;
        if (wayland_name || !tried)
            said += (said.empty() ? "" : ", ") +
                    (wayland_name ? std::string("WAYLAND_DISPLAY=") + wayland_name : "Wayland's wayland-0") +
                    ": no compositor answers (" + reason_wayland + ")";
        tried = true;
    }
    why = said;
    return !tried;
}

bool window_on_display(const char *driver, std::string &why)
{
    bool x = false;
    bool wayland = false;
    if (!drivers_to_check(x, wayland) || (!set("DISPLAY") && !set("WAYLAND_DISPLAY")))
        return true;
    if ((x && strcmp(driver, "x11") == 0) || (wayland && strcmp(driver, "wayland") == 0))
        return true;
    why = std::string("SDL could not open a window there and fell back to its ") + driver +
          " driver, which shows nothing";
    return false;
}

#endif

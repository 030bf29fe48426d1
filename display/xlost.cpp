// The end of the show when the X server its window is on goes away: Xlib's
// I/O error handler and the connection's exit handler.
#include "display/xlost.h"

#ifndef __EMSCRIPTEN__

#include <X11/Xlib.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::atomic<bool> in_use{false};
std::atomic<bool> lost{false};
// An X handler is process-wide: it is installed once.
bool installed = false;
// The display's name and the system's reason, noted when it broke.
char lost_name[256] = "";
int lost_errno = 0;

void note(Display *display)
{
    lost_errno = errno;
    snprintf(lost_name, sizeof lost_name, "%s", display ? DisplayString(display) : "");
}

// Xlib calls this on the thread whose call found an X connection broken (the
// server ended or was killed, the session closed). While a show uses the
// window, this is where the program ends: the show cannot go on without its
// display, and every later X call would fail again, so this handler must not
// return (Xlib would then end the process with status 1, the status of a
// whole show). It is the one place besides the program's entry that ends
// the process. Once no show uses the window, the break is only noted and
// the handler returns, and so does the connection's exit handler below, so
// that the program ends as it would have.
int connection_broke(Display *display)
{
    note(display);
    if (!in_use.load(std::memory_order_relaxed)) {
        lost.store(true, std::memory_order_relaxed);
        return 0;
    }
    fflush(stdout);
    printf("\n");
    xdisplay_say_lost();
    _exit(display_lost_status); // ends the process: an X I/O error handler may not return
}

// Called by Xlib after the handler above returned, in place of ending the
// process: the connection stays marked broken, every later call on it does
// nothing, and the window's closing goes on.
void go_on_without(Display *, void *) {}

} // namespace

void xdisplay_opening()
{
    if (!installed) {
        XSetIOErrorHandler(connection_broke);
        installed = true;
    }
    lost.store(false, std::memory_order_relaxed);
    in_use.store(true, std::memory_order_relaxed);
}

void xdisplay_watch(_XDisplay *display)
{
    XSetIOErrorExitHandler(display, go_on_without, nullptr);
}

void xdisplay_in_use(bool on)
{
    in_use.store(on, std::memory_order_relaxed);
}

bool xdisplay_lost()
{
    return lost.load(std::memory_order_relaxed);
}

void xdisplay_say_lost()
{
    // A connection that the network broke says so in errno; for one that the
    // server closed (it ended or was killed), errno holds nothing of use.
    int err = lost_errno;
    bool network = err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH || err == ENETDOWN ||
                   err == ECONNABORTED;
    std::string reason = network ? "the connection broke: " + std::generic_category().message(err)
                                 : "its X server ended or was killed";
    printf("The display %s went away (%s); the show ends.\n", lost_name, reason.c_str());
    fflush(stdout);
}

#else

void xdisplay_opening() {}

void xdisplay_watch(_XDisplay *) {}

void xdisplay_in_use(bool) {}

bool xdisplay_lost()
{
    return false;
}

void xdisplay_say_lost() {}

#endif

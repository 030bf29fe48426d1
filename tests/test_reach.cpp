// Whether a display answers, asked of its socket: X displays by number, on a
// local socket or over TCP, and Wayland sockets by name or path.
#include "display/reach.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening socket, closed when the object goes.
struct Listener {
    int fd = -1;
    Listener() = default;
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    ~Listener() { reset(); }
    void reset()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    // A local socket at path, or the abstract one of that name.
    bool local(const std::string &path, bool abstract)
    {
        reset();
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        size_t at = abstract ? 1 : 0;
        memcpy(address.sun_path + at, path.data(), path.size());
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() + (abstract ? 0 : 1));
        return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 &&
               listen(fd, 4) == 0;
    }
    bool tcp(int port)
    {
        reset();
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        return fd >= 0 && bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
               listen(fd, 4) == 0;
    }
};

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(Reach, XDisplaysByNameOnTheirSocketsAndPorts)
{
    // A display number whose abstract socket listens here and whose socket
    // file does not exist, one where nothing listens, and their TCP ports.
    Listener x;
    int live = 600;
    while (live < 700 && (exists("/tmp/.X11-unix/X" + std::to_string(live)) ||
                          !x.local("/tmp/.X11-unix/X" + std::to_string(live), true)))
        live++;
    ASSERT_LT(live, 700) << "no free display number";
    int dead = live + 1;
    while (exists("/tmp/.X11-unix/X" + std::to_string(dead)))
        dead++;
    Listener port;
    int live_tcp = 700;
    while (live_tcp < 800 && !port.tcp(6000 + live_tcp))
        live_tcp++;
    ASSERT_LT(live_tcp, 800) << "no free port";
    int dead_tcp = live_tcp + 1;
    {
        Listener probe;
        while (!probe.tcp(6000 + dead_tcp))
            dead_tcp++;
    }
    std::string n = std::to_string(live);
    std::string d = std::to_string(dead);
    std::string t = std::to_string(live_tcp);
    std::string dt = std::to_string(dead_tcp);
    struct Case {
        std::string display;
        bool answers;
        std::string why; // the start of the reason, for one that does not
    };
    const Case cases[] = {
        {":" + n, true, ""},
        {":" + n + ".0", true, ""},
        {"unix:" + n, true, ""},
        {"unix/:" + n, true, ""},
        {"127.0.0.1:" + t, true, ""},
        {"tcp/127.0.0.1:" + t + ".1", true, ""},
        {"[127.0.0.1]:" + t, true, ""},
        {":" + d, false, "/tmp/.X11-unix/X" + d + ": No such file or directory"},
        {"unix:" + d + ".0", false, "/tmp/.X11-unix/X" + d + ": No such file or directory"},
        {"127.0.0.1:" + dt, false,
         "127.0.0.1 port " + std::to_string(6000 + dead_tcp) + ": Connection refused"},
        // Names not read here are SDL's to try.
        {"/tmp/launch-x/org.xquartz:0", true, ""},
        {"host::0", true, ""},
        {"nonsense", true, ""},
        {":x", true, ""},
        {"carrier/host:0", true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display);
        std::string why;
        EXPECT_EQ(x_display_answers(c.display.c_str(), why), c.answers);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}

TEST(Reach, WaylandSocketsByNameAndPath)
{
    TempDir dir;
    Listener compositor;
    ASSERT_TRUE(compositor.local(dir.file("wl"), false));
    {
        // A socket file that its compositor left behind.
        Listener gone;
        ASSERT_TRUE(gone.local(dir.file("stale"), false));
    }
    struct Case {
        std::string name;
        const char *runtime_dir;
        bool answers;
        std::string why;
    };
    const Case cases[] = {
        {"wl", dir.path.c_str(), true, ""},
        {dir.file("wl"), nullptr, true, ""},
        {"none", dir.path.c_str(), false, dir.file("none") + ": No such file or directory"},
        {"stale", dir.path.c_str(), false, dir.file("stale") + ": Connection refused"},
        {"wl", nullptr, false, "XDG_RUNTIME_DIR is not set"},
        {"wl", "", false, "XDG_RUNTIME_DIR is not set"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " in " + (c.runtime_dir ? c.runtime_dir : "(none)"));
        std::string why;
        EXPECT_EQ(wayland_display_answers(c.name.c_str(), c.runtime_dir, why), c.answers);
        EXPECT_EQ(why, c.why);
    }
}

} // namespace

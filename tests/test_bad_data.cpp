// The whole program against data directories broken in one way each: it must
// not crash, must say what is wrong where a loader or scene can tell, and,
// where the music is intact, play the show to its end.
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

// A private PulseAudio server with one null sink. The program's OSS output,
// through the program's OSS layer preloaded and ALSA's PulseAudio plugin, then
// plays the module in real time, so the markers arrive at the music's pace as
// in a real show (with no sound device the module would run through in
// milliseconds). Started by the test, stopped by its pid.
class PrivatePulse {
public:
    explicit PrivatePulse(const std::string &dir) : dir_(dir), socket_(dir + "/pulse.sock")
    {
        std::string home = "HOME=" + dir, runtime = "PULSE_RUNTIME_PATH=" + dir;
        std::vector<std::string> env_strings = {home, runtime};
        for (char **e = environ; *e; e++)
            if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "PULSE_", 6) != 0 &&
                strncmp(*e, "LD_PRELOAD=", 11) != 0)
                env_strings.push_back(*e);
        std::vector<std::string> args = {"pulseaudio",
                                         "--daemonize=no",
                                         "--exit-idle-time=-1",
                                         "--system=false",
                                         "-n",
                                         "--use-pid-file=no",
                                         "--load=module-null-sink sink_name=vorn",
                                         "--load=module-native-protocol-unix socket=" + socket_ +
                                             " auth-anonymous=1"};
        std::vector<char *> argv, envp;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string &e : env_strings)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string log = dir + "/pulse.log";
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid_, "pulseaudio", &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~PrivatePulse()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0); // only to reap it: how it ended is not asked
        }
    }

    // Waits until the server accepts connections on its socket.
    bool ready() const
    {
        if (pid_ <= 0)
            return false;
        for (int i = 0; i < 200; i++) {
            int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_.c_str());
            bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
            close(fd);
            if (ok)
                return true;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string log() const { return read_text(dir_ + "/pulse.log"); }

    // The environment that sends the program's sound to this server: the
    // server's socket, the build's OSS layer preloaded (ASan must then not
    // insist on coming first), a short sound queue, no display and no frame
    // pacing.
    std::vector<std::string> program_env() const
    {
        std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
        return {"PULSE_SERVER=unix:" + socket_,
                std::string("LD_PRELOAD=") + VORN_OSS_LAYER,
                "ASAN_OPTIONS=" + asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0",
                "MM_FRAGSIZE=11",
                "MM_NUMFRAGS=8",
                "SDL_VIDEODRIVER=dummy",
                "SDL12COMPAT_SYNC_TO_VBLANK=0"};
    }

private:
    static std::string read_text(const std::string &path)
    {
        std::vector<uint8_t> bytes = read_file(path);
        return std::string(bytes.begin(), bytes.end());
    }

    std::string dir_, socket_;
    pid_t pid_ = -1;
};

// Little-endian 16-bit value at offset at of a file's bytes.
void put_u16(std::vector<uint8_t> &bytes, size_t at, unsigned value)
{
    bytes[at] = static_cast<uint8_t>(value & 0xff);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A picture file of the given size and pattern.
std::vector<uint8_t> picture(unsigned width, unsigned height, uint8_t (*pixel)(unsigned x, unsigned y))
{
    std::vector<uint8_t> bytes = {'I', 'M', 'A', 'G', 'E', 0, 0, 0, 0};
    put_u16(bytes, 5, width);
    put_u16(bytes, 7, height);
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
            bytes.push_back(pixel(x, y));
    return bytes;
}

struct BadData {
    const char *name;
    std::function<void(const std::string &data)> damage;
    // What the program must say about it ("" where neither the loader nor
    // the scene can tell, such as a picture that loads cut short).
    const char *message;
    bool music = true; // false when the damage stops the music itself
};

void remove_file(const std::string &data, const char *name)
{
    fs::remove(data + "/" + name);
}

void edit_file(const std::string &data, const char *name,
               const std::function<void(std::vector<uint8_t> &)> &edit)
{
    std::vector<uint8_t> bytes = read_file(data + "/" + name);
    ASSERT_FALSE(bytes.empty()) << name;
    edit(bytes);
    ASSERT_TRUE(write_file(data + "/" + name, bytes));
}

const BadData cases[] = {
    {"MissingPicture", [](const std::string &d) { remove_file(d, "bump.img"); },
     "Error opening image: data/bump.img\n"},
    {"MissingPalette", [](const std::string &d) { remove_file(d, "jupiter.pal"); },
     "Error opening palette: data/jupiter.pal\n"},
    {"MissingModule", [](const std::string &d) { remove_file(d, "vorn.it"); },
     "Error loading song: data/vorn.it\n", false},
    {"EmptyModule",
     [](const std::string &d) { edit_file(d, "vorn.it", [](std::vector<uint8_t> &b) { b.clear(); }); },
     "Error loading song: data/vorn.it\n", false},
    {"ModuleHeaderChanged",
     [](const std::string &d) { edit_file(d, "vorn.it", [](std::vector<uint8_t> &b) { b[0] = 'X'; }); },
     "Error loading song: data/vorn.it\n", false},
    {"TruncatedPicture",
     [](const std::string &d) {
         edit_file(d, "fused.img", [](std::vector<uint8_t> &b) { b.resize(9 + 320 * 100 + 7); });
     },
     ""},
    {"WrongMagic",
     [](const std::string &d) { edit_file(d, "presents.img", [](std::vector<uint8_t> &b) { b[4] = 'F'; }); },
     ""},
    {"PaletteCountAbove256",
     [](const std::string &d) {
         for (const char *name : {"spiralpal.pal", "penguin.pal"})
             edit_file(d, name, [](std::vector<uint8_t> &b) { put_u16(b, 4, 1000); });
     },
     ""},
    {"TextureNot64x64",
     [](const std::string &d) {
         write_file(d + "/penguin.img",
                    picture(48, 64, [](unsigned x, unsigned y) { return uint8_t(x ^ y); }));
     },
     "Cannot turn data/penguin.img: it is 48 x 64 pixels, the rotozoom needs 64 x 64.\n"},
    {"OddSizedLightMaps",
     [](const std::string &d) {
         auto light = [](unsigned x, unsigned y) {
             return uint8_t(x + y < 40 || x > 200 ? 0 : 255 - (x % 97) - (y % 101));
         };
         write_file(d + "/light-huge.img", picture(255, 253, light));
         write_file(d + "/light-small.img", picture(127, 129, light));
     },
     ""},
};

// Test names and failure messages show the case's name, not its bytes.
void PrintTo(const BadData &c, std::ostream *os)
{
    *os << c.name;
}

class ProgramWithBadData : public testing::TestWithParam<BadData> {};

TEST_P(ProgramWithBadData, SaysWhatIsWrongAndDoesNotCrash)
{
    const BadData &c = GetParam();
    TempDir dir;
    std::string data = dir.file("data");
    fs::create_directory(data);
    for (const fs::directory_entry &e : fs::directory_iterator(std::string(VORN_SOURCE_DIR) + "/data"))
        if (e.path().extension() == ".img" || e.path().extension() == ".pal")
            fs::copy_file(e.path(), data + "/" + e.path().filename().string());
    ASSERT_TRUE(fs::exists(data + "/bump.img")) << "the show's data is missing";
    // A module of our own with the show's 15 phase markers about a second
    // apart, so that the whole show takes seconds.
    ASSERT_TRUE(it_write(short_show_module(), (data + "/vorn.it").c_str()));
    c.damage(data);
    if (testing::Test::HasFatalFailure())
        return;

    ASSERT_TRUE(fs::exists(VORN_OSS_LAYER)) << "the OSS layer " << VORN_OSS_LAYER << " is missing";
    fs::create_directory(dir.file("pulse"));
    PrivatePulse pulse(dir.file("pulse"));
    ASSERT_TRUE(pulse.ready()) << pulse.log();

    // Without its music the show ends by itself within seconds.
    RunResult r = run_command(VORN_BINARY, dir.path, pulse.program_env(), c.music ? 120 : 10);
    if (c.message[0]) {
        EXPECT_NE(r.out.find(c.message), std::string::npos) << "no \"" << c.message << "\" in\n" << r.out;
    }
    EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << r.out;
    std::string shown = without_main_waiting(r.out);
    if (c.music) {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(shown.find("\nCleaning up....\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n-*- "), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.status, 3) << r.out;
        EXPECT_NE(r.out.find("The show needs its music, and it did not load. The show will not run.\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Waiting for libmikmod...\n"), std::string::npos) << r.out;
        EXPECT_NE(shown.find("\nCleaning up....\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\n-*- "), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(, ProgramWithBadData, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<BadData> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

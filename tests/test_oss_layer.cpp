// The OSS layer (oss/layer.cpp), loaded with dlopen and called through its
// own open, ioctl, write, close and fcntl: its answers on /dev/dsp, the sound
// reaching an ALSA device that plays in real time into a file (the fault
// table's tests/faults/alsa_sink.c, named by a private ALSA configuration),
// other files untouched, and a fork while a thread plays.
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The layer's own calls.
struct Layer {
    int (*open)(const char *, int, ...) = nullptr;
    int (*openat)(int, const char *, int, ...) = nullptr;
    int (*ioctl)(int, unsigned long, ...) = nullptr;
    ssize_t (*write)(int, const void *, size_t) = nullptr;
    int (*close)(int) = nullptr;
    int (*fcntl)(int, int, ...) = nullptr;
    std::string error;
};

template <typename Call> void find(void *library, const char *name, Call &call, std::string &error)
{
    call = reinterpret_cast<Call>(dlsym(library, name));
    if (!call)
        error += std::string(" no ") + name;
}

const Layer &layer()
{
    static Layer loaded = [] {
        Layer l;
        void *library = dlopen(VORN_OSS_LAYER, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *why = dlerror();
            l.error = why ? why : "dlopen failed";
            return l;
        }
        find(library, "open", l.open, l.error);
        find(library, "openat", l.openat, l.error);
        find(library, "ioctl", l.ioctl, l.error);
        find(library, "write", l.write, l.error);
        find(library, "close", l.close, l.error);
        find(library, "fcntl", l.fcntl, l.error);
        return l;
    }();
    return loaded;
}

// An ALSA configuration whose default device is the fault table's sink,
// which plays in real time and keeps what it plays in a file; made once for
// the process, before the layer first opens ALSA.
class OssLayer : public testing::Test {
public:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        std::string config = "pcm_type.vorn_sink { lib \"" + std::string(VORN_ALSA_SINK) + "\" }\n" +
                             "pcm.!default { type vorn_sink; file \"" + sound_file() +
                             "\"; max_bytes 4000000 }\n";
        ASSERT_TRUE(write_file(dir->file("alsa.conf"), std::vector<uint8_t>(config.begin(), config.end())));
        // NOLINTNEXTLINE(concurrency-mt-unsafe) set before any thread of the test starts
        ASSERT_EQ(setenv("ALSA_CONFIG_PATH", dir->file("alsa.conf").c_str(), 1), 0);
        // NOLINTNEXTLINE(concurrency-mt-unsafe) as above
        ASSERT_EQ(unsetenv("VORN_OSS_PCM"), 0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    static std::string sound_file() { return dir->file("sound.raw"); }

protected:
    void SetUp() override { ASSERT_TRUE(layer().error.empty()) << VORN_OSS_LAYER << ":" << layer().error; }

    static TempDir *dir;
};
TempDir *OssLayer::dir = nullptr;

// What the last failed call's errno says.
std::string why()
{
    return std::generic_category().message(errno);
}

int get(int fd, unsigned long request)
{
    int value = -12345;
    return layer().ioctl(fd, request, &value) == 0 ? value : -1;
}

int set(int fd, unsigned long request, int value)
{
    return layer().ioctl(fd, request, &value) == 0 ? value : -1;
}

audio_buf_info space_of(int fd)
{
    audio_buf_info space{-1, -1, -1, -1};
    EXPECT_EQ(layer().ioctl(fd, SNDCTL_DSP_GETOSPACE, &space), 0) << why();
    return space;
}

// The device opened and set as libmikmod's OSS driver sets it; -1 on failure.
int open_device(int fragments, int shift, int format, int channels, int rate, bool wait_when_full = true)
{
    int fd = layer().open("/dev/dsp", O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (wait_when_full) {
        int flags = layer().fcntl(fd, F_GETFL);
        if (flags < 0 || layer().fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
            return -1;
    }
    if (set(fd, SNDCTL_DSP_SETFRAGMENT, fragments << 16 | shift) != (fragments << 16 | shift) ||
        set(fd, SNDCTL_DSP_SETFMT, format) != format || set(fd, SNDCTL_DSP_CHANNELS, channels) != channels ||
        set(fd, SNDCTL_DSP_SPEED, rate) != rate) {
        layer().close(fd);
        return -1;
    }
    return fd;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Settings {
    int fragments, shift, format, channels, rate;
};

// Test names and failure messages show the settings in words.
std::string name_of(const Settings &s)
{
    return std::to_string(s.fragments) + "x" + std::to_string(1 << s.shift) + "_" +
           (s.format == AFMT_U8 ? "u8_" : "s16_") + std::to_string(s.channels) + "ch_" +
           std::to_string(s.rate);
}
void PrintTo(const Settings &s, std::ostream *os)
{
    *os << name_of(s);
}

class OssLayerSettings : public OssLayer, public testing::WithParamInterface<Settings> {};

// What the device is asked for is what it answers, and its fragments are
// those asked: free space, queue and a reset as the player uses them.
TEST_P(OssLayerSettings, AnswersAsSetAndQueuesWhatIsWritten)
{
    const Settings &s = GetParam();
    int fd = open_device(s.fragments, s.shift, s.format, s.channels, s.rate);
    ASSERT_GE(fd, 0) << why();
    EXPECT_EQ(layer().fcntl(fd, F_GETFL) & (O_ACCMODE | O_NONBLOCK), O_WRONLY);
    EXPECT_EQ(set(fd, SNDCTL_DSP_SETFMT, AFMT_QUERY), s.format);
    int fragment = 1 << s.shift, total = s.fragments << s.shift;
    EXPECT_EQ(get(fd, SNDCTL_DSP_GETBLKSIZE), fragment);
    audio_buf_info space = space_of(fd);
    EXPECT_EQ(space.fragsize, fragment);
    EXPECT_EQ(space.fragstotal, s.fragments);
    EXPECT_EQ(space.bytes, total);
    EXPECT_EQ(space.fragments, s.fragments);
    EXPECT_EQ(get(fd, SNDCTL_DSP_GETODELAY), 0);

    // A fragment and a half: it starts playing, and holds most of it.
    std::vector<uint8_t> sound(static_cast<size_t>(fragment + fragment / 2), 0x40);
    EXPECT_EQ(layer().write(fd, sound.data(), sound.size()), static_cast<ssize_t>(sound.size()));
    int held = get(fd, SNDCTL_DSP_GETODELAY);
    EXPECT_GT(held, 0);
    EXPECT_LE(held, static_cast<int>(sound.size()));
    space = space_of(fd);
    EXPECT_GE(space.bytes, total - static_cast<int>(sound.size()));
    EXPECT_LE(space.bytes, total);
    EXPECT_EQ(space.fragments, space.bytes / fragment);

    // A reset drops it at once.
    EXPECT_EQ(layer().ioctl(fd, SNDCTL_DSP_RESET, nullptr), 0);
    EXPECT_EQ(get(fd, SNDCTL_DSP_GETODELAY), 0);
    EXPECT_EQ(space_of(fd).bytes, total);

    // A request that is no sound request of the player's is refused.
    for (unsigned long request : {static_cast<unsigned long>(SNDCTL_DSP_GETISPACE),
                                  static_cast<unsigned long>(SNDCTL_DSP_SETDUPLEX), 0x5401ul}) {
        audio_buf_info ignored{};
        errno = 0;
        EXPECT_EQ(layer().ioctl(fd, request, &ignored), -1) << std::hex << request;
        EXPECT_EQ(errno, EINVAL) << std::hex << request;
    }
    EXPECT_EQ(layer().close(fd), 0);
}

INSTANTIATE_TEST_SUITE_P(, OssLayerSettings,
                         testing::Values(Settings{16, 12, AFMT_S16_LE, 2, 44100},
                                         Settings{8, 11, AFMT_S16_LE, 2, 44100},
                                         Settings{4, 13, AFMT_U8, 1, 22050},
                                         Settings{32, 10, AFMT_S16_LE, 1, 48000}),
                         [](const testing::TestParamInfo<Settings> &info) { return name_of(info.param); });

// Written sound plays in real time, every byte of it reaches the device,
// the free space is never negative nor the queue beyond the buffer, and an
// underrun in the middle is gone through silently.
TEST_F(OssLayer, PlaysEveryByteInRealTime)
{
    constexpr int rate = 44100, frame = 4, fragment = 2048, fragments = 8; // 93 ms queued at most
    int fd = open_device(fragments, 11, AFMT_S16_LE, 2, rate);
    ASSERT_GE(fd, 0) << why();
    std::vector<uint8_t> written;
    auto write_some = [&](size_t bytes) {
        std::vector<uint8_t> block(bytes);
        for (size_t i = 0; i < bytes; i++)
            block[i] = static_cast<uint8_t>((written.size() + i) * 7 / 3);
        ssize_t done = layer().write(fd, block.data(), block.size());
        EXPECT_EQ(done, static_cast<ssize_t>(bytes)) << why();
        written.insert(written.end(), block.begin(), block.end());
    };

    // Half a second, a fragment at a time, with the player's requests.
    auto start = std::chrono::steady_clock::now();
    int lowest = fragment * fragments, highest = 0;
    for (int i = 0; i < rate * frame / 2 / fragment; i++) {
        audio_buf_info space = space_of(fd);
        int held = get(fd, SNDCTL_DSP_GETODELAY);
        lowest = std::min(lowest, space.bytes);
        highest = std::max(highest, held);
        ASSERT_GE(space.bytes, 0);
        ASSERT_LE(space.bytes, fragment * fragments);
        ASSERT_EQ(space.fragments, space.bytes / fragment);
        write_some(fragment);
    }
    double took = seconds_since(start);
    EXPECT_GE(took, 0.5 - 0.093 - 0.05) << "the writes did not wait for the device to play";
    EXPECT_LT(lowest, fragment) << "the device was never full";
    EXPECT_LE(highest, fragment * fragments);

    // It plays out; then, after an underrun, more goes in and plays.
    auto drained = [&] {
        auto since = std::chrono::steady_clock::now();
        while (get(fd, SNDCTL_DSP_GETODELAY) > 0 && seconds_since(since) < 2.0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return get(fd, SNDCTL_DSP_GETODELAY) == 0;
    };
    EXPECT_TRUE(drained());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    write_some(3 * fragment + 6); // and half a frame
    EXPECT_GT(get(fd, SNDCTL_DSP_GETODELAY), 0);
    write_some(2);
    EXPECT_TRUE(drained());
    EXPECT_EQ(layer().close(fd), 0);

    std::vector<uint8_t> arrived = read_file(sound_file());
    EXPECT_EQ(arrived.size(), written.size());
    EXPECT_TRUE(arrived == written) << "the bytes that reached the device differ from those written";
}

// Files that are not the device, and the device's number once it is closed,
// go to the C library as they are.
TEST_F(OssLayer, OtherFilesPassThrough)
{
    TempDir files;
    std::string path = files.file("plain");
    int fd = layer().open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0640);
    ASSERT_GE(fd, 0) << why();
    struct stat made {};
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(made.st_mode & 0777, 0640u & ~mask);
    EXPECT_EQ(layer().write(fd, "hello", 5), 5);
    EXPECT_EQ(layer().fcntl(fd, F_GETFL) & O_ACCMODE, O_WRONLY);
    // A sound request on a plain file gets the kernel's answer.
    int held = 0;
    errno = 0;
    EXPECT_EQ(layer().ioctl(fd, SNDCTL_DSP_GETODELAY, &held), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(layer().close(fd), 0);
    EXPECT_EQ(read_file(path), std::vector<uint8_t>({'h', 'e', 'l', 'l', 'o'}));

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    EXPECT_EQ(layer().write(ends[1], "abc", 3), 3);
    int waiting = 0;
    EXPECT_EQ(layer().ioctl(ends[0], FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 3);
    EXPECT_EQ(layer().close(ends[0]), 0);
    EXPECT_EQ(layer().close(ends[1]), 0);

    // The device's number, closed and given to a file, is that file's.
    int device = open_device(16, 12, AFMT_S16_LE, 2, 44100);
    ASSERT_GE(device, 0) << why();
    EXPECT_EQ(layer().close(device), 0);
    int file = layer().openat(AT_FDCWD, path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(file, 0) << why();
    int again = dup2(file, device);
    ASSERT_EQ(again, device) << why();
    EXPECT_EQ(layer().close(file), 0);
    EXPECT_EQ(layer().write(again, "!", 1), 1);
    errno = 0;
    EXPECT_EQ(layer().ioctl(again, SNDCTL_DSP_GETODELAY, &held), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(layer().close(again), 0);
    EXPECT_EQ(read_file(path).size(), 6u);

    // The layer only plays.
    errno = 0;
    EXPECT_EQ(layer().open("/dev/dsp", O_RDONLY), -1);
    EXPECT_EQ(errno, ENODEV);
}

// A child forked while another thread writes to the device (and may hold
// the device's and ALSA's locks) opens, writes and closes other files, and
// closes its copy of the device, at once: a few hundred times, none may wait
// (the first that does ends the test).
TEST_F(OssLayer, ForkWhileAThreadPlaysLeavesTheChildFree)
{
    int device = open_device(4, 10, AFMT_S16_LE, 2, 44100); // 23 ms queued: many writes
    ASSERT_GE(device, 0) << why();
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread player([&] {
        std::vector<uint8_t> block(256, 0x11);
        while (!stop.load() && layer().write(device, block.data(), block.size()) > 0)
            writes++;
    });
    TempDir files;
    std::string path = files.file("child");
    int hung = 0, failed = 0;
    int forks = 0;
    for (; forks < 300 && hung == 0; forks++) {
        pid_t child = fork();
        if (child == 0) {
            // Only calls that take no lock of their own here.
            int fd = layer().open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            bool ok = fd >= 0 && layer().write(fd, "x", 1) == 1 && layer().close(fd) == 0;
            int held = 0;
            ok = ok && layer().ioctl(device, SNDCTL_DSP_GETODELAY, &held) == -1 && errno == ENOTTY;
            ok = ok && layer().close(device) == 0;
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(child, 0) << why();
        int status = 0;
        auto start = std::chrono::steady_clock::now();
        pid_t ended = 0;
        while ((ended = waitpid(child, &status, WNOHANG)) == 0 && seconds_since(start) < 5.0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (ended == 0) {
            hung++;
            kill(child, SIGKILL);
            (void)waitpid(child, &status, 0); // reaped; it already counts as hung
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failed++;
        }
    }
    stop = true;
    player.join();
    EXPECT_EQ(hung, 0) << "children that did not end within 5 s";
    EXPECT_EQ(failed, 0) << "children whose calls failed";
    EXPECT_GT(writes.load(), 100) << "the thread hardly played meanwhile";
    EXPECT_EQ(read_file(path).size(), static_cast<size_t>(forks - hung));
    EXPECT_EQ(layer().close(device), 0);
}

} // namespace

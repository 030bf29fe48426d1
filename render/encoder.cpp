// The video encoder: ffmpeg started with the frames on its standard input
// and the sound on descriptor 3, both raw, and the file named as a file.
#include "render/encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/statvfs.h>
#include <strings.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

pid_t encoder = -1;
int video_fd = -1, audio_fd = -1;

std::string video_path;
std::string last_error;

// Whether the video's folder still has room: ffmpeg stalls rather than ends
// when its file system is full.
bool room_for_video()
{
    struct statvfs space;
    return statvfs(folder_of(video_path).c_str(), &space) != 0 || static_cast<uint64_t>(space.f_bavail) * space.f_frsize >= 65536;
}

// Writes all of data to a pipe that does not block. While ffmpeg takes
// nothing, looks every half second whether its disk is full, and gives up
// after ten seconds: an ffmpeg that takes nothing for that long has stopped.
bool write_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    int idle = 0;
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done > 0) {
            p += done;
            n -= static_cast<size_t>(done);
            idle = 0;
            continue;
        }
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && errno != EAGAIN) {
            last_error = "ffmpeg stopped taking the recording (see its message above)";
            return false;
        }
        pollfd ready = {fd, POLLOUT, 0};
        if (poll(&ready, 1, 500) == 0) {
            if (!room_for_video()) {
                last_error = "cannot write " + video_path + ": " + std::generic_category().message(ENOSPC);
                return false;
            }
            if (++idle >= 20) {
                last_error = "ffmpeg took nothing for ten seconds";
                return false;
            }
        }
    }
    return true;
}

// The name's ending, compared without regard to case.
bool ends_with(const std::string &s, const char *end)
{
    size_t n = strlen(end);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, end) == 0;
}

// The environment without the preloaded libraries (the program's sound
// emulation is no business of ffmpeg's).
std::vector<char *> encoder_environment()
{
    std::vector<char *> env;
    for (char **e = environ; *e; e++) {
        if (strncmp(*e, "LD_PRELOAD=", 11) != 0)
            env.push_back(*e);
    }
    env.push_back(nullptr);
    return env;
}

} // namespace

std::string folder_of(const std::string &file)
{
    size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

bool encoder_knows(const std::string &video)
{
    return ends_with(video, ".mkv") || ends_with(video, ".mp4");
}

bool encoder_start(const std::string &video, int scale, std::string &error)
{
    video_path = video;
    // A broken pipe is reported by write, not by a signal (ffmpeg gets the
    // default back below).
    signal(SIGPIPE, SIG_IGN);
    // The raw streams need no probing: ffmpeg must not wait for seconds of
    // sound before it takes the first frames, since the show gives the sound
    // only as far as its frames have gone.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "64",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x240",
                                     "-framerate", "60", "-i", "pipe:0",
                                     "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "512",
                                     "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:3",
                                     "-vf", "scale=iw*" + std::to_string(scale) + ":ih*" +
                                                std::to_string(scale) + ":flags=neighbor"};
    if (ends_with(video, ".mkv")) {
        for (const char *a : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-c:a", "flac"})
            args.push_back(a);
    } else {
        for (const char *a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"})
            args.push_back(a);
    }
    // The file: protocol keeps any name a file name, never an option.
    args.push_back("file:" + video);

    int video_pipe[2], audio_pipe[2];
    if (pipe2(video_pipe, O_CLOEXEC) || pipe2(audio_pipe, O_CLOEXEC)) {
        error = std::string("cannot make pipes for ffmpeg: ") + std::generic_category().message(errno);
        return false;
    }
    fcntl(video_pipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, 1 << 18);
    // ffmpeg gets its two pipes and the terminal's output and error, and
    // nothing else that is open here; it runs in a process group of its own,
    // so that a Ctrl-C at the terminal reaches the program only, which then
    // closes the pipes for an orderly end of the file; every signal is at
    // its default and none is blocked.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio_pipe[0], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> env = encoder_environment();
    int err = posix_spawnp(&encoder, "ffmpeg", &actions, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(video_pipe[0]);
    close(audio_pipe[0]);
    if (err) {
        close(video_pipe[1]);
        close(audio_pipe[1]);
        encoder = -1;
        error = err == ENOENT ? "cannot record: ffmpeg is not installed (Debian package ffmpeg)"
                              : std::string("cannot start ffmpeg: ") + std::generic_category().message(err);
        return false;
    }
    video_fd = video_pipe[1];
    audio_fd = audio_pipe[1];
    fcntl(video_fd, F_SETFL, O_NONBLOCK);
    fcntl(audio_fd, F_SETFL, O_NONBLOCK);
    return true;
}

bool encoder_running()
{
    return encoder > 0;
}

bool encoder_frame(const void *rgb, size_t bytes)
{
    return write_all(video_fd, rgb, bytes);
}

bool encoder_sound(const void *samples, size_t bytes)
{
    return write_all(audio_fd, samples, bytes);
}

std::string encoder_error()
{
    return last_error;
}

void encoder_end_sound()
{
    if (audio_fd >= 0)
        close(audio_fd);
    audio_fd = -1;
}

bool encoder_finish()
{
    if (encoder <= 0)
        return true;
    close(video_fd);
    encoder_end_sound();
    int status = -1;
    pid_t done;
    while ((done = waitpid(encoder, &status, 0)) < 0 && errno == EINTR) {
    }
    encoder = -1;
    return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The video encoder: ffmpeg started with the frames on its standard input
// and the sound on descriptor 3, both raw, and the file named as a file.
#include "render/encoder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

pid_t encoder = -1;
int video_fd = -1, audio_fd = -1;

bool ends_with(const std::string &s, const char *end)
{
    size_t n = strlen(end);
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

[[noreturn]] void fail(const char *what)
{
    fflush(stdout);
    fprintf(stderr, "\nRecording failed: %s.\n", what);
    _exit(2);
}

void write_all(int fd, const void *data, size_t n)
{
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            fail("ffmpeg stopped taking the recording (see its message above)");
        p += done;
        n -= static_cast<size_t>(done);
    }
}

} // namespace

bool encoder_knows(const std::string &video)
{
    return ends_with(video, ".mkv") || ends_with(video, ".mp4");
}

bool encoder_start(const std::string &video, int scale, std::string &error)
{
    // A broken pipe is reported by write, not by a signal.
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
        error = std::string("cannot make pipes for ffmpeg: ") + strerror(errno);
        return false;
    }
    fcntl(video_pipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, 1 << 18);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio_pipe[0], 3);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = posix_spawnp(&encoder, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(video_pipe[0]);
    close(audio_pipe[0]);
    if (err) {
        close(video_pipe[1]);
        close(audio_pipe[1]);
        encoder = -1;
        error = err == ENOENT ? "cannot record: ffmpeg is not installed (Debian package ffmpeg)"
                              : std::string("cannot start ffmpeg: ") + strerror(err);
        return false;
    }
    video_fd = video_pipe[1];
    audio_fd = audio_pipe[1];
    return true;
}

bool encoder_running()
{
    return encoder > 0;
}

void encoder_frame(const void *rgb, size_t bytes)
{
    write_all(video_fd, rgb, bytes);
}

void encoder_sound(const void *samples, size_t bytes)
{
    write_all(audio_fd, samples, bytes);
}

bool encoder_finish()
{
    if (encoder <= 0)
        return true;
    close(video_fd);
    close(audio_fd);
    int status = 0;
    waitpid(encoder, &status, 0);
    encoder = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

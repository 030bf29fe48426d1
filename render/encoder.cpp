// The video encoder: ffmpeg started with the frames on its standard input
// and the sound on descriptor 3, both raw, and the file named as a file.
#include "render/encoder.h"

#include "platform/time.h"
#include "show/course.h"
#include "show/show.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

pid_t encoder = -1;

// What waits to go to one of ffmpeg's pipes. The frames and the sound are
// held here when ffmpeg does not take them at once, rather than waited for
// on one pipe: ffmpeg waits for a whole packet of one input before it takes
// more of the other, and holds an input back while its stream is ahead of
// the other's. ffmpeg 7 reads the sound a tenth of a second at a time (5
// read a fortieth), and does not take the frames while its first packet of
// sound is incomplete, nor while the frames' stream is more than a tenth of
// a second ahead of the encoded sound's: a program that waited on a full
// pipe of frames (some 75 ms of them) would never give it the sound it
// waits for.
struct Outbox {
    int fd = -1;
    std::vector<char> bytes;
    size_t from = 0;   // the bytes before it have gone
    bool last = false; // no more comes: the pipe is closed once all has gone
    size_t waiting() const { return bytes.size() - from; }
};
Outbox video, audio;

// How much may wait before the program waits for ffmpeg: a second of
// frames, well beyond the third of a second ffmpeg may hold them back, and
// four seconds of sound (while ffmpeg works through the frames it has
// queued it takes no sound: measured, the sound then filled its pipe, 1.5 s,
// and half a second more waited).
constexpr size_t video_holds = size_t{60} * 320 * 240 * 3;
constexpr size_t audio_holds = size_t{4} * 44100 * 4;

std::string video_path;    // the file ffmpeg writes
std::string chapters_path; // the chapters for ffmpeg, while it runs
std::string video_name;    // the name asked for, in messages
std::string last_error;
bool ended_by_us = false; // the last wait had to end ffmpeg
bool broken = false;      // a write failed: nothing more goes to ffmpeg

// How long ffmpeg may go on once its input has ended without its file
// changing or its using the processor (a large picture takes seconds to
// encode on a busy machine before the file grows), and at most in all,
// before it is taken to have stalled.
constexpr double finish_quiet_limit = 5.0;
constexpr double finish_limit = 60.0;

// Whether the video's folder still has room: ffmpeg stalls rather than ends
// when its file system is full.
bool room_for_video()
{
    struct statvfs space;
    return statvfs(folder_of(video_path).c_str(), &space) != 0 ||
           static_cast<uint64_t>(space.f_bavail) * space.f_frsize >= 65536;
}

// Set when ffmpeg took nothing for too long: it is not waited for at the end.
bool stalled = false;

// Set by a Ctrl-C or a kill while the program waits for ffmpeg to finish.
volatile sig_atomic_t stop_while_waiting = 0;
void on_stop_while_waiting(int)
{
    stop_while_waiting = 1;
}

// Closes a pipe to ffmpeg, dropping what still waits for it.
void close_box(Outbox &box)
{
    if (box.fd >= 0)
        close(box.fd);
    box.fd = -1;
    box.bytes = std::vector<char>();
    box.from = 0;
    box.last = false;
}

// Writes what ffmpeg takes at once of what waits in box (its pipe does not
// block), and closes the pipe once the last has gone: ffmpeg goes on with
// its other input only when one has ended. took is set when it took any.
// False when the pipe is broken.
bool send_some(Outbox &box, bool &took)
{
    if (box.fd >= 0 && box.last && box.waiting() == 0)
        close_box(box);
    if (box.fd < 0 || box.waiting() == 0)
        return true;
    ssize_t done = write(box.fd, box.bytes.data() + box.from, box.waiting());
    if (done < 0 && errno != EAGAIN && errno != EINTR) {
        last_error = "ffmpeg stopped taking the recording (see its message above)";
        return false;
    }
    if (done > 0) {
        took = true;
        box.from += static_cast<size_t>(done);
    }
    if (box.from == box.bytes.size()) {
        box.bytes.clear();
        box.from = 0;
        if (box.last)
            close_box(box);
    } else if (box.from >= box.bytes.size() / 2) {
        box.bytes.erase(box.bytes.begin(), box.bytes.begin() + static_cast<std::ptrdiff_t>(box.from));
        box.from = 0;
    }
    return true;
}

// Writes to both pipes until no more than video_most and audio_most bytes
// wait. While ffmpeg takes nothing, looks every half second whether its
// disk is full, and gives up after ten seconds: an ffmpeg that takes
// nothing for that long has stopped. Once a stop is asked for, three
// seconds from the stop are enough (an ffmpeg that is still starting takes
// its first frames within one): the viewer is waiting. While the program
// waits for ffmpeg to finish, a Ctrl-C or a kill ends this at once.
bool send(size_t video_most, size_t audio_most)
{
    if (broken)
        return false;
    int idle_ms = 0, idle_since_stop_ms = 0;
    for (;;) {
        bool took = false;
        if (stop_while_waiting || !send_some(video, took) || !send_some(audio, took)) {
            broken = true;
            return false;
        }
        if (video.waiting() <= video_most && audio.waiting() <= audio_most)
            return true;
        if (took) {
            idle_ms = 0;
            idle_since_stop_ms = 0;
            continue;
        }
        pollfd ready[2];
        nfds_t count = 0;
        for (const Outbox *box : {&video, &audio})
            if (box->fd >= 0 && box->waiting() > 0)
                ready[count++] = {box->fd, POLLOUT, 0};
        if (poll(ready, count, 100) != 0)
            continue;
        idle_ms += 100;
        if (idle_ms % 500 == 0 && !room_for_video()) {
            last_error = "cannot write " + video_name + ": " + std::generic_category().message(ENOSPC);
            broken = true;
            return false;
        }
        if (idle_ms >= 10000) {
            last_error = "ffmpeg took nothing for ten seconds";
            stalled = broken = true;
            return false;
        }
        if (show_stop_asked())
            idle_since_stop_ms += 100;
        if (idle_since_stop_ms >= 3000) {
            last_error = "ffmpeg took nothing for three seconds after the stop";
            stalled = broken = true;
            return false;
        }
    }
}

// Adds bytes to what waits in box (none after its last, or once its pipe
// is closed), and writes while more than a box's worth waits.
bool hand_over(Outbox &box, const void *data, size_t n)
{
    if (broken)
        return false;
    if (box.fd < 0 || box.last)
        return true;
    const char *p = static_cast<const char *>(data);
    box.bytes.insert(box.bytes.end(), p, p + n);
    return send(video_holds, audio_holds);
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

// The first executable file called name in a folder of PATH, or empty.
std::string find_program(const char *name)
{
    const char *path = getenv("PATH");
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    for (;;) {
        size_t colon = folders.find(':', from);
        std::string folder =
            folders.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        std::string file = (folder.empty() ? "." : folder) + "/" + name;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        if (colon == std::string::npos)
            return "";
        from = colon + 1;
    }
}

// A descriptor moved to 10 or above (close-on-exec), so that the child's
// renumbering to 0, 3 and 4 cannot overwrite one it still needs.
int lifted(int fd)
{
    int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return high;
}

// The child's side, between fork and exec (only calls that are safe there):
// a process group of its own, ended with the program should the program
// end without ending it; the frames on 0, the sound on 3, the exec's
// failure reported on 4; every signal at its default and none blocked.
[[noreturn]] void run_encoder(pid_t parent, const char *program, char *const argv[], char *const env[],
                              int video_in, int audio_in, int report)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127); // ends the process: the forked child, whose parent is gone, must not run the show's code
    if (dup2(video_in, 0) < 0 || dup2(audio_in, 3) < 0 || dup2(report, 4) < 0)
        _exit(127); // ends the process: the forked child, which must not return into the show's code
    fcntl(4, F_SETFD, FD_CLOEXEC);
    close_range(5, ~0U, 0);
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; s++)
        sigaction(s, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the child of fork has one thread
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program, argv, env);
    int err = errno;
    ssize_t ignored = write(4, &err, sizeof err);
    (void)ignored;
    _exit(127); // ends the process: the forked child after a failed exec (the parent reads why on 4)
}

// Ends ffmpeg's process group: asks, then after a second forces; reaps it.
void end_encoder_group()
{
    kill(-encoder, SIGTERM);
    int status;
    for (int i = 0; i < 20 && waitpid(encoder, &status, WNOHANG) == 0; i++)
        usleep(50000);
    kill(-encoder, SIGKILL);
    while (waitpid(encoder, &status, 0) < 0 && errno == EINTR) {
    }
}

void close_pipes()
{
    close_box(video);
    close_box(audio);
}

// What can be seen from outside of ffmpeg's work: its file changes, and its
// processor time grows, while it works.
struct FileState {
    off_t size = -1;
    long mtime_ns = 0;
    time_t mtime = 0;
    long cpu = -1; // the processor time ffmpeg has used, in clock ticks
    bool operator!=(const FileState &o) const
    {
        return size != o.size || mtime != o.mtime || mtime_ns != o.mtime_ns || cpu != o.cpu;
    }
};

// The processor time process pid has used (all its threads), in clock
// ticks; -1 where the system does not tell.
long cpu_ticks(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *f = fopen(path, "re");
    if (!f)
        return -1;
    char line[1024];
    bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    // The fields after the name, which ends with the line's last ')': the
    // user and system times are the 12th and 13th.
    const char *after = got ? strrchr(line, ')') : nullptr;
    long user = 0, system = 0;
    if (!after ||
        sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) != 2)
        return -1;
    return user + system;
}

FileState file_state(const std::string &path)
{
    FileState s;
    s.cpu = cpu_ticks(encoder);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        s.size = st.st_size;
        s.mtime = st.st_mtim.tv_sec;
        s.mtime_ns = st.st_mtim.tv_nsec;
    }
    return s;
}

// The chapters in ffmpeg's metadata format, with every title's special
// characters escaped.
std::string metadata_text(const std::vector<EncoderChapter> &chapters)
{
    std::string text = ";FFMETADATA1\n";
    for (const EncoderChapter &chapter : chapters) {
        text += "[CHAPTER]\nTIMEBASE=1/60\nSTART=" + std::to_string(chapter.start) +
                "\nEND=" + std::to_string(chapter.end) + "\ntitle=";
        for (char c : chapter.title) {
            if (strchr("=;#\\\n", c))
                text += '\\';
            text += c;
        }
        text += "\n";
    }
    return text;
}

// Writes the chapters to a file of their own beside the video, or in the
// temporary folder when the video is no plain file (a device, a pipe): its
// name in chapters_path. False with a one-line message in error.
bool write_chapters(const std::vector<EncoderChapter> &chapters, std::string &error)
{
    struct stat st;
    const char *tmp = getenv("TMPDIR");
    std::string pattern = stat(video_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                              ? video_path + ".chapters-XXXXXX"
                              : std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn-chapters-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write the chapters of " + video_name + " (" + pattern +
                "): " + std::generic_category().message(errno);
        return false;
    }
    std::string text = metadata_text(chapters);
    ssize_t done = write(fd, text.data(), text.size());
    int err = done < 0 ? errno : ENOSPC; // a short write: the disk is full
    bool written = done == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 && written) {
        written = false;
        err = errno;
    }
    if (!written) {
        (void)unlink(name.data()); // nothing more to do should it fail
        error = "cannot write the chapters of " + video_name + " (" + name.data() +
                "): " + std::generic_category().message(err);
        return false;
    }
    chapters_path = name.data();
    return true;
}

// ffmpeg is done with the chapters.
void remove_chapters()
{
    if (!chapters_path.empty())
        (void)unlink(chapters_path.c_str()); // nothing more to do should it fail
    chapters_path.clear();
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

bool encoder_plays_cut(const std::string &video)
{
    return ends_with(video, ".mkv");
}

bool encoder_start(const std::string &path, const std::string &name, const EncoderPicture &picture,
                   std::string &error)
{
    video_path = path;
    video_name = name;
    stalled = false;
    broken = false;
    stop_while_waiting = 0;
    // A broken pipe is reported by write, not by a signal: the program's
    // entry ignores SIGPIPE (ffmpeg gets the default back).
    std::string program = find_program("ffmpeg");
    if (program.empty()) {
        error = "cannot record: ffmpeg is not installed (Debian package ffmpeg)";
        return false;
    }
    // The raw streams need no probing: ffmpeg must not wait for seconds of
    // sound before it takes the first frames, since the show gives the sound
    // only as far as its frames have gone.
    std::vector<std::string> args = {"ffmpeg",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-nostdin",
                                     "-y",
                                     "-probesize",
                                     "32",
                                     "-analyzeduration",
                                     "0",
                                     "-thread_queue_size",
                                     "64",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "rgb24",
                                     "-video_size",
                                     "320x240",
                                     "-framerate",
                                     "60",
                                     "-i",
                                     "pipe:0",
                                     "-probesize",
                                     "32",
                                     "-analyzeduration",
                                     "0",
                                     "-thread_queue_size",
                                     "512",
                                     "-f",
                                     "s16le",
                                     "-ar",
                                     "44100",
                                     "-ac",
                                     "2",
                                     "-i",
                                     "pipe:3"};
    std::string scale = std::to_string(picture.scale);
    std::string filter = "scale=iw*" + scale + ":ih*" + scale + ":flags=neighbor";
    if (picture.width > 0)
        filter += ",pad=" + std::to_string(picture.width) + ":" + std::to_string(picture.height) +
                  ":(ow-iw)/2:(oh-ih)/2:black";
    if (!picture.chapters.empty()) {
        if (!write_chapters(picture.chapters, error))
            return false;
        for (const std::string &a :
             {std::string("-f"), std::string("ffmetadata"), std::string("-i"), "file:" + chapters_path,
              std::string("-map"), std::string("0:v"), std::string("-map"), std::string("1:a"),
              std::string("-map_chapters"), std::string("2")})
            args.push_back(a);
    }
    args.push_back("-vf");
    args.push_back(filter);
    if (ends_with(name, ".mkv")) {
        for (const char *a : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-c:a", "flac"})
            args.push_back(a);
    } else {
        for (const char *a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"})
            args.push_back(a);
    }
    // The file: protocol keeps any name a file name, never an option.
    args.push_back("file:" + path);

    int video_pipe[2], audio_pipe[2], report_pipe[2];
    if (pipe2(video_pipe, O_CLOEXEC) || pipe2(audio_pipe, O_CLOEXEC) || pipe2(report_pipe, O_CLOEXEC)) {
        error = std::string("cannot make pipes for ffmpeg: ") + std::generic_category().message(errno);
        remove_chapters();
        return false;
    }
    fcntl(video_pipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, 1 << 18);
    int video_in = lifted(video_pipe[0]), audio_in = lifted(audio_pipe[0]), report = lifted(report_pipe[1]);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> env = encoder_environment();
    // ffmpeg gets its two pipes and the terminal's output and error, and
    // nothing else that is open here; it runs in a process group of its own,
    // so that a Ctrl-C at the terminal reaches the program only, which then
    // closes the pipes for an orderly end of the file.
    pid_t parent = getpid();
    pid_t child = fork();
    if (child == 0)
        run_encoder(parent, program.c_str(), argv.data(), env.data(), video_in, audio_in, report);
    int err = child < 0 ? errno : 0;
    close(video_in);
    close(audio_in);
    close(report);
    if (child > 0) {
        setpgid(child, child);
        ssize_t got;
        while ((got = read(report_pipe[0], &err, sizeof err)) < 0 && errno == EINTR) {
        }
        if (got <= 0)
            err = 0; // the exec closed the report: ffmpeg runs
        else
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
    }
    close(report_pipe[0]);
    if (err) {
        close(video_pipe[1]);
        close(audio_pipe[1]);
        encoder = -1;
        remove_chapters();
        error = std::string("cannot start ffmpeg (") + program + "): " + std::generic_category().message(err);
        return false;
    }
    encoder = child;
    video.fd = video_pipe[1];
    audio.fd = audio_pipe[1];
    fcntl(video.fd, F_SETFL, O_NONBLOCK);
    fcntl(audio.fd, F_SETFL, O_NONBLOCK);
    return true;
}

bool encoder_running()
{
    return encoder > 0;
}

bool encoder_frame(const void *rgb, size_t bytes)
{
    return hand_over(video, rgb, bytes);
}

bool encoder_sound(const void *samples, size_t bytes)
{
    return hand_over(audio, samples, bytes);
}

std::string encoder_error()
{
    return last_error;
}

bool encoder_end_sound()
{
    audio.last = true;
    return send(video_holds, audio_holds);
}

bool encoder_finish(std::string &problem)
{
    if (encoder <= 0)
        return true;
    ended_by_us = false;
    // ffmpeg is given what still waits, then waited for while it works on
    // its file, a few seconds at a time; a Ctrl-C or a kill meanwhile ends
    // the wait at once.
    struct sigaction mine = {}, old_int, old_term;
    mine.sa_handler = on_stop_while_waiting;
    sigemptyset(&mine.sa_mask);
    stop_while_waiting = 0;
    sigaction(SIGINT, &mine, &old_int);
    sigaction(SIGTERM, &mine, &old_term);
    // A failure to give it what waits is the problem.
    std::string unsent;
    video.last = audio.last = true;
    if (!broken && !send(0, 0) && !stop_while_waiting)
        unsent = last_error;
    close_pipes();
    double began = clock_now(), changed = began;
    FileState seen = file_state(video_path);
    int status = 0;
    pid_t done = 0;
    for (;;) {
        done = waitpid(encoder, &status, WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        if (done != 0)
            break;
        double now = clock_now();
        FileState state = file_state(video_path);
        if (state != seen) {
            seen = state;
            changed = now;
        }
        if (stop_while_waiting) {
            end_encoder_group();
            problem = "stopped while ffmpeg was finishing " + video_name + "; ffmpeg was ended";
            break;
        }
        if (stalled) {
            end_encoder_group();
            problem = "ffmpeg had stopped taking " + video_name;
            break;
        }
        if (now - changed >= finish_quiet_limit || now - began >= finish_limit) {
            end_encoder_group();
            char text[160];
            snprintf(text, sizeof text,
                     "ffmpeg did not finish %s within %.0f s of the end of its input, so it was ended",
                     video_name.c_str(),
                     now - changed >= finish_quiet_limit ? finish_quiet_limit : finish_limit);
            problem = text;
            break;
        }
        usleep(20000);
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    if (done < 0)
        problem = std::string("cannot wait for ffmpeg: ") + std::generic_category().message(errno);
    else if (!unsent.empty())
        problem = unsent + (done == 0 ? ", so it was ended" : "");
    pid_t group = encoder;
    encoder = -1;
    remove_chapters();
    if (!problem.empty()) {
        ended_by_us = done == 0;
        kill(-group, SIGKILL); // anything it left in its group
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    char text[200];
    if (WIFSIGNALED(status)) {
        // The signal's description (strsignal's text, from a call that keeps no shared buffer).
        const char *what = sigdescr_np(WTERMSIG(status));
        snprintf(text, sizeof text, "ffmpeg was ended by signal %d (%s) before it finished %s",
                 WTERMSIG(status), what ? what : "an unknown signal", video_name.c_str());
    } else {
        snprintf(text, sizeof text,
                 "ffmpeg ended with status %d before it finished %s (see its message above)",
                 WEXITSTATUS(status), video_name.c_str());
    }
    problem = text;
    return false;
}

bool encoder_was_ended()
{
    return ended_by_us;
}

void encoder_abandon()
{
    if (encoder <= 0)
        return;
    close_pipes();
    kill(-encoder, SIGKILL);
    while (waitpid(encoder, nullptr, 0) < 0 && errno == EINTR) {
    }
    encoder = -1;
    remove_chapters();
}

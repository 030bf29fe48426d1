// Recording the show: frames and samples go to ffmpeg through two pipes (the
// frames as 320 x 240 RGB, scaled up with sharp pixels by ffmpeg), and a
// hash of every frame and of every second of sound to a list.
#include "show/record.h"

#include "show/clock.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Packs each frame's palette indices into RGB for the encoder and numbers it, while sound goes out
// as it arrives and is hashed over a running second that carries over between calls. record_open
// sets active last, and until then record_frame and record_sound return at once. record_close must
// follow the last record_sound, since it reads the sound count without a lock to pad the picture
// to the sound's length. It then closes the pipes and waits for the encoder. A failed write to the
// encoder ends the whole process.
extern char **environ;

namespace {

RecordSettings settings;
bool active = false;
pid_t encoder = -1;
// Write ends of the encoder's pipes. They stay -1 when only hashes are wanted, and the writes are
// then skipped.
int video_fd = -1, audio_fd = -1;
FILE *hash_file = nullptr;
// Only the pointer is kept, so a name given to record_scene must outlive its use in later frames.
const char *scene_name = "-";
long frames = 0;
double started = 0.0, last_progress = 0.0;
std::vector<uint8_t> rgb(320 * 240 * 3);

// Sound: written by the music thread only, until record_close.
int64_t sound_samples = 0;
// Unfinished hash of the current second, carried from one record_sound call to the next.
uint64_t second_hash = 0;
std::vector<uint64_t> second_hashes;

constexpr uint64_t hash_start = 0xcbf29ce484222325ULL;

// FNV-1a over 64-bit words (the tail bytes one by one).
uint64_t hash_bytes(uint64_t h, const uint8_t *bytes, size_t n)
{
    size_t i = 0;
    // Splitting the same bytes over two calls gives the same hash only if the first part is a
    // multiple of 8 long: 12 bytes are one word and four single bytes. Words are taken in the
    // machine's byte order.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        h = (h ^ word) * 0x100000001b3ULL;
    }
    for (; i < n; i++)
        h = (h ^ bytes[i]) * 0x100000001b3ULL;
    return h;
}

// _exit runs no exit handlers or destructors while the other thread may still be working, and it
// flushes nothing, hence the flush by hand.
[[noreturn]] void fail(const char *what)
{
    fflush(stdout);
    fprintf(stderr, "\nRecording failed: %s.\n", what);
    _exit(2);
}

// Blocks while the pipe is full, so a slow encoder slows the calling thread; a partial write
// continues where it stopped.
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

bool ends_with(const std::string &s, const char *end)
{
    size_t n = strlen(end);
    // The size test comes first because the subtraction would wrap around for a shorter string.
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

bool start_encoder(std::string &error)
{
    // The raw streams need no probing: ffmpeg must not wait for seconds of
    // sound before it takes the first frames, since the show gives the sound
    // only as far as its frames have gone.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "64",
                                     "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", "320x240",
                                     "-framerate", "60", "-i", "pipe:0",
                                     "-probesize", "32", "-analyzeduration", "0", "-thread_queue_size", "512",
                                     "-f", "s16le", "-ar", "44100", "-ac", "2", "-i", "pipe:3",
                                     "-vf", "scale=iw*" + std::to_string(settings.scale) + ":ih*" +
                                                std::to_string(settings.scale) + ":flags=neighbor"};
    if (ends_with(settings.video, ".mkv")) {
        for (const char *a : {"-c:v", "ffv1", "-level", "3", "-g", "1", "-slices", "4", "-c:a", "flac"})
            args.push_back(a);
    } else {
        for (const char *a : {"-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"})
            args.push_back(a);
    }
    // The file: protocol keeps any name a file name, never an option.
    args.push_back("file:" + settings.video);

    int video_pipe[2], audio_pipe[2];
    // Close-on-exec keeps the write ends out of ffmpeg, which would otherwise never see its input
    // end. The dup2 copies at 0 and 3 do not carry the flag.
    if (pipe2(video_pipe, O_CLOEXEC) || pipe2(audio_pipe, O_CLOEXEC)) {
        error = std::string("cannot make pipes for ffmpeg: ") + strerror(errno);
        return false;
    }
    // Room for about four frames of 230400 bytes, and below for about a second and a half of
    // sound, so one stream can run ahead while ffmpeg reads the other. A refused size only means
    // more blocking.
    fcntl(video_pipe[1], F_SETPIPE_SZ, 1 << 20);
    fcntl(audio_pipe[1], F_SETPIPE_SZ, 1 << 18);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio_pipe[0], 3);
    // These pointers reach into the strings of args, which must stay unchanged until the spawn.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = posix_spawnp(&encoder, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's read ends closed, a write after ffmpeg has died fails instead of blocking
    // for ever.
    close(video_pipe[0]);
    close(audio_pipe[0]);
    if (err) {
        close(video_pipe[1]);
        close(audio_pipe[1]);
        error = err == ENOENT ? "cannot record: ffmpeg is not installed (Debian package ffmpeg)"
                              : std::string("cannot start ffmpeg: ") + strerror(err);
        return false;
    }
    video_fd = video_pipe[1];
    audio_fd = audio_pipe[1];
    return true;
}

void show_progress(bool last)
{
    double now = clock_now();
    if (!last && now - last_progress < 0.25)
        return;
    last_progress = now;
    // Rounded up, so a frame begun by the last samples counts whole. If the length is unknown (0),
    // the total follows the frames done.
    long total = static_cast<long>((settings.song_samples + CLOCK_FRAME_SAMPLES - 1) / CLOCK_FRAME_SAMPLES);
    if (total < frames)
        total = frames;
    double share = total > 0 ? static_cast<double>(frames) / static_cast<double>(total) : 0.0;
    char bar[31];
    int filled = static_cast<int>(share * 30);
    for (int i = 0; i < 30; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[30] = 0;
    double spent = now - started;
    // Ten seconds spent at a share of 0.25 give 40 - 10 = 30 seconds left. Up to one percent the
    // estimate is left out.
    long left = share > 0.01 ? static_cast<long>(spent / share - spent + 0.5) : -1;
    if (left >= 0)
        fprintf(stderr, "\rRecording [%s] %3d%%  %ld/%ld frames  %ld:%02ld left ", bar,
                static_cast<int>(share * 100), frames, total, left / 60, left % 60);
    else
        fprintf(stderr, "\rRecording [%s] %3d%%  %ld/%ld frames ", bar, static_cast<int>(share * 100),
                frames, total);
    if (last)
        fprintf(stderr, "\n");
}

// A picture that cannot be opened for writing is only reported; the recording goes on.
void save_picture(const uint8_t *pixels, const uint8_t *colours)
{
    FILE *f = fopen(settings.save_path.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "Cannot write %s: %s\n", settings.save_path.c_str(), strerror(errno));
        return;
    }
    fprintf(f, "P6\n320 240\n255\n");
    for (int i = 0; i < 76800; i++)
        fwrite(colours + 3 * pixels[i], 1, 3, f);
    fclose(f);
}

} // namespace

bool record_open(const RecordSettings &wanted, std::string &error)
{
    settings = wanted;
    if (!settings.video.empty() && !ends_with(settings.video, ".mkv") && !ends_with(settings.video, ".mp4")) {
        error = "the recording must be a .mkv (lossless) or .mp4 file: " + settings.video;
        return false;
    }
    if (!settings.hashes.empty()) {
        hash_file = fopen(settings.hashes.c_str(), "w");
        if (!hash_file) {
            error = "cannot write " + settings.hashes + ": " + strerror(errno);
            return false;
        }
    }
    if (!settings.video.empty()) {
        // A broken pipe is reported by write, not by a signal.
        signal(SIGPIPE, SIG_IGN);
        if (!start_encoder(error))
            return false;
    }
    active = true;
    started = clock_now();
    return true;
}

bool recording()
{
    return active;
}

void record_scene(const char *name)
{
    scene_name = name;
}

long record_frames()
{
    return frames;
}

void record_frame(const uint8_t *pixels, const uint8_t *colours)
{
    if (!active)
        return;
    if (hash_file) {
        // The palette is chained into the hash, so the same indices under other colours give
        // another hash.
        uint64_t h = hash_bytes(hash_bytes(hash_start, pixels, 76800), colours, 768);
        fprintf(hash_file, "frame %ld %016" PRIx64 " %s\n", frames, h, scene_name);
    }
    // Compared before the count goes up, so frames are numbered from 0, as in the list.
    if (frames == settings.save_frame)
        save_picture(pixels, colours);
    if (video_fd >= 0) {
        uint8_t *out = rgb.data();
        for (int i = 0; i < 76800; i++, out += 3)
            memcpy(out, colours + 3 * pixels[i], 3);
        write_all(video_fd, rgb.data(), rgb.size());
    }
    frames++;
    show_progress(false);
}

// count is in stereo pairs of 4 bytes each, not in single values.
void record_sound(const int16_t *samples, size_t count)
{
    if (!active)
        return;
    if (audio_fd >= 0)
        write_all(audio_fd, samples, count * 4);
    // The hash of each second: CLOCK_RATE samples.
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(samples);
    while (count > 0) {
        // Splits the block at second boundaries. At 44100 samples a second, with 40960 already
        // counted, a block of 4096 gives 3140 to finish this second and 956 to begin the next.
        int64_t room = CLOCK_RATE - sound_samples % CLOCK_RATE;
        size_t take = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
        if (sound_samples % CLOCK_RATE == 0)
            second_hash = hash_start;
        second_hash = hash_bytes(second_hash, bytes, take * 4);
        sound_samples += static_cast<int64_t>(take);
        bytes += take * 4;
        count -= take;
        if (sound_samples % CLOCK_RATE == 0)
            second_hashes.push_back(second_hash);
    }
}

bool record_close()
{
    if (!active)
        return true;
    // The window is closed once the show is over: black to the music's end.
    static const uint8_t black[76800] = {};
    static const uint8_t no_colours[768] = {};
    scene_name = "end";
    // Must run while active is still set, or record_frame would return without counting and the
    // loop would never end.
    while (static_cast<int64_t>(frames) * CLOCK_FRAME_SAMPLES < sound_samples)
        record_frame(black, no_colours);
    show_progress(true);
    active = false;
    if (hash_file) {
        // A full second was stored when it filled up; only a begun one is still to be added.
        if (sound_samples % CLOCK_RATE)
            second_hashes.push_back(second_hash);
        for (size_t s = 0; s < second_hashes.size(); s++)
            fprintf(hash_file, "second %zu %016" PRIx64 "\n", s, second_hashes[s]);
        fclose(hash_file);
        hash_file = nullptr;
    }
    bool ok = true;
    if (encoder > 0) {
        // Closing both pipes tells ffmpeg that its input is over. Waiting first would leave each
        // process waiting for the other.
        close(video_fd);
        close(audio_fd);
        int status = 0;
        waitpid(encoder, &status, 0);
        ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok)
            fprintf(stderr, "Recording failed: ffmpeg did not finish %s.\n", settings.video.c_str());
    }
    double spent = clock_now() - started;
    // At 60 frames a second, 4530 frames are 75.5 seconds, printed as 1:15.5.
    double length = static_cast<double>(frames) / 60.0;
    if (ok)
        printf("Recorded %ld frames (%d:%04.1f) in %.1f s, %.1f times real time%s%s.\n", frames,
               static_cast<int>(length) / 60, length - 60 * (static_cast<int>(length) / 60), spent,
               spent > 0 ? length / spent : 0.0, settings.video.empty() ? "" : ", to ",
               settings.video.c_str());
    fflush(stdout);
    return ok;
}

// Rendering the show: each present becomes a frame of the video (scaled up
// with sharp pixels by ffmpeg) and a line of the hash list; the music's
// samples follow as they are mixed.
#include "render/record.h"

#include "display/present.h"
#include "music/clock.h"
#include "platform/time.h"
#include "render/encoder.h"
#include "render/hashes.h"
#include "render/output.h"
#include "render/progress.h"
#include "render/snapshot.h"
#include "show/course.h"
#include "show/keyframes.h"
#include "show/show.h"
#include "sync/flags.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

RecordSettings settings;
bool active = false;
long frames = 0;
double started = 0.0;
std::vector<uint8_t> rgb(size_t{320} * 240 * 3);
// Sound: counted by the music thread only, until record_close.
int64_t sound_samples = 0;

std::atomic<int> failed{0};
// The music has been mixed to its end (set by the music thread): the show
// thread ends the video's sound at its next frame, a clip's once what is
// held has been passed on. The encoder is the show thread's alone, but for
// the sound the music thread writes while the show thread waits for it.
std::atomic<bool> music_over{false};
std::string failure; // what failed first, said as the rendering ends

// The files, written under names of their own until the rendering's end.
OutputFile video_out, hashes_out;

// Presents of the scenes before the first one shown, which are not recorded
// (start_taken once a keyframe's have been counted in).
long skipped = 0;
bool start_taken = false;

// A clip's sound: held as it is mixed, and passed on by the show thread a
// frame at a time from the clip's first sample, so that none from before the
// clip or after its end is written. The music thread mixes only while the
// show thread waits for it (music/clock.h), so the two take turns here.
std::mutex held_lock;
std::vector<int16_t> held; // stereo samples
int64_t held_from = 0;     // the stream position of held's first sample

// The first failure of a write stops the show (and with it the music), so
// that the rendering ends within a moment; what failed is said at the end,
// the rendering's last line.
void fail(const std::string &what)
{
    if (failed.exchange(1))
        return;
    failure = what;
    premature.store(1, std::memory_order_relaxed);
}

// The folder a file is to be written in must be there and writable.
bool folder_writable(const std::string &file, std::string &error)
{
    std::string folder = folder_of(file);
    if (access(folder.c_str(), W_OK) == 0)
        return true;
    error = "cannot write " + file + ": " +
            (errno == ENOENT ? "the folder " + folder + " does not exist"
                             : folder + ": " + std::generic_category().message(errno));
    return false;
}

// M:SS of a number of frames.
std::string minutes(long count)
{
    long seconds = count / 60;
    char text[32];
    snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}

// The whole show's frames: to the music's end, or to the show's when it
// outlasts the music.
long show_frames()
{
    long music = static_cast<long>((settings.song_samples + CLOCK_FRAME_SAMPLES - 1) / CLOCK_FRAME_SAMPLES);
    return std::max(music, settings.show_frames);
}

// The frame after the last of scene (of the whole show), or 0 when the
// scenes' starts do not tell.
long scene_end(size_t scene)
{
    const std::vector<SceneStart> &starts = settings.scene_starts;
    if (scene + 1 < starts.size())
        return starts[scene + 1].frame;
    return scene + 1 == starts.size() && starts.size() == static_cast<size_t>(show_scene_count()) &&
                   settings.show_frames > 0
               ? show_frames()
               : 0;
}

// The rendering's frames; 0 for a clip whose length the scenes' starts do
// not tell (it is known at its end).
long total_frames()
{
    if (!settings.clip)
        return show_frames();
    size_t scene = static_cast<size_t>(settings.clip_scene);
    long end = scene_end(scene);
    return end > 0 ? end - settings.scene_starts[scene].frame : 0;
}

// A chapter a scene, named after it; a clip's one chapter is its scene.
std::vector<EncoderChapter> chapters()
{
    std::vector<EncoderChapter> list;
    if (settings.clip) {
        long length = total_frames();
        if (length > 0)
            list.push_back({show_scene_name(settings.clip_scene), 0, length});
        return list;
    }
    for (size_t i = 0; i < settings.scene_starts.size(); i++)
        if (scene_end(i) > 0)
            list.push_back({settings.scene_starts[i].name, settings.scene_starts[i].frame, scene_end(i)});
    return list;
}

// At the program's end, a rendering never closed (the show's threads could
// not start) leaves nothing behind.
void discard_unfinished()
{
    if (!active)
        return;
    active = false;
    encoder_abandon();
    std::string ignored;
    hashes_close(ignored);
    output_discard(video_out);
    output_discard(hashes_out);
}

} // namespace

bool record_open(const RecordSettings &wanted, std::string &error)
{
    settings = wanted;
    if (!settings.video.empty() && !encoder_knows(settings.video)) {
        error = "the recording must be a .mkv (lossless) or .mp4 file: " + settings.video;
        return false;
    }
    for (const std::string *file : {&settings.video, &settings.hashes})
        if (!file->empty() && !folder_writable(*file, error))
            return false;
    if (settings.save_frame >= 0 && !folder_writable(settings.save_path, error))
        return false;
    // Nothing that is there is touched until the rendering is over.
    if (!settings.hashes.empty() && (!output_begin(hashes_out, settings.hashes, error) ||
                                     !hashes_open(hashes_out.path, settings.hashes, error))) {
        output_discard(hashes_out);
        return false;
    }
    if (!settings.video.empty() &&
        (!output_begin(video_out, settings.video, error) ||
         !encoder_start(video_out.path, settings.video,
                        {settings.scale, settings.width, settings.height, chapters()}, error))) {
        output_discard(video_out);
        std::string ignored;
        hashes_close(ignored);
        output_discard(hashes_out);
        return false;
    }
    static bool registered = false;
    if (!registered)
        registered = atexit(discard_unfinished) == 0;
    active = true;
    music_over.store(false);
    started = clock_now();
    progress_start(stderr, isatty(STDERR_FILENO) == 1, total_frames());
    return true;
}

bool recording()
{
    return active;
}

long record_frames()
{
    return frames;
}

bool record_failed()
{
    return failed.load() != 0;
}

void record_frame(const uint8_t *pixels, const uint8_t *colours, const char *scene)
{
    if (!active || failed.load())
        return;
    std::string error;
    if (!hashes_frame(frames, pixels, colours, scene, error))
        return fail(error);
    if (frames == settings.save_frame && !save_picture(settings.save_path, pixels, colours, error))
        return fail(error);
    if (encoder_running()) {
        uint8_t *out = rgb.data();
        for (int i = 0; i < 76800; i++, out += 3)
            memcpy(out, colours + 3 * static_cast<size_t>(pixels[i]), 3);
        if (!encoder_frame(rgb.data(), rgb.size()))
            return fail(encoder_error());
    }
    frames++;
    // The bar shares the console's last line with the intro's spinner, which
    // turns until the first phase marker: it is drawn from then on.
    int phases, accents;
    clock_released(phases, accents);
    if (phases > 0)
        progress_show(frames);
}

namespace {

// No more sound goes to the video.
void end_sound()
{
    if (!failed.load() && !encoder_end_sound())
        fail(encoder_error());
}

// Writes mixed samples to the video and the hash list.
void write_sound(const int16_t *samples, size_t count)
{
    if (!active || failed.load())
        return;
    if (encoder_running() && !encoder_sound(samples, count * 4))
        return fail(encoder_error());
    hashes_sound(samples, count);
    sound_samples += static_cast<int64_t>(count);
}

// A clip's held sound: drops what lies before stream position from, writes
// what lies before to. Until the last, an even number of samples at a time,
// as the music is mixed: the hash list hashes eight bytes at a time.
void pass_held(int64_t from, int64_t to, bool last)
{
    std::lock_guard<std::mutex> guard(held_lock);
    int64_t size = static_cast<int64_t>(held.size() / 2);
    int64_t drop = std::min(std::max<int64_t>(from - held_from, 0), size);
    int64_t take = std::min(std::max<int64_t>(to - held_from - drop, 0), size - drop);
    if (!last)
        take -= take % 2;
    if (take > 0)
        write_sound(held.data() + 2 * drop, static_cast<size_t>(take));
    held.erase(held.begin(), held.begin() + 2 * (drop + take));
    held_from += drop + take;
}

// Whether all of a clip's held sound lies before stream position to.
bool held_passed(int64_t to)
{
    std::lock_guard<std::mutex> guard(held_lock);
    return held_from + static_cast<int64_t>(held.size() / 2) <= to;
}

} // namespace

void record_presented(const Present &present)
{
    // A show started from a keyframe ran none of the frames before it: they
    // count as skipped, and its sound starts where the keyframe's music does.
    if (!start_taken) {
        start_taken = true;
        if (const Keyframe *keyframe = course_keyframe()) {
            skipped = static_cast<long>(keyframe->presents);
            std::lock_guard<std::mutex> guard(held_lock);
            held_from = keyframe->sound_from;
        }
    }
    if (show_skipping()) {
        skipped++;
        if (settings.clip)
            pass_held(skipped * CLOCK_FRAME_SAMPLES, 0, false);
    } else {
        record_frame(present.pixels, present.colours, show_scene());
        if (settings.clip)
            pass_held(skipped * CLOCK_FRAME_SAMPLES, (skipped + frames) * CLOCK_FRAME_SAMPLES, false);
        // The show goes on past the music's end: ffmpeg must not wait for
        // more sound before it takes the frames that come after.
        if (!settings.clip && music_over.load()) {
            end_sound();
        } else if (settings.clip && music_over.load() &&
                   held_passed((skipped + frames) * CLOCK_FRAME_SAMPLES)) {
            pass_held(skipped * CLOCK_FRAME_SAMPLES, INT64_MAX, true);
            end_sound();
        }
    }
    clock_release_before((skipped + record_frames() + 1) * CLOCK_FRAME_SAMPLES);
}

void record_sound(const int16_t *samples, size_t count)
{
    if (settings.clip) {
        if (samples) {
            std::lock_guard<std::mutex> guard(held_lock);
            held.insert(held.end(), samples, samples + 2 * count);
        } else {
            music_over.store(true);
        }
        return;
    }
    if (!samples)
        music_over.store(true);
    else
        write_sound(samples, count);
}

namespace {

// What became of a file at the end, as a clause of the last line; empty
// when there is nothing to say. kept: what it holds may stand, under the
// target's name when the rendering is complete or nothing was there, else
// under its own; otherwise it is removed (gone says why; null: unsaid).
std::string settle(OutputFile &file, bool complete, bool kept, const std::string &holds, const char *gone,
                   std::string &error)
{
    if (file.target.empty())
        return "";
    if (file.direct)
        return kept ? file.target + holds : "";
    struct stat st;
    if (kept && !complete && stat(file.path.c_str(), &st) == 0 && st.st_size == 0) {
        kept = false; // nothing was made: nothing to say of it
        gone = nullptr;
    }
    if (!kept) {
        output_discard(file);
        if (file.existed)
            return file.target + " is as it was";
        return gone ? "the unfinished " + file.target + " is removed" + gone : "";
    }
    if (complete || !file.existed)
        return output_keep(file, error) ? file.target + holds : "";
    file.open = false;
    return file.path + holds + " (" + file.target + " is as it was)";
}

// Joins clauses with "; ".
std::string joined(const std::vector<std::string> &clauses)
{
    std::string text;
    for (const std::string &clause : clauses)
        if (!clause.empty())
            text += (text.empty() ? "" : "; ") + clause;
    return text;
}

} // namespace

bool record_close(RecordEnd how)
{
    if (!active)
        return true;
    std::string error;
    if (how == RecordEnd::abandoned) {
        // The show did not run: what was begun goes, and what was there stays.
        discard_unfinished();
        return true;
    }
    if (settings.clip) {
        // A clip's sound ends with its last frame, or with the music.
        bool to_end = how == RecordEnd::complete && settings.clip_to_music_end;
        pass_held(skipped * CLOCK_FRAME_SAMPLES,
                  to_end ? INT64_MAX : (skipped + frames) * CLOCK_FRAME_SAMPLES, true);
        end_sound();
    } else if (music_over.load()) {
        end_sound();
    }
    // The window is closed once the show is over: black to the music's end.
    static const uint8_t black[76800] = {};
    static const uint8_t no_colours[768] = {};
    while (how == RecordEnd::complete && !failed.load() &&
           static_cast<int64_t>(frames) * CLOCK_FRAME_SAMPLES < sound_samples)
        record_frame(black, no_colours, "end");
    progress_end(frames);
    active = false;
    if (!hashes_close(error))
        fail(error);
    std::string problem;
    if (!encoder_finish(problem)) {
        if (failed.load() && encoder_was_ended())
            failure += ", so it was ended";
        fail(problem);
    }
    bool ok = !failed.load();
    bool complete = ok && how == RecordEnd::complete;
    // A stopped rendering's files hold the show up to the stop. Of a failed
    // one only a .mkv stays: it plays up to where it was cut, where a cut
    // .mp4 does not play and a cut hash list checks nothing.
    std::string held = " holds the first " + minutes(frames);
    std::string video_fate = settle(video_out, complete, ok || encoder_plays_cut(settings.video),
                                    ok ? held : " holds what was made", " (a cut .mp4 does not play)", error);
    std::string hashes_fate = settle(hashes_out, complete, ok, held, "", error);
    if (!error.empty() && ok) {
        fail(error);
        ok = false;
    }
    if (!ok) {
        std::string fates = joined({video_fate, hashes_fate});
        fflush(stdout);
        fprintf(stderr, "Recording failed: %s%s%s.\n", failure.c_str(), fates.empty() ? "" : "; ",
                fates.c_str());
        fflush(stderr);
        return false;
    }
    if (how == RecordEnd::stopped) {
        printf("%s stopped at %s: %s.\n", settings.video.empty() ? "Rendering" : "Recording",
               minutes(frames).c_str(), joined({video_fate, hashes_fate}).c_str());
    } else if (how == RecordEnd::complete) {
        double spent = clock_now() - started;
        double length = static_cast<double>(frames) / 60.0;
        int whole_minutes = static_cast<int>(length) / 60;
        printf("%s %ld frames (%d:%04.1f) in %.1f s, %.1f times real time%s%s.\n",
               settings.video.empty() ? "Rendered" : "Recorded", frames, whole_minutes,
               length - 60.0 * whole_minutes, spent, spent > 0 ? length / spent : 0.0,
               settings.video.empty() ? "" : ", to ", settings.video.c_str());
    }
    fflush(stdout);
    return ok;
}

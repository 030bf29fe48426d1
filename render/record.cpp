// Rendering the show: each present becomes a frame of the video (scaled up
// with sharp pixels by ffmpeg) and a line of the hash list; the music's
// samples follow as they are mixed.
#include "render/record.h"

#include "display/gfx.h"
#include "music/clock.h"
#include "platform/time.h"
#include "render/encoder.h"
#include "render/hashes.h"
#include "render/progress.h"
#include "render/snapshot.h"
#include "show/show.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

RecordSettings settings;
bool active = false;
long frames = 0;
double started = 0.0;
std::vector<uint8_t> rgb(320 * 240 * 3);
// Sound: counted by the music thread only, until record_close.
int64_t sound_samples = 0;

long total_frames()
{
    return static_cast<long>((settings.song_samples + CLOCK_FRAME_SAMPLES - 1) / CLOCK_FRAME_SAMPLES);
}

} // namespace

bool record_open(const RecordSettings &wanted, std::string &error)
{
    settings = wanted;
    if (!settings.video.empty() && !encoder_knows(settings.video)) {
        error = "the recording must be a .mkv (lossless) or .mp4 file: " + settings.video;
        return false;
    }
    if (!settings.hashes.empty() && !hashes_open(settings.hashes, error))
        return false;
    if (!settings.video.empty() && !encoder_start(settings.video, settings.scale, error))
        return false;
    active = true;
    started = clock_now();
    progress_start();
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

void record_frame(const uint8_t *pixels, const uint8_t *colours, const char *scene)
{
    if (!active)
        return;
    hashes_frame(frames, pixels, colours, scene);
    if (frames == settings.save_frame)
        save_picture(settings.save_path, pixels, colours);
    if (encoder_running()) {
        uint8_t *out = rgb.data();
        for (int i = 0; i < 76800; i++, out += 3)
            memcpy(out, colours + 3 * pixels[i], 3);
        encoder_frame(rgb.data(), rgb.size());
    }
    frames++;
    progress_show(frames, total_frames(), false);
}

void record_presented(const Present &present)
{
    record_frame(present.pixels, present.colours, show_scene());
    clock_release_before((record_frames() + 1) * CLOCK_FRAME_SAMPLES);
}

void record_sound(const int16_t *samples, size_t count)
{
    if (!active)
        return;
    if (encoder_running())
        encoder_sound(samples, count * 4);
    hashes_sound(samples, count);
    sound_samples += static_cast<int64_t>(count);
}

bool record_close()
{
    if (!active)
        return true;
    // The window is closed once the show is over: black to the music's end.
    static const uint8_t black[76800] = {};
    static const uint8_t no_colours[768] = {};
    while (static_cast<int64_t>(frames) * CLOCK_FRAME_SAMPLES < sound_samples)
        record_frame(black, no_colours, "end");
    progress_show(frames, total_frames(), true);
    active = false;
    hashes_close();
    bool ok = encoder_finish();
    if (!ok)
        fprintf(stderr, "Recording failed: ffmpeg did not finish %s.\n", settings.video.c_str());
    double spent = clock_now() - started;
    double length = static_cast<double>(frames) / 60.0;
    if (ok)
        printf("Recorded %ld frames (%d:%04.1f) in %.1f s, %.1f times real time%s%s.\n", frames,
               static_cast<int>(length) / 60, length - 60 * (static_cast<int>(length) / 60), spent,
               spent > 0 ? length / spent : 0.0, settings.video.empty() ? "" : ", to ",
               settings.video.c_str());
    fflush(stdout);
    return ok;
}

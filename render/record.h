// Rendering the show a frame at a time: every frame and the music's samples
// to a video file through ffmpeg, and/or to a list of hashes for checking the
// show frame by frame.
#pragma once
#include "show/show.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Present;

struct RecordSettings {
    std::string video;        // a .mkv or .mp4 file, or empty for none
    int scale = 4;            // whole-number scale of the video's frames
    int width = 0;            // the video's picture, the scaled frames centred
    int height = 0;           // on black; 0: the scaled frames' own size
    std::string hashes;       // a file for the hashes, or empty for none
    long save_frame = -1;     // frame number to save as a picture, or -1
    std::string save_path;    // the picture (PPM) for save_frame
    int64_t song_samples = 0; // the music's length, for the progress bar
    // One scene alone (see show_set_scenes): frames and sound from the first
    // scene shown on, to the end of the last one shown, or to the music's
    // end when that is the show's last scene.
    bool clip = false;
    bool clip_to_music_end = false;
    int clip_scene = 0; // the clip's scene
    // Where the scenes start in the whole show (show_scene_starts), from the
    // first up to at least the one after the clip's: the video's chapters,
    // a scene each, and the length of a clip. Empty: no chapters, and a
    // clip's length is known only at its end.
    std::vector<SceneStart> scene_starts;
    // The frames the whole show presents, when the scenes' starts run to its
    // end (it may outlast the music, or the music it); 0: not known.
    long show_frames = 0;
};

// Starts ffmpeg (when a video is asked for) and opens the hash list.
// Returns false with a one-line message in error.
bool record_open(const RecordSettings &settings, std::string &error);
bool recording();
// One frame: 320 x 240 palette indices and the 256 RGB colours shown, drawn
// by the scene named (for the hash list).
void record_frame(const uint8_t *pixels, const uint8_t *colours, const char *scene);
// The rendering's present listener (display/present.h): each present is the next
// 60th of a second of the music; records it (unless the show is running the
// scenes before the first one shown), then lets through the markers heard
// before the end of the frame after it.
void record_presented(const Present &present);
// The music's samples as mixed: count stereo samples of 16 bits; null once
// the music has ended.
void record_sound(const int16_t *samples, size_t count);
// Frames recorded so far.
long record_frames();
// True once a write has failed: the failure was reported and a stop asked
// for (premature).
bool record_failed();

enum class RecordEnd {
    complete,  // the whole show: padded with black frames to the music's end
    stopped,   // stopped early: the file holds the show up to the stop
    abandoned, // the show did not run: nothing to say about the file
};
// Closes the streams, waits for ffmpeg and says what was written. Returns
// false when something could not be written.
bool record_close(RecordEnd how);

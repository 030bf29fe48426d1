// The video encoder: an ffmpeg process that takes the frames and the sound
// through two pipes and writes a .mkv (lossless) or .mp4 file.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The folder that holds file ("." for a bare name).
std::string folder_of(const std::string &file);
// True for a file name the encoder can write (.mkv or .mp4, in any case).
bool encoder_knows(const std::string &video);
// True for a format that still plays when cut short (.mkv).
bool encoder_plays_cut(const std::string &video);
// A chapter of the video: its title, and its first frame and the frame after
// its last (60 frames a second from the video's first).
struct EncoderChapter {
    std::string title;
    long start;
    long end;
};
// What the video looks like.
struct EncoderPicture {
    int scale = 4;                        // every 320 x 240 frame scaled up with sharp pixels
    int width = 0;                        // a picture of width x height with the scaled frame
    int height = 0;                       // centred on black; 0: the scaled frame's own size
    std::vector<EncoderChapter> chapters; // none: the video has none
};
// Starts ffmpeg writing the file at path (called name in messages, whose
// ending chooses the format) as picture says. Its chapters go to ffmpeg in a
// metadata file written beside path (in the temporary folder when that
// folder takes no file), removed when ffmpeg is done. Returns false with a
// one-line message in error.
bool encoder_start(const std::string &path, const std::string &name, const EncoderPicture &picture,
                   std::string &error);
bool encoder_running();
// One frame of 320 x 240 RGB pixels; some stereo samples of 16 bits. Up to
// a second of frames and four of sound wait in the program when ffmpeg
// takes them later than they come. False when ffmpeg no longer takes them
// (it has ended, stalled, or its disk is full): encoder_error says which.
// The show thread calls them, but for the sound, which the music thread
// writes while the show thread waits for it.
bool encoder_frame(const void *rgb, size_t bytes);
bool encoder_sound(const void *samples, size_t bytes);
std::string encoder_error();
// No more sound comes: its pipe is closed once what waits of it has gone to
// ffmpeg; false as encoder_sound.
bool encoder_end_sound();
// Sends what waits, closes the pipes and waits for ffmpeg; true when it
// finished the file. The wait is bounded: ffmpeg's process group is ended
// when its file has not changed for a few seconds, or at once on a Ctrl-C
// or a kill meanwhile; that, or ffmpeg's failure, is said in problem.
bool encoder_finish(std::string &problem);
// True when the last encoder_finish had to end ffmpeg.
bool encoder_was_ended();
// Ends ffmpeg at once, for a file that is not wanted.
void encoder_abandon();

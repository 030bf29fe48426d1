// The program's command-line options.
#pragma once
#include <string>

struct ShowOptions {
    int scale = 0; // window scale; 0: the largest that fits the screen
    bool fullscreen = false;
    int audio_delay_ms = 0; // added to the sound path's own delay
    std::string timing_log; // a line per present, for timing measurements
    std::string record;     // a video file to render the show into
    int record_scale = 0;   // the video's scale; 0: not given (4)
    int record_width = 0;   // the video's size (--record-size); 0: not given
    int record_height = 0;
    std::string frame_hashes; // a file to render the show's hashes into
    long save_frame = -1;     // a frame to save as a picture when rendering
    std::string scene;        // the scene to start at (a rendering: the only one)
    bool loop = false;        // the show again and again until stopped
    bool help = false;
    bool version = false;
};

// Reads argv into options. Returns true when they are all good; otherwise
// false with a one-line message in error.
bool parse_options(int argc, char **argv, ShowOptions &options, std::string &error);
// The text that --help prints.
const char *options_help();
// True when every option given does something in the mode they choose (the
// live show or a rendering) on this platform (native or in a browser);
// otherwise false with a one-line message in error.
bool options_fit_mode(const ShowOptions &options, bool browser, std::string &error);
// Says that an option cannot be taken, as every bad option is told: the
// error on a line, and where to find help, on standard error. Returns the
// exit status for it, 2.
int option_refused(const std::string &error);
// What every entry does first: reads the options, prints the help or a bad
// option's message, opens the timing log. Returns -1 when the show is to go
// on, else the exit status (0 after --help, 2 for a bad option).
int take_options(int argc, char **argv, ShowOptions &options, bool browser);

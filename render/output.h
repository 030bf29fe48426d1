// A file that a rendering writes (the video, the hash list, a saved frame):
// written under a name of its own beside the one asked for, and given that
// name only when what it holds may replace what is there.
#pragma once
#include <string>

struct OutputFile {
    std::string target;   // the name asked for
    std::string path;     // the name it is written under
    bool existed = false; // a file of the target's name was there before
    bool direct = false;  // the target is no plain file (a device, a pipe): written in place
    bool open = false;    // path is there (or the target, when direct)
};

// Chooses the name the file is written under and makes it, empty, with the
// permissions the target would get ("show.part-Ab12Cd.mkv" beside
// "show.mkv"); a target that is no plain file is written in place. False
// with a one-line message in error.
bool output_begin(OutputFile &file, const std::string &target, std::string &error);
// Gives the file the target's name, replacing what was there. False with a
// one-line message in error.
bool output_keep(OutputFile &file, std::string &error);
// Removes what was written (not a target written in place).
void output_discard(OutputFile &file);

// Keyframes: the whole show's state at the first frame of each scene, as a
// rendering reaches it, kept in a file beside the data; a show that starts at
// a later scene restores that scene's keyframe instead of running the scenes
// before it.
#pragma once
#include "platform/random.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A frame buffer's whole block: 240 rows of 320 bytes between two zero guard
// rows, with one spare zero byte before and after.
constexpr size_t frame_block_size = 77440 + 2;
// Where the keyframes are kept, relative to the folder the program runs in.
inline constexpr const char *keyframes_path = "data/vorn.keys";

struct Keyframe {
    int scene;                           // the scene whose first frame this is
    int64_t presents;                    // the whole show's presents before that frame
    int music_order;                     // the music starts at this order of the module,
    int64_t music_from;                  //   whose first sample is this stream position,
    int64_t sound_from;                  //   mixed silently to here (where a rendering's sound
                                         //   block begins), then as the show asks for it
    int64_t mixed;                       //   to here (as the whole show had it mixed)
    int64_t released;                    // the markers before this position have acted
    int noexit, effekt;                  // the flags then
    int phases, accents;                 // the markers that had acted, counted
    RandomState random;                  // the random numbers (where they can be saved)
    uint8_t colours[768];                // the screen's colours
    uint8_t shown[76800];                // the picture the screen holds
    uint8_t blocks[3][frame_block_size]; // screen_buffer, temp1_buffer, temp2_buffer
};

// The keyframe of scene, read from keyframes_path the first time one is
// asked for; null when the scene has none (the first scene) or the file
// cannot be used. A file that is missing, damaged or made for other data
// than data/ holds is said once, in one line, and jumps then run the scenes
// before their target unseen, as without keyframes.
const Keyframe *keyframe_for(int scene);
// Forgets the keyframes read, so that the next keyframe_for reads the file
// again.
void keyframes_forget();

// --- Making and reading the file (tools/mkkeys, the tests) ---

// A fingerprint of the data a keyframe file belongs to: every file of the
// folder but the keyframe file, by name and content. Empty when the folder
// cannot be read.
std::string keyframes_fingerprint(const char *folder);
// Writes count keyframes for data whose fingerprint is given; false with
// error set when the file cannot be written.
bool keyframes_write(const char *path, const std::string &fingerprint, const Keyframe *const *keyframes,
                     int count, std::string &error);
// Reads a keyframe file, checking it against the fingerprint given: the
// keyframes (allocated zero-filled, released with keyframes_release), or
// none with error set.
struct KeyframeSet {
    int count;
    Keyframe **keyframes;
};
KeyframeSet *keyframes_read(const char *path, const std::string &fingerprint, std::string &error);
void keyframes_release(KeyframeSet *set);
// A zero-filled keyframe, or null; released with free().
Keyframe *keyframe_new();

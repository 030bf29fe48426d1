// Loading the show's module to be played once through, for the native music
// thread and the browser's music pump alike.
#pragma once

struct MODULE;

// The library's output settings, before any other call: 16-bit stereo at
// 44100 Hz, music mixed in software, full volumes, no reverb.
void set_output_settings();

// Loads the module at path and sets it to play once through: speed, tempo
// and panning commands obeyed, no restart at its end, no backward jumps, no
// fade. Sets song_state; on failure says "Error loading song: <path>"
// (unless quiet) and returns null.
MODULE *load_song(const char *path, bool quiet);

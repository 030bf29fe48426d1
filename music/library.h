// The music library's side that the native player and the browser's music
// pump share: output settings, drivers with the marker check on every voice
// start, loading the module, the count of mixed samples, mixing into a sink.
#pragma once
#include <cstddef>
#include <cstdint>

struct MODULE;
struct MDRIVER;

// The library's output settings, before any other call: 16-bit stereo at
// 44100 Hz, music mixed in software, full volumes, no reverb.
void set_output_settings();
// Registers the Impulse Tracker loader and the drivers, once: the sound
// device's driver (unless null) and then the no-sound driver, each with the
// marker check wrapped around its voice-play operation.
void register_drivers(MDRIVER *device);
// The no-sound driver's update: on, it mixes a block of block_samples stereo
// samples at a time and hands it to the sound sink (set_sound_sink); off,
// it is the driver's own, which drops what it mixes.
void mix_into_sink(bool on, size_t block_samples);
// The size of the blocks mixed into the sink from the next one on, the
// driver's update left as it is.
void sink_block_size(size_t block_samples);
// Tells the sound sink that no more sound comes (a null block).
void end_of_sound();

// Loads the module at path and sets it to play once through: speed, tempo
// and panning commands obeyed, no restart at its end, no backward jumps, no
// fade. Sets song_state; on failure says "Error loading song: <path>"
// (unless quiet) and returns null.
MODULE *load_song(const char *path, bool quiet);
// The same from the bytes of the module's file at path, read before: the
// library reads and parses them as it would the file's, so the module plays
// sample for sample as one loaded from the file.
MODULE *load_song_from(const char *path, const char *bytes, size_t size, bool quiet);
// The same from the file's bytes read in one piece (the library alone reads
// a file in small pieces, several times slower). With keep, the bytes read
// before stand for the file while it is there with the same size and time
// of change (a browser tab's next show, after a jump, does not read the file
// again); without, the file is read now. Fails as load_song does when the
// file cannot be read.
MODULE *load_kept_song(const char *path, bool quiet, bool keep);
// Starts the module with the count of mixed samples at 0, or as `start`
// says (music/music.h): mixed silently to its start->mix_to, with its
// markers queued on the way. stop_song stops and releases it.
struct MusicStart;
// With again, the module was played before (kept loaded): it is set back to
// its start first.
void start_song(MODULE *module, const MusicStart *start = nullptr, bool again = false);
// Whether the file's bytes kept by load_kept_song still stand for the file
// at path (there, with the same size and time of change); false, and the
// bytes forgotten, once it is gone.
bool kept_file_unchanged(const char *path);
// A module kept loaded from the last show, to be played again: a new stream,
// the song playing, as load_kept_song leaves a module it loads.
MODULE *reuse_song(MODULE *module);
// The start set for the next playsong, taken (null when none: the music
// starts at its beginning); valid until the next music_start_at.
const MusicStart *take_music_start();
void stop_song(MODULE *module);
// Samples of the output stream mixed since the module started.
int64_t mixed_samples();
// Copies count 16-bit samples (bytes, which need not be aligned) scaled by
// volume / music_full_volume into out.
void scale_samples(const void *in, size_t count, int volume, int16_t *out);

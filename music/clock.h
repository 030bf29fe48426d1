// The music's clock: when a marker that the mixer has just taken up is heard,
// and the release of its flag store at that moment rather than when it is mixed.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

// How marker stores reach the show.
//  - immediate: a marker stores into its flag as soon as the mixer takes it
//    up (the flags' plain meaning; the default, which the tests use);
//  - heard: a marker is queued with its position in the output stream and
//    stored when the show reaches the moment that position is heard;
//  - frames: as heard, but the stream is heard at the pace of presented
//    frames, 735 samples each, as when the show is recorded to video.
enum class ClockMode { immediate, heard, frames };

constexpr int CLOCK_RATE = 44100;            // output samples per second
constexpr int64_t CLOCK_FRAME_SAMPLES = 735; // one 60 Hz frame of output

// Chooses the mode and the extra delay (milliseconds, may be negative) that
// the sound path adds after the device; called before the threads start.
void clock_setup(ClockMode mode, int delay_ms);
ClockMode clock_mode();
// A live show that starts past the music's beginning first runs in frames
// mode, mixing silently as fast as the show's unseen frames need the music;
// called before the threads start, in heard mode.
void clock_fast_forward();
// The same in the middle of a live show (a jump ahead): the markers queued
// and the music mixed so far stay, and the run goes on from what is heard.
void clock_jump_ahead();
// True from clock_fast_forward or clock_jump_ahead until clock_go_live.
bool clock_fast_forwarding();
// Back to heard mode: the music goes on to the output from the position it
// has mixed to, which it returns, and the markers still queued act when
// they are heard.
int64_t clock_go_live();

// --- The music thread's side ---

// Resets the stream: position 0 is the first sample of the module.
void clock_start_stream();
// The stream position of the player tick now being processed.
void clock_set_tick_position(int64_t position);
// A marker taken up by the mixer: handle 34 or 35. Stored at once in
// immediate mode, otherwise queued with the current tick's position.
void clock_marker(int16_t handle);
// The output reports that `played` samples of the stream have left the
// device at monotonic time `at` (seconds).
void clock_played(int64_t played, double at);
// The output is paused with stream position `heard` the last one heard: the
// heard clock stands still there until the output reports again.
void clock_hold(int64_t heard);
// Frames mode: waits until the show needs more than `mixed` samples mixed
// (its next frame's markers must be known) or the clock goes live; false on
// a stop request. The
// music is mixed only while the show waits for it, so that the two threads
// take their turns with the random numbers in the same order every time.
bool clock_wait_for_request(int64_t mixed);
// A player that has no thread of its own (a browser tab) mixes when the
// show asks instead: mix(position) mixes until `position` samples are mixed
// (clock_mixed) or the music has ended. Null: the music thread mixes.
void clock_set_mixer(void (*mix)(int64_t position));
// Frames mode: no more frames will ask; the music may mix to its end.
void clock_end_of_frames();
// All of the stream up to `mixed` samples has been mixed (and its markers
// queued); `finished` once the module has ended.
void clock_mixed(int64_t mixed, bool finished);

// --- The show thread's side ---

// The stream position heard at monotonic time `at`, the extra delay
// included; -1 while the output has not reported yet.
int64_t clock_heard_at(double at);
// Stores the queued markers whose positions are heard before monotonic time
// `until` (heard mode).
void clock_release_until(double until);
// Stores every queued marker (the music is over).
void clock_release_all();
// Stores the queued markers before stream position `position` (frames mode);
// waits until the music has mixed that far or ended, or the show is stopped
// (premature).
void clock_release_before(int64_t position);
// A show that starts from a keyframe (show/keyframes.h): waits until the
// music has been mixed to `mixed` (or has ended, or the show is stopped),
// then drops the markers queued before `released`, which acted before the
// keyframe, and counts phases and accents as having been stored. The show
// then asks for the music from `released` on, as the whole show did.
void clock_skip_to(int64_t mixed, int64_t released, int phases, int accents);
// What the music has mixed so far, and the position before which the
// markers have been released (frames mode), for a keyframe's making.
int64_t clock_mixed_through();
int64_t clock_released_before();
// How many phase markers and accents have been stored so far (not counting
// immediate mode's), for the timing log.
void clock_released(int &phases, int &accents);

// The markers still queued, in order: (stream position, handle).
std::vector<std::pair<int64_t, int16_t>> clock_queued();

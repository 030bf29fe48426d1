// The timing log, for measuring the show against its sound: a line per
// present, "frame" (a drawn frame) or "colours" (a palette-only step), with
// the monotonic time and the phase markers and accents released by then; and
// a line per report of the output, "played <monotonic time> <position>"; and
// a line per key of the viewer's, "key <monotonic time> <name>"; and a line
// per change the show makes when it takes the viewer's requests or reaches a
// scene, "<kind> <monotonic time> <what>" (jump, pause, stop, scene).
#pragma once
#include <cstdint>

// Opens the log at path; false when it cannot be written (errno says why).
bool timing_log_open(const char *path);
// A present of what ("frame" or "colours") at monotonic time at.
void timing_log_present(const char *what, double at, int phases, int accents);
// The output has played `played` samples of the stream at monotonic time at.
void timing_log_played(int64_t played, double at);
// The viewer's key (pause, next, previous, start), read at monotonic time at.
void timing_log_key(const char *key, double at);
// A change of the show's course of kind (jump, pause, stop, scene) at
// monotonic time at: what names its target (a scene, "on" or "off", "-").
void timing_log_event(const char *kind, const char *what, double at);

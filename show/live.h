// The live show's side of every present: the timing log, and the markers let
// act by what is heard (or, while the show runs unseen, by the frames run).
#pragma once
#include <cstdint>

struct Present;

// A run of unseen frames starts from stream position `from`: each of its
// presents is the next 60th of a second of the music, mixed silently.
void live_run_starts(int64_t from);
// A present of a live show: while it runs unseen (running), the next 60th of
// the run; else written to the timing log, with the markers heard by then
// let act (heard mode).
void live_presented(const Present &present, bool running);

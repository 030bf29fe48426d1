// The live show's side of every present: the timing log, and the markers let
// act by what is heard (or, while the show runs unseen, by the frames run).
#include "show/live.h"

#include "display/present.h"
#include "music/clock.h"
#include "music/timing_log.h"
#include "sync/flags.h"

#include <atomic>

namespace {

// The run's presents so far, and the stream position it started at.
int64_t run_presents = 0;
int64_t run_from = 0;

} // namespace

void live_run_starts(int64_t from)
{
    run_presents = 0;
    run_from = from;
}

void live_presented(const Present &present, bool running)
{
    if (running) {
        run_presents++;
        clock_release_before(run_from + (run_presents + 1) * CLOCK_FRAME_SAMPLES);
        return;
    }
    if (present.shown == Shown::frame || present.shown == Shown::colours) {
        // The log shows what this present showed: the markers released before it.
        int phases, accents;
        clock_released(phases, accents);
        timing_log_present(present.shown == Shown::frame ? "frame" : "colours", present.at, phases, accents);
    }
    if (clock_mode() != ClockMode::heard)
        return;
    clock_release_until(present.until);
    // Once the live music has played out nothing more will be heard: what is
    // still queued acts now, and no phase waits for a marker that can no
    // longer come (the clock may not have reached the last ones when the
    // output stopped reporting).
    if (song_state.load(std::memory_order_relaxed) == SONG_ENDED) {
        clock_release_all();
        noexit.store(0, std::memory_order_relaxed);
    }
}

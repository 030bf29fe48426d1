// The round loop: one show after another, for the program and the page
// alike, until one ends for good.
#include "show/rounds.h"

#include "show/course.h"
#include "show/show.h"
#include "sync/flags.h"

#include <atomic>

int run_rounds(const Rounds &rounds, const RoundPlatform &platform)
{
    int first = rounds.first;
    bool jumped = false;
    for (;;) {
        // The scenes are set before the music starts, which starts unseen
        // before a later first scene.
        show_set_scenes(first, rounds.last);
        platform.start(jumped);
        ShowEnd end = platform.run();
        // The target is taken once: a show that could not start after a jump
        // ends the program with its own status, and is not tried again.
        int target = show_take_jump();
        jumped = target >= 0 && end == ShowEnd::left;
        bool again = jumped || (rounds.loop && end == ShowEnd::complete &&
                                !premature.load(std::memory_order_relaxed) && !show_stop_asked());
        int status = platform.ended(end, jumped, again);
        if (!again)
            return status;
        // "Jumping to ..." was said as the jump was taken.
        first = jumped ? target : rounds.first;
        show_next_round();
    }
}

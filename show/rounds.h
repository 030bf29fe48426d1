// The round loop: one show after another, for the program and the page
// alike, until one ends for good (a jump back starts the show again at its
// scene; --loop starts it again from its first).
#pragma once

enum class ShowEnd;

// What differs between the platforms.
struct RoundPlatform {
    // A show is about to run (after a jump: jumped): its music starts (a
    // thread, or the page's mixing).
    void (*start)(bool jumped);
    // Runs one show and returns how it ended (on the show's thread), with its
    // music over.
    ShowEnd (*run)();
    // A show has ended; again: another follows (a jump, a round of a loop).
    // Returns the exit status that the program ends with should none follow.
    int (*ended)(ShowEnd end, bool jumped, bool again);
};

struct Rounds {
    int first; // the scene the first show starts at
    int last;  // the last scene shown
    bool loop; // a show that ran to its end starts again at first
};

// Runs the shows; returns the exit status of the last.
int run_rounds(const Rounds &rounds, const RoundPlatform &platform);

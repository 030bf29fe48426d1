// The show's instruments: every sample of the module, synthesised here.
#pragma once
#include "tools/lib/itwriter.h"

#include <vector>

// Sample numbers in the module (1-based, as the patterns use them).
enum SampleNumber {
    KICK = 1,
    SNARE,
    CLAP,
    HAT_CLOSED,
    HAT_OPEN,
    CRASH,
    RIDE,
    TOM_LOW,
    TOM_MID,
    TOM_HIGH,
    SHAKER,
    RIM,
    SUB,
    BASS,
    REESE,
    PAD_WARM,
    PAD_STRINGS,
    PAD_CHOIR,
    LEAD_SAW,
    LEAD_SQUARE,
    PLUCK,
    BELL,
    ARP_SQUARE,
    ARP_FM,
    RISER,
    DOWNLIFTER,
    IMPACT,
    REVERSE_CYMBAL,
    RAIN,
    EPIANO,
    STAB,
    GLOCK,
    SWELL,
    ZAP,
    PHASE_MARKER,
    ACCENT_MARKER,
    SAMPLE_COUNT = ACCENT_MARKER
};

struct Instrument {
    ItSample sample;
    int base; // the MIDI note that tracker note C-5 sounds (60 for unpitched sounds)
};

// All samples in module order: index 0 is sample 1.
std::vector<Instrument> make_instruments();

// A vibrato written into a sample of its own for one note: from onset_rows
// on, each tick's pitch follows cycle, in 1/64 semitones, one entry a tick
// and over again, until the note's rows are over.
struct Vibrato {
    int rows;
    int onset_rows;
    int ticks_per_row;
    double tick_samples; // output samples at 44100 Hz in a tick
    std::vector<int> cycle;
};

// LEAD_SAW or LEAD_SQUARE at the given MIDI note with a vibrato: the plain
// lead's samples up to the onset, then the same tone with its pitch moving.
// Played at that note like the plain lead, it sounds from the same base.
Instrument lead_with_vibrato(int lead, int midi, const Vibrato &vibrato);

// mkmusic: composes the show's music and writes it as an Impulse Tracker
// module. Usage: mkmusic <output-file>
//
// A minor at 125 beats a minute, 16 rows a bar, 126 bars. The module's
// silent marker samples are placed on channels of their own: a phase marker
// where the show moves to its next phase, an accent marker where it flashes.
#include "tools/lib/itwriter.h"
#include "tools/mkmusic/dsp.h"
#include "tools/mkmusic/instruments.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int rows_per_bar = 16;
constexpr int speed = 6;   // ticks a row
constexpr int tempo = 125; // a tick lasts 2.5 / tempo seconds
constexpr int bar_count = 126;
constexpr int row_count = bar_count * rows_per_bar;

enum Channel {
    CH_KICK,
    CH_SNARE,
    CH_CLAP,
    CH_HAT,
    CH_OPEN_HAT,
    CH_PERC,
    CH_CYMBAL,
    CH_TOM,
    CH_BASS,
    CH_SUB,
    CH_PAD1,
    CH_PAD2,
    CH_PAD3,
    CH_AIR1,
    CH_AIR2,
    CH_AIR3,
    CH_LEAD,
    CH_ECHO,
    CH_LEAD2,
    CH_ARP,
    CH_ARP2,
    CH_BELL,
    CH_KEYS,
    CH_FX,
    CH_RAIN,
    CH_PADB1,
    CH_PADB2,
    CH_PADB3, // the second set of pad channels, for cross-fades
    CH_PHASE,
    CH_ACCENT,
    CHANNEL_COUNT
};

const int channel_pan[CHANNEL_COUNT] = {
    32, 30, 34, 42, 22, 26, 36, 32, 32, 32, 14, 32, 50, 20, 32,
    44, 32, 50, 22, 18, 46, 42, 36, 32, 32, 14, 32, 50, 32, 32,
};

std::vector<ItCell> grid(static_cast<size_t>(row_count) * CHANNEL_COUNT);
std::vector<Instrument> instruments;

int at(int bar, int row = 0)
{
    return bar * rows_per_bar + row;
}

ItCell &cell(int ch, int row)
{
    return grid.at(static_cast<size_t>(row) * CHANNEL_COUNT + ch);
}

// Starts sample at row on ch sounding the given MIDI note.
void play(int ch, int row, int sample, int midi, int volume)
{
    if (row < 0 || row >= row_count)
        return;
    ItCell &c = cell(ch, row);
    c.note = 60 + midi - instruments[sample - 1].base;
    c.sample = sample;
    c.volume = volume < 0 ? 0 : volume > 64 ? 64 : volume;
}

// A drum or effect hit (unpitched: plays at its own rate).
void hit(int ch, int row, int sample, int volume)
{
    play(ch, row, sample, instruments[sample - 1].base, volume);
}

// Stops ch at row unless a note starts there.
void cut(int ch, int row)
{
    if (row < 0 || row >= row_count)
        return;
    ItCell &c = cell(ch, row);
    if (c.note < 0)
        c.note = 254;
}

void note(int ch, int row, int sample, int midi, int volume, int length)
{
    play(ch, row, sample, midi, volume);
    cut(ch, row + length);
}

// Fades ch out over rows [from, to), from volume to silence, with a volume
// on every row (volume slides differ between players: libmikmod keeps
// sliding on the rows after one).
void fade(int ch, int from, int to, int volume)
{
    for (int r = from; r < to && r < row_count; r++) {
        ItCell &c = cell(ch, r);
        if (c.note != 254)
            c.volume = volume * (to - r) / (to - from);
    }
}

// A lead's note of six rows or more gets a gentle vibrato from its fourth
// row on, as Impulse Tracker plays H43 (speed 4: a cycle of 16 ticks, 0.32 s,
// moving from the first tick; depth 3: 3/16 of a semitone either way, rising
// first), in 1/64 semitones a tick. It is written into a sample of its own for
// each lead, note and length rather than left to the vibrato command, which
// libmikmod plays differently from one version to the next (3.3.11 falls
// first and only 1/8 of a semitone deep), so that the music sounds the same
// on every version.
const std::vector<int> vibrato_cycle = {4, 8, 11, 12, 11, 8, 4, 0, -4, -8, -11, -12, -11, -8, -4, 0};

struct VibratoNote {
    int lead, midi, rows, sample;
};
std::vector<VibratoNote> vibrato_notes;

// The sample number of lead at midi with the vibrato over a note of rows,
// made the first time it is asked for.
int vibrato_sample(int lead, int midi, int rows)
{
    for (const VibratoNote &v : vibrato_notes)
        if (v.lead == lead && v.midi == midi && v.rows == rows)
            return v.sample;
    Vibrato vibrato{.rows = rows,
                    .onset_rows = 3,
                    .ticks_per_row = speed,
                    .tick_samples = dsp::rate * 2.5 / tempo,
                    .cycle = vibrato_cycle};
    instruments.push_back(lead_with_vibrato(lead, midi, vibrato));
    int sample = static_cast<int>(instruments.size());
    vibrato_notes.push_back({lead, midi, rows, sample});
    return sample;
}

// The volume of ch ducks on every beat and swells back before the next, as
// if the kick pressed it down.
void pump(int ch, int bar, int top)
{
    static const int curve[4] = {40, 72, 90, 100};
    for (int r = 0; r < 16; r++) {
        ItCell &c = cell(ch, at(bar, r));
        if (c.note == 254 || c.command == 'D' - 'A' + 1)
            continue;
        c.volume = top * curve[r % 4] / 100;
    }
}

// ---- harmony ----

enum ChordName { Am, F, C, G, Em, E };
struct Chord {
    int bass;   // root in the bass octave
    int pad[3]; // close voicing around middle C
};
const Chord chords[] = {
    {45, {57, 60, 64}}, // A minor
    {41, {57, 60, 65}}, // F major
    {48, {55, 60, 64}}, // C major
    {43, {55, 59, 62}}, // G major
    {40, {55, 59, 64}}, // E minor
    {40, {56, 59, 64}}, // E major
};

ChordName chord_of[bar_count];

void set_chords(int first_bar, int bars, std::vector<ChordName> cycle, int bars_each = 1)
{
    for (int b = 0; b < bars; b++)
        chord_of[first_bar + b] = cycle[(b / bars_each) % cycle.size()];
}

const Chord &chord(int bar)
{
    return chords[chord_of[bar]];
}

// ---- melody ----

struct Note {
    int row; // from the phrase's first row
    int midi;
    int length; // rows
};
using Phrase = std::vector<Note>;

// The theme, in two four-bar halves over A minor, F, C, G.
const Phrase theme_a = {
    {0, 81, 3},  {3, 79, 3},  {6, 76, 4},  {10, 74, 2}, {12, 76, 4}, {16, 72, 3}, {19, 74, 3}, {22, 76, 10},
    {32, 79, 3}, {35, 76, 3}, {38, 74, 4}, {42, 72, 2}, {44, 74, 4}, {48, 71, 3}, {51, 72, 3}, {54, 74, 10},
};
const Phrase theme_b = {
    {0, 81, 3},  {3, 79, 3},  {6, 76, 4},  {10, 74, 2}, {12, 76, 4}, {16, 81, 3},
    {19, 79, 3}, {22, 77, 4}, {26, 76, 2}, {28, 72, 4}, {32, 76, 3}, {35, 74, 3},
    {38, 72, 4}, {42, 74, 2}, {44, 76, 4}, {48, 74, 3}, {51, 72, 3}, {54, 71, 10},
};
// The theme's close over F, G and a long A minor.
const Phrase theme_end = {
    {0, 81, 3},  {3, 79, 3},  {6, 77, 4},   {10, 76, 2},  {12, 72, 4},
    {16, 74, 3}, {19, 72, 3}, {22, 71, 10}, {32, 69, 32},
};
// The driving groove's answer to the theme, two bars over A minor and two
// over F and G.
const Phrase riff = {
    {0, 69, 2},  {3, 69, 1},  {6, 72, 2},  {8, 69, 2},  {11, 76, 2}, {14, 74, 2}, {16, 72, 2}, {19, 69, 1},
    {22, 67, 2}, {24, 69, 2}, {28, 64, 3}, {32, 69, 2}, {35, 69, 1}, {38, 72, 2}, {40, 69, 2}, {43, 77, 2},
    {46, 76, 2}, {48, 74, 2}, {51, 71, 1}, {54, 67, 2}, {56, 71, 2}, {59, 74, 2}, {62, 71, 2},
};

// A minor scale steps, for harmonies a third below.
int diatonic_below(int midi, int steps)
{
    static const int scale[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    int degree = 0;
    for (int d = 0; d < 7; d++)
        if (scale[d] == midi % 12)
            degree = d;
    for (int s = 0; s < steps; s++) {
        int prev = (degree + 6) % 7;
        midi -= (scale[degree] - scale[prev] + 12) % 12;
        degree = prev;
    }
    return midi;
}

// Plays p from first_row, transposed, optionally a number of scale steps
// lower, and optionally slowed down by a whole factor.
void phrase(int ch, int first_row, const Phrase &p, int sample, int volume, int transpose = 0,
            int harmony = 0, int slow = 1)
{
    for (const Note &n : p) {
        int midi = n.midi + transpose;
        if (harmony)
            midi = diatonic_below(midi, harmony);
        int length = n.length * slow;
        bool held = (sample == LEAD_SAW || sample == LEAD_SQUARE) && n.length >= 6;
        note(ch, first_row + n.row * slow, held ? vibrato_sample(sample, midi, length) : sample, midi, volume,
             length);
    }
}

// The phrase repeated three rows later, softer: a dotted-eighth echo.
void echo(int ch, int first_row, const Phrase &p, int sample, int volume, int transpose = 0)
{
    for (const Note &n : p)
        note(ch, first_row + n.row + 3, sample, n.midi + transpose, volume, n.length);
}

// Only the notes on the main steps of each bar: the theme played sparsely.
Phrase sparse(const Phrase &p)
{
    Phrase out;
    for (const Note &n : p)
        if (n.row % 16 == 0 || n.row % 16 == 6 || n.row % 16 == 12)
            out.push_back({n.row, n.midi, n.length + 2});
    return out;
}

// ---- parts ----

// The main pad layer alternates between two sets of channels: each new
// chord starts on the other set while the old one fades out over two rows.
const int pad_sets[2] = {CH_PAD1, CH_PADB1};
int pad_set = 0;

// The channel sets that first_channel stands for: both pad sets, or itself.
std::vector<int> layer_channels(int first_channel)
{
    if (first_channel == CH_PAD1)
        return {CH_PAD1, CH_PADB1};
    return {first_channel};
}

// Chords on a layer of three channels over bars, a new note only where the
// chord changes.
void pads(int first_bar, int bars, int sample, int volume, int first_channel = CH_PAD1)
{
    for (int b = first_bar; b < first_bar + bars; b++) {
        bool same = b > first_bar && chord_of[b] == chord_of[b - 1];
        if (same)
            continue;
        int ch = first_channel;
        if (first_channel == CH_PAD1) {
            int old = pad_sets[pad_set];
            pad_set ^= 1;
            ch = pad_sets[pad_set];
            for (int v = 0; v < 3; v++) {
                for (int r = 0; r < 3; r++) {
                    ItCell &c = cell(old + v, at(b) + r);
                    c.command = 'D' - 'A' + 1;
                    c.param = 0x04;
                }
                cut(old + v, at(b) + 3);
            }
        }
        for (int v = 0; v < 3; v++)
            play(ch + v, at(b), sample, chord(b).pad[v], volume);
    }
}

void pads_stop(int bar, int first_channel = CH_PAD1)
{
    for (int set : layer_channels(first_channel))
        for (int v = 0; v < 3; v++)
            cut(set + v, at(bar));
}

void pads_fade(int from_row, int to_row, int volume, int first_channel = CH_PAD1)
{
    for (int set : layer_channels(first_channel))
        for (int v = 0; v < 3; v++)
            fade(set + v, from_row, to_row, volume);
}

// Pumps both pad layers over bars [first, last), where they sound.
void pump_pads(int first, int last, int pad_top, int air_top)
{
    for (int b = first; b < last; b++)
        for (int v = 0; v < 3; v++) {
            for (int set : layer_channels(CH_PAD1))
                pump(set + v, b, pad_top);
            if (air_top)
                pump(CH_AIR1 + v, b, air_top);
        }
}

void kick_four(int bar, int volume = 64)
{
    for (int beat = 0; beat < 4; beat++)
        hit(CH_KICK, at(bar, beat * 4), KICK, volume);
}

void clap_two_four(int bar, int volume = 56)
{
    hit(CH_CLAP, at(bar, 4), CLAP, volume);
    hit(CH_CLAP, at(bar, 12), CLAP, volume);
}

void snare_two_four(int bar, int volume = 56)
{
    hit(CH_SNARE, at(bar, 4), SNARE, volume);
    hit(CH_SNARE, at(bar, 12), SNARE, volume);
}

void hats_offbeat(int bar, int volume)
{
    for (int beat = 0; beat < 4; beat++)
        hit(CH_HAT, at(bar, beat * 4 + 2), HAT_CLOSED, volume);
}

// A small fixed sequence of -3..3 that makes repeated hits differ a little.
int wobble()
{
    static uint32_t state = 12345;
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % 7) - 3;
}

// Delays the hit at row of ch by one tick: the off sixteenths lag a little.
void swing(int ch, int row)
{
    ItCell &c = cell(ch, row);
    c.command = 'S' - 'A' + 1;
    c.param = 0xD1;
}

void hats_sixteenths(int bar, int volume)
{
    static const int accent[4] = {40, 24, 34, 26};
    for (int r = 0; r < 16; r++) {
        hit(CH_HAT, at(bar, r), HAT_CLOSED, volume * accent[r % 4] / 40 + wobble());
        if (r % 2)
            swing(CH_HAT, at(bar, r));
    }
}

void open_hats(int bar, int volume)
{
    for (int beat = 0; beat < 4; beat++)
        hit(CH_OPEN_HAT, at(bar, beat * 4 + 2), HAT_OPEN, volume);
}

void shaker_sixteenths(int bar, int volume)
{
    for (int r = 0; r < 16; r++) {
        hit(CH_PERC, at(bar, r), SHAKER, (r % 2 ? volume : volume * 2 / 3) + wobble());
        if (r % 2)
            swing(CH_PERC, at(bar, r));
    }
}

void tom_fill(int bar)
{
    static const int toms[4] = {TOM_HIGH, TOM_HIGH, TOM_MID, TOM_LOW};
    for (int i = 0; i < 4; i++)
        hit(CH_TOM, at(bar, 12 + i), toms[i], 44 + 4 * i);
}

// A snare roll over bars, getting denser and louder toward its end.
void snare_roll(int first_bar, int bars, int from_volume, int to_volume)
{
    int total = bars * rows_per_bar;
    for (int r = 0; r < total; r++) {
        int bar_index = r / rows_per_bar;
        int step = bars - bar_index >= 3 ? 4 : bars - bar_index == 2 ? 2 : 1;
        if (bars == 1)
            step = r < 8 ? 2 : 1;
        if (r % step)
            continue;
        hit(CH_SNARE, at(first_bar) + r, SNARE, from_volume + (to_volume - from_volume) * r / total);
    }
}

void bass_offbeat(int bar, int volume)
{
    int root = chord(bar).bass;
    for (int beat = 0; beat < 4; beat++)
        note(CH_BASS, at(bar, beat * 4 + 2), BASS, root, volume, 2);
}

void bass_rolling(int bar, int volume)
{
    int root = chord(bar).bass;
    for (int beat = 0; beat < 4; beat++) {
        play(CH_BASS, at(bar, beat * 4 + 1), BASS, root, volume * 3 / 5);
        play(CH_BASS, at(bar, beat * 4 + 2), BASS, root + (beat % 2 ? 12 : 0), volume);
        play(CH_BASS, at(bar, beat * 4 + 3), BASS, root, volume * 4 / 5);
        cut(CH_BASS, at(bar, beat * 4 + 4));
    }
}

void bass_driving(int bar, int volume)
{
    int root = chord(bar).bass;
    for (int r = 0; r < 16; r += 2) {
        bool up = r == 6 || r == 14;
        note(CH_BASS, at(bar, r), BASS, root + (up ? 12 : 0), r % 4 ? volume : volume * 4 / 5, 2);
    }
}

// A whole-bar sub note on the chord's root, held on through bars of the
// same chord.
void sub_bar(int bar, int volume)
{
    if (bar > 0 && chord_of[bar] == chord_of[bar - 1] && cell(CH_SUB, at(bar)).note < 0 &&
        cell(CH_SUB, at(bar - 1)).sample == SUB)
        return;
    play(CH_SUB, at(bar), SUB, chord(bar).bass - 12, volume);
}

void sub_offbeat(int bar, int volume)
{
    int root = chord(bar).bass - 12;
    for (int beat = 0; beat < 4; beat++)
        note(CH_SUB, at(bar, beat * 4 + 2), SUB, root, volume, 2);
}

// Notes every step rows (sixteenths by default) up and down the chord, an
// octave above the pads.
void arp(int ch, int bar, int sample, int volume, int step = 1)
{
    static const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
    const Chord &c = chord(bar);
    int tones[5] = {c.pad[0] + 12, c.pad[1] + 12, c.pad[2] + 12, c.pad[0] + 24, c.pad[1] + 24};
    for (int r = 0; r < 16; r += step) {
        int v = r % 4 == 0 ? volume : volume * 3 / 4;
        play(ch, at(bar, r), sample, tones[order[(r / step) % 8]], v);
    }
}

void phase_marker(int bar)
{
    hit(CH_PHASE, at(bar), PHASE_MARKER, 0);
}
void accent_marker(int bar)
{
    hit(CH_ACCENT, at(bar), ACCENT_MARKER, 0);
}

// ---- the sections ----

// The chords of every bar.
void set_all_chords()
{
    set_chords(0, 2, {Am});
    set_chords(2, 12, {Am, F, C, G});
    set_chords(14, 4, {F, G, F, E});
    set_chords(18, 16, {Am, F, C, G});
    set_chords(34, 8, {F, G, Em, Am});
    set_chords(42, 20, {Am, Am, F, G});
    set_chords(62, 16, {Am, F, C, G});
    set_chords(78, 8, {F, G, Em, Am});
    set_chords(86, 16, {Am, F, C, G}, 2);
    set_chords(102, 20, {Am, F, C, G});
    set_chords(122, 4, {F, G, Am, Am});
}

// The wait and the three titles (bars 0-17).
void wait_and_titles()
{
    // Wait (bars 0-1): a chord swells out of silence.
    hit(CH_FX, at(0), SWELL, 58);
    play(CH_SUB, at(0), SUB, 33, 20);
    hit(CH_CYMBAL, at(1), REVERSE_CYMBAL, 40);
    play(CH_SUB, at(1), SUB, 33, 36);

    // Title 1 (bars 2-5): the theme on a bell over warm pads, sparse.
    hit(CH_FX, at(2), IMPACT, 50);
    pads(2, 8, PAD_WARM, 38);
    for (int b = 2; b < 10; b++)
        sub_bar(b, 32);
    phrase(CH_BELL, at(2), sparse(theme_a), BELL, 58, 12);

    // Title 2 (bars 6-9): the theme grows: pluck, arpeggio, hats, pulse.
    hit(CH_CYMBAL, at(6), CRASH, 30);
    phrase(CH_LEAD2, at(6), theme_b, PLUCK, 50);
    phrase(CH_BELL, at(6), sparse(theme_b), BELL, 30, 12);
    for (int b = 6; b < 10; b++) {
        arp(CH_ARP, b, ARP_SQUARE, 22 + 3 * (b - 6), 2);
        hats_offbeat(b, 24 + 3 * (b - 6));
        if (b >= 8)
            shaker_sixteenths(b, 20);
    }
    hit(CH_CYMBAL, at(9), REVERSE_CYMBAL, 34);

    // Title 3 (bars 10-17): the beat comes in, then builds into a fill.
    hit(CH_CYMBAL, at(10), CRASH, 44);
    pads(10, 8, PAD_STRINGS, 32);
    for (int b = 10; b < 18; b++) {
        if (b < 17)
            kick_four(b, 60);
        if (b < 14) {
            clap_two_four(b, 54);
            hats_offbeat(b, 44);
            shaker_sixteenths(b, 22);
            bass_offbeat(b, 48);
            arp(CH_ARP, b, ARP_SQUARE, 30);
        } else {
            hats_sixteenths(b, 30 + 5 * (b - 14));
            bass_offbeat(b, 40 + 4 * (b - 14));
            arp(CH_ARP, b, ARP_SQUARE, 26 + 4 * (b - 14));
        }
    }
    phrase(CH_LEAD2, at(10), theme_a, PLUCK, 54);
    echo(CH_ECHO, at(10), theme_a, PLUCK, 24);
    snare_roll(14, 3, 18, 50);
    hit(CH_KICK, at(17, 0), KICK, 60);
    hit(CH_KICK, at(17, 4), KICK, 60);
    snare_roll(17, 1, 50, 60);
    cut(CH_SNARE, at(17, 12));
    tom_fill(17);
    hit(CH_FX, at(16), RISER, 48);
    hit(CH_CYMBAL, at(17), REVERSE_CYMBAL, 40);
    pads_fade(at(16), at(18), 32);
}

// Psychadelic (bars 18-33): the first drop; accents on downbeats.
void first_drop()
{
    for (int b = 18; b < 34; b++) {
        kick_four(b);
        clap_two_four(b, 62);
        hats_sixteenths(b, 52);
        open_hats(b, 36);
        bass_rolling(b, 58);
        sub_offbeat(b, 30);
        arp(CH_ARP, b, ARP_SQUARE, 26);
        if ((b - 18) % 4 == 0)
            hit(CH_CYMBAL, at(b), CRASH, b == 18 || b == 26 ? 50 : 36);
        if (b >= 20)
            accent_marker(b);
        if (b >= 20 && b % 2 == 0)
            play(CH_KEYS, at(b), STAB, chord(b).bass + 12, 40);
    }
    hit(CH_FX, at(18), IMPACT, 56);
    pads(18, 16, PAD_WARM, 30);
    pads(26, 8, PAD_CHOIR, 28, CH_AIR1);
    pump_pads(18, 34, 38, 34);
    phrase(CH_LEAD, at(18), theme_a, LEAD_SAW, 56);
    echo(CH_ECHO, at(18), theme_a, LEAD_SAW, 20);
    phrase(CH_LEAD, at(22), theme_b, LEAD_SAW, 56);
    echo(CH_ECHO, at(22), theme_b, LEAD_SAW, 20);
    phrase(CH_LEAD, at(26), theme_a, LEAD_SAW, 58);
    phrase(CH_LEAD2, at(26), theme_a, LEAD_SQUARE, 30, 0, 2);
    echo(CH_ECHO, at(26), theme_a, LEAD_SAW, 20);
    phrase(CH_LEAD, at(30), theme_b, LEAD_SAW, 58);
    phrase(CH_LEAD2, at(30), theme_b, LEAD_SQUARE, 30, 0, 2);
    echo(CH_ECHO, at(30), theme_b, LEAD_SAW, 20);
    phrase(CH_BELL, at(30), theme_b, BELL, 24, 12);
    tom_fill(25);
    tom_fill(33);
    hit(CH_CYMBAL, at(33), REVERSE_CYMBAL, 40);
}

// Jupiter (bars 34-41): breakdown on pads.
void first_breakdown()
{
    hit(CH_FX, at(34), DOWNLIFTER, 46);
    hit(CH_CYMBAL, at(34), CRASH, 44);
    pads_stop(34, CH_AIR1);
    pads(34, 8, PAD_STRINGS, 36);
    pads(34, 8, PAD_CHOIR, 30, CH_AIR1);
    for (int b = 34; b < 42; b++) {
        play(CH_SUB, at(b), SUB, chord(b).bass - 12, 34);
        play(CH_BASS, at(b), REESE, chord(b).bass - 12, 34);
        note(CH_BELL, at(b), BELL, chord(b).pad[2] + 24, 34, 8);
        note(CH_BELL, at(b, 8), BELL, chord(b).pad[1] + 24, 24, 8);
        if (b >= 38)
            shaker_sixteenths(b, 14 + 2 * (b - 38));
    }
    phrase(CH_LEAD2, at(38), sparse(theme_a), PLUCK, 40);
    snare_roll(40, 2, 16, 52);
    hit(CH_FX, at(40), RISER, 44);
    cut(CH_BASS, at(42));
}

// Bump (bars 42-61): a driving groove; an accent on each of bars 43-60.
void driving_groove()
{
    pads_stop(42, CH_AIR1);
    hit(CH_FX, at(42), IMPACT, 50);
    pads(42, 20, PAD_WARM, 26);
    pump_pads(42, 62, 34, 0);
    for (int b = 42; b < 62; b++) {
        bool build = b >= 58;
        if (b < 61)
            kick_four(b);
        else {
            hit(CH_KICK, at(b, 0), KICK, 64);
            hit(CH_KICK, at(b, 4), KICK, 64);
        }
        if (!build) {
            snare_two_four(b, 52);
            for (int beat = 0; beat < 4; beat++)
                hit(CH_OPEN_HAT, at(b, beat * 4 + 2), RIDE, 34);
        }
        hats_sixteenths(b, build ? 36 : 48);
        bass_driving(b, 56);
        arp(CH_ARP2, b, ARP_FM, 26, 2);
        hit(CH_PERC, at(b, 14), RIM, 34);
        hit(CH_PERC, at(b, 7), RIM, 22);
        if (b >= 43 && b <= 60) {
            accent_marker(b);
            play(CH_KEYS, at(b), STAB, chord(b).bass + 12, b % 4 == 2 ? 44 : 34);
        }
        if ((b - 42) % 4 == 3 && !build)
            hit(CH_FX, at(b, 14), ZAP, 30);
    }
    for (int b = 42; b < 58; b += 4)
        hit(CH_CYMBAL, at(b), CRASH, 40);
    for (int b = 46; b < 58; b += 4)
        phrase(CH_LEAD2, at(b), riff, LEAD_SQUARE, 38);
    for (int b = 50; b < 58; b += 4)
        phrase(CH_ECHO, at(b), riff, LEAD_SQUARE, 16, 12);
    tom_fill(49);
    tom_fill(53);
    snare_roll(58, 3, 18, 56);
    snare_roll(61, 1, 56, 62);
    cut(CH_SNARE, at(61, 12));
    tom_fill(61);
    hit(CH_FX, at(60), RISER, 50);
    hit(CH_CYMBAL, at(61), REVERSE_CYMBAL, 40);
}

// Rotozoom (bars 62-77): the second drop, the theme doubled; an accent
// every fourth bar.
void second_drop()
{
    hit(CH_FX, at(62), IMPACT, 58);
    pads(62, 16, PAD_STRINGS, 28);
    pads(62, 16, PAD_CHOIR, 24, CH_AIR1);
    pump_pads(62, 78, 36, 30);
    for (int b = 62; b < 78; b++) {
        kick_four(b);
        clap_two_four(b, 62);
        snare_two_four(b, 30);
        hats_sixteenths(b, 52);
        open_hats(b, 38);
        bass_rolling(b, 60);
        sub_offbeat(b, 30);
        arp(CH_ARP, b, ARP_SQUARE, 24);
        arp(CH_ARP2, b, ARP_FM, 20, 2);
        if ((b - 62) % 4 == 0)
            hit(CH_CYMBAL, at(b), CRASH, 50);
        if (b == 64 || b == 68 || b == 72 || b == 76) {
            accent_marker(b);
            play(CH_KEYS, at(b), STAB, chord(b).bass + 12, 46);
        }
    }
    for (int b = 62; b < 78; b += 8) {
        phrase(CH_LEAD, at(b), theme_a, LEAD_SAW, 58);
        phrase(CH_LEAD, at(b + 4), theme_b, LEAD_SAW, 58);
        phrase(CH_LEAD2, at(b), theme_a, LEAD_SQUARE, 30, -12);
        phrase(CH_LEAD2, at(b + 4), theme_b, LEAD_SQUARE, 30, -12);
        echo(CH_ECHO, at(b), theme_a, LEAD_SAW, 20);
        echo(CH_ECHO, at(b + 4), theme_b, LEAD_SAW, 20);
    }
    phrase(CH_BELL, at(70), theme_a, BELL, 26, 12);
    phrase(CH_BELL, at(74), theme_b, BELL, 26, 12);
    tom_fill(69);
    tom_fill(77);
    hit(CH_CYMBAL, at(77), REVERSE_CYMBAL, 40);
}

// Fuse (bars 78-85): breakdown on keys and choir.
void second_breakdown()
{
    hit(CH_FX, at(78), DOWNLIFTER, 46);
    hit(CH_CYMBAL, at(78), CRASH, 44);
    pads(78, 8, PAD_CHOIR, 32, CH_AIR1);
    pads(78, 8, PAD_WARM, 30);
    for (int b = 78; b < 86; b++) {
        play(CH_SUB, at(b), SUB, chord(b).bass - 12, 34);
        const Chord &c = chord(b);
        for (int k = 0; k < 3; k++)
            note(CH_KEYS, at(b, k * 6 > 12 ? 12 : k * 6), EPIANO, c.pad[k] + 12, 36, 4);
        note(CH_KEYS, at(b, 14), EPIANO, c.pad[1] + 12, 26, 2);
    }
    phrase(CH_BELL, at(82), sparse(theme_b), GLOCK, 30);
    pads_fade(at(85), at(86), 32, CH_AIR1);
    hit(CH_CYMBAL, at(85), REVERSE_CYMBAL, 30);
}

// Rain (bars 86-101): rain, soft arpeggios, slow chords.
void rain_section()
{
    pads_stop(86, CH_AIR1);
    play(CH_RAIN, at(86), RAIN, 60, 44);
    hit(CH_CYMBAL, at(86), CRASH, 26);
    pads(86, 16, PAD_WARM, 28);
    for (int b = 86; b < 102; b++) {
        sub_bar(b, 32);
        arp(CH_ARP, b, GLOCK, 24, 2);
        arp(CH_ARP2, b, ARP_FM, 16);
        if (b >= 94) {
            hit(CH_KICK, at(b, 0), KICK, 40);
            hit(CH_KICK, at(b, 8), KICK, 36);
            hats_offbeat(b, 20);
            hit(CH_PERC, at(b, 12), RIM, 24);
        }
    }
    phrase(CH_KEYS, at(94), sparse(theme_a), EPIANO, 40, 0, 0, 2);
    phrase(CH_BELL, at(94), sparse(theme_a), BELL, 26, 12, 0, 2);
    snare_roll(100, 2, 14, 44);
    hit(CH_FX, at(100), RISER, 40);
    fade(CH_RAIN, at(100), at(102), 44);
    cut(CH_RAIN, at(102));
}

// The credits and the outro (bars 102-125).
void credits_and_outro()
{
    // Credits (bars 102-121): the theme again, five times four bars.
    hit(CH_FX, at(102), IMPACT, 50);
    pads(102, 20, PAD_WARM, 28);
    pads(110, 12, PAD_CHOIR, 22, CH_AIR1);
    pump_pads(102, 122, 36, 28);
    for (int b = 102; b < 122; b++) {
        kick_four(b, 60);
        clap_two_four(b, 56);
        hats_sixteenths(b, 44);
        if (b >= 110)
            open_hats(b, 32);
        bass_offbeat(b, 54);
        sub_offbeat(b, 30);
        arp(CH_ARP, b, ARP_SQUARE, 20);
        if ((b - 102) % 4 == 0)
            hit(CH_CYMBAL, at(b), CRASH, 40);
    }
    for (int i = 0; i < 5; i++) {
        int b = 102 + 4 * i;
        const Phrase &p = i % 2 ? theme_b : theme_a;
        phrase(CH_LEAD, at(b), p, i == 0 ? PLUCK : LEAD_SAW, i == 0 ? 56 : 54);
        echo(CH_ECHO, at(b), p, LEAD_SAW, 18);
        if (i >= 2)
            phrase(CH_BELL, at(b), p, BELL, 24, 12);
        if (i >= 3)
            phrase(CH_LEAD2, at(b), p, LEAD_SQUARE, 26, 0, 2);
    }
    tom_fill(113);
    tom_fill(121);
    hit(CH_CYMBAL, at(121), REVERSE_CYMBAL, 36);

    // Outro (bars 122-125): the theme resolves on A and dies away.
    hit(CH_CYMBAL, at(122), CRASH, 48);
    hit(CH_KICK, at(122), KICK, 60);
    hit(CH_FX, at(122), IMPACT, 44);
    pads_stop(122, CH_AIR1);
    pads(122, 4, PAD_STRINGS, 32);
    phrase(CH_LEAD, at(122), theme_end, LEAD_SAW, 46);
    phrase(CH_BELL, at(122), theme_end, BELL, 30, 12);
    echo(CH_ECHO, at(122), theme_end, LEAD_SAW, 18);
    for (int b = 122; b < 126; b++)
        sub_bar(b, 36);
    play(CH_ARP, at(124), GLOCK, 81, 30);
    play(CH_ARP2, at(124, 4), GLOCK, 88, 22);
    fade(CH_LEAD, at(124, 8), row_count, 46);
    fade(CH_ECHO, at(124, 8), row_count, 18);
    pads_fade(at(124, 8), row_count, 32);
    fade(CH_SUB, at(125), row_count, 32);
}

// Channel positions again as commands on the first row: libmikmod does
// not take them from the header.
void channel_positions()
{
    for (int ch = 0; ch < CHANNEL_COUNT; ch++) {
        ItCell &c = cell(ch, 0);
        c.command = 'X' - 'A' + 1;
        c.param = channel_pan[ch] >= 64 ? 255 : channel_pan[ch] * 4;
    }
}

// The phase markers: the end of each phase of the show.
void phase_markers()
{
    for (int bar : {2, 6, 10, 18, 34, 42, 62, 78, 86, 102, 106, 110, 114, 118, 122})
        phase_marker(bar);
}

void compose()
{
    set_all_chords();
    wait_and_titles();
    first_drop();
    first_breakdown();
    driving_groove();
    second_drop();
    second_breakdown();
    rain_section();
    credits_and_outro();
    channel_positions();
    phase_markers();
}

// Cuts the grid into patterns of four bars (the last may be shorter).
ItModule build_module()
{
    ItModule m;
    m.name = "vorn";
    m.channels = CHANNEL_COUNT;
    m.channel_pan.assign(channel_pan, channel_pan + CHANNEL_COUNT);
    m.speed = speed;
    m.tempo = tempo;
    m.global_volume = 90;
    m.mix_volume = 64; // the mixing level of players that honour it, near libmikmod's
    for (const Instrument &in : instruments)
        m.samples.push_back(in.sample);
    const int pattern_rows = 64;
    for (int first = 0; first < row_count; first += pattern_rows) {
        int rows = row_count - first < pattern_rows ? row_count - first : pattern_rows;
        ItPattern p = it_pattern(rows);
        for (int r = 0; r < rows; r++)
            for (int ch = 0; ch < CHANNEL_COUNT; ch++)
                it_cell(p, r, ch) = cell(ch, first + r);
        m.orders.push_back(static_cast<int>(m.patterns.size()));
        m.patterns.push_back(p);
    }
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        printf("Usage: mkmusic <output-file>\n");
        return 2;
    }
    instruments = make_instruments();
    compose();
    ItModule m = build_module();
    if (!it_write(m, argv[1]))
        return 1;
    return 0;
}

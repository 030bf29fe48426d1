// Writes a short module that walks the show through all of its phases in
// about sixteen seconds: the 15 phase markers a second apart, an accent
// between each two, and a beep on every phase. Used to check an installed
// program without sitting through the whole music.
#include "tools/lib/itwriter.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mkshortshow <output.it>\n");
        return 2;
    }
    ItModule m;
    m.name = "short show";
    m.channels = 3;
    // Samples 1 to 34 hold data, so that the mixer gives the markers, samples
    // 35 and 36, the handles 34 and 35. Sample 1 is the beep.
    for (int i = 0; i < 34; i++) {
        ItSample s;
        s.name = i == 0 ? "beep" : "filler";
        for (int k = 0; k < (i == 0 ? 4410 : 2); k++)
            s.data.push_back(static_cast<int16_t>(k % 100 < 50 ? 3000 : -3000));
        m.samples.push_back(s);
    }
    it_add_markers(m);

    // Rows of 0.12 s (speed 6, tempo 125); a phase marker every 8 rows from
    // row 8, two patterns of 64 rows.
    m.patterns = {it_pattern(64), it_pattern(64)};
    m.orders = {0, 1};
    auto note = [&m](int at, int channel, int sample) {
        ItCell &c = it_cell(m.patterns[at / 64], at % 64, channel);
        c.note = 60;
        c.sample = sample;
    };
    for (int phase = 0; phase < 15; phase++) {
        int at = 8 * (phase + 1);
        note(at, 0, 35);
        note(at, 1, 1);
        note(at + 4, 2, 36);
    }
    return it_write(m, argv[1]) ? 0 : 1;
}

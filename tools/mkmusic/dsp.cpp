// The generator's room reverb: damped feedback combs into all-pass diffusers.
#include "tools/mkmusic/dsp.h"

namespace dsp {

// Runs the input through eight damped combs side by side, sums them into one buffer and sends that
// through four all-pass stages in turn, each rewriting it in place. The mixing function fades the
// end of the dry sound, takes its reverb and adds that to the lengthened original.
std::vector<double> reverb(const std::vector<double> &in, double size, double damp, double feedback,
                           size_t tail)
{
    static const int comb_lengths[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int pass_lengths[4] = {556, 441, 341, 225};
    size_t n = in.size() + tail;
    std::vector<double> out(n, 0.0);

    for (int c = 0; c < 8; c++) {
        size_t len = static_cast<size_t>(comb_lengths[c] * size) + 1;
        std::vector<double> line(len, 0.0);
        double low = 0.0;
        size_t at = 0;
        for (size_t i = 0; i < n; i++) {
            double x = i < in.size() ? in[i] : 0.0;
            double y = line[at];
            // Low-passing inside the loop makes high frequencies die sooner with every round trip.
            low = y * (1.0 - damp) + low * damp;
            line[at] = x + low * feedback;
            if (++at == len)
                at = 0;
            // An eighth from each comb averages the eight.
            out[i] += y * 0.125;
        }
    }
    for (int p = 0; p < 4; p++) {
        size_t len = static_cast<size_t>(pass_lengths[p] * size) + 1;
        std::vector<double> line(len, 0.0);
        size_t at = 0;
        for (size_t i = 0; i < n; i++) {
            double buffered = line[at];
            double x = out[i];
            line[at] = x + buffered * 0.5;
            out[i] = buffered - x;
            if (++at == len)
                at = 0;
        }
    }
    return out;
}

void add_reverb(std::vector<double> &s, double wet, double size, double damp, double feedback, size_t tail)
{
    // The dry sound ends in a short fade, not on a step.
    size_t fade = s.size() < 1024 ? s.size() / 4 : 256;
    // i = 0 is the last sample and becomes zero. This precedes the reverb call so that the room
    // hears the faded ending too.
    for (size_t i = 0; i < fade; i++)
        s[s.size() - 1 - i] *= static_cast<double>(i) / fade;
    std::vector<double> r = reverb(s, size, damp, feedback, tail);
    s.resize(r.size(), 0.0);
    for (size_t i = 0; i < s.size(); i++)
        s[i] += wet * r[i];
}

} // namespace dsp

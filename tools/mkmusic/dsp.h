// Sound-making helpers for the music generator: a seeded noise source, sine
// and exponential built from plain arithmetic, filters and a small reverb.
// Only +, -, *, /, sqrt, floor and ldexp are used, so the results are the
// same on every IEEE-754 machine.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

namespace dsp {

constexpr double rate = 44100.0;
constexpr double pi = 3.14159265358979323846;

// sin(2 pi t): t in turns.
inline double sin_turns(double t)
{
    t -= std::floor(t);
    if (t > 0.75)
        t -= 1.0;
    else if (t > 0.25)
        t = 0.5 - t;
    double x = t * 2.0 * pi, x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6 +
                            x2 * (1.0 / 120 +
                                  x2 * (-1.0 / 5040 +
                                        x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 +
                                                                   x2 * (1.0 / 6227020800.0 +
                                                                         x2 * (-1.0 / 1307674368000.0))))))));
}

inline double cos_turns(double t)
{
    return sin_turns(t + 0.25);
}

// e to the x.
inline double exp_(double x)
{
    if (x < -700.0)
        return 0.0;
    if (x > 700.0)
        x = 700.0;
    double y = x * 1.4426950408889634;
    double k = std::floor(y);
    double z = (y - k) * 0.6931471805599453;
    double s = 1.0, term = 1.0;
    for (int n = 1; n <= 14; n++) {
        term = term * z / n;
        s += term;
    }
    return std::ldexp(s, static_cast<int>(k));
}

// 2 to the x.
inline double pow2(double x)
{
    return exp_(x * 0.6931471805599453);
}

// Frequency of a MIDI note (69 is A at 440 Hz).
inline double note_hz(double midi)
{
    return 440.0 * pow2((midi - 69.0) / 12.0);
}

// A decay that falls to 1/e after tau seconds.
inline double decay(double t, double tau)
{
    return exp_(-t / tau);
}

// Soft saturation in -1..1.
inline double soft_clip(double x)
{
    if (x > 3.0)
        return 1.0;
    if (x < -3.0)
        return -1.0;
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

// Xorshift noise with a fixed seed per instrument.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Uniform in -1..1.
    double white() { return static_cast<int32_t>(next()) / 2147483648.0; }
    // Uniform in 0..1.
    double unit() { return next() / 4294967296.0; }
};

// Second-order filter with the usual low, high and band-pass designs.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    enum Kind { low, high, band };
    void set(Kind kind, double hz, double q, double sr = rate)
    {
        double w = hz / sr;
        if (w > 0.49)
            w = 0.49;
        double c = cos_turns(w), s = sin_turns(w);
        double alpha = s / (2.0 * q);
        double a0 = 1.0 + alpha;
        switch (kind) {
        case low:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = b0;
            break;
        case high:
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = b0;
            break;
        case band:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        }
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        b0 /= a0;
        b1 /= a0;
        b2 /= a0;
        a1 /= a0;
        a2 /= a0;
    }
    double run(double x)
    {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// One-pole low-pass.
struct OnePole {
    double a = 0, y = 0;
    void set(double hz, double sr = rate) { a = 1.0 - exp_(-2.0 * pi * hz / sr); }
    double run(double x) { return y += a * (x - y); }
};

// A mono room: parallel damped combs into series all-passes. Returns the wet
// signal of in (with a tail of extra samples appended to the length).
std::vector<double> reverb(const std::vector<double> &in, double size, double damp, double feedback,
                           size_t tail);

// Adds wet times the reverb of s to s, lengthening s by tail samples.
void add_reverb(std::vector<double> &s, double wet, double size, double damp, double feedback, size_t tail);

} // namespace dsp

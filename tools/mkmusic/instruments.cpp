// Synthesises the show's instruments: drums from shaped sines and filtered
// noise, tones additively from their harmonics (looped ones hold a whole
// number of cycles of every voice, so the loops are seamless), bells and
// keys by frequency modulation, effects from swept noise. A lead's long notes
// get samples of their own with the vibrato written in.
#include "tools/mkmusic/instruments.h"

#include "tools/mkmusic/dsp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace dsp;

namespace {

using Wave = std::vector<double>;

// Rounds to the nearest sample by adding one half before the cast truncates: 0.35 s at 44100 Hz
// gives 15435. A sound made at another rate has to pass its own sr here, as impact does.
size_t samples_of(double seconds, double sr = rate)
{
    // NOLINTBEGIN(bugprone-incorrect-roundings): never negative; the module's bytes rest on it
    return static_cast<size_t>(seconds * sr + 0.5);
    // NOLINTEND(bugprone-incorrect-roundings)
}

// Smooth rise from 0 to 1 as x goes from 0 to 1.
double ease(double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    // Squaring a quarter turn of sine gives a curve that is flat at both ends, so neither the
    // start nor the end of a fade has a corner. Halfway, x = 0.5, the result is 0.5.
    double s = sin_turns(x * 0.25);
    return s * s;
}

// The factor that brings the wave's peak to peak times full scale.
double scale_to(const Wave &w, double peak)
{
    double top = 0.0;
    for (double v : w)
        top = std::fmax(top, std::fabs(v));
    // A silent wave has no peak to divide by, so it gets factor 0 and stays silent. With peak 0.97
    // and a largest value of 2.0 the factor is about 15892.
    return top > 0.0 ? peak * 32767.0 / top : 0.0;
}

// Scales by scale and rounds to 16 bits.
ItSample quantize(const std::string &name, const Wave &w, uint32_t c5speed, double scale)
{
    ItSample s;
    s.name = name;
    s.c5speed = c5speed;
    s.data.reserve(w.size());
    for (double v : w) {
        // Rounds to the nearest whole number, halves upward. The limits come before the cast
        // because converting an out-of-range double to int16_t is undefined. A scale measured on
        // the same wave stays within them, but lead_with_vibrato passes the scale of a different
        // wave.
        double q = std::floor(v * scale + 0.5);
        if (q > 32767.0)
            q = 32767.0;
        if (q < -32768.0)
            q = -32768.0;
        s.data.push_back(static_cast<int16_t>(q));
    }
    return s;
}

// Scales to the given peak and rounds to 16 bits. A one-shot sound gets a
// short fade at its end so that it never stops on a step.
ItSample to_sample(const std::string &name, Wave w, uint32_t c5speed, bool one_shot = true,
                   double peak = 0.97)
{
    if (one_shot) {
        // The fade takes 200 samples, about 4.5 ms at 44100 Hz, or a quarter of a wave shorter
        // than 400. The last sample is multiplied by 0. Below four samples the length is 0 and the
        // loop, with its division, does not run.
        size_t fade = w.size() < 400 ? w.size() / 4 : 200;
        for (size_t i = 0; i < fade; i++)
            w[w.size() - 1 - i] *= static_cast<double>(i) / fade;
    }
    return quantize(name, w, c5speed, scale_to(w, peak));
}

// Packs a finished wave as an unlooped instrument. The base has to be the note the wave was
// synthesised at, since that is the note at which it plays at its own rate; sounds without a
// definite pitch leave it at 60. The sr must be the one the wave was computed with.
Instrument one_shot(const std::string &name, Wave w, int base = 60, double sr = rate)
{
    return {to_sample(name, std::move(w), static_cast<uint32_t>(sr)), base};
}

// One cycle of a tone from its harmonic amplitudes, in 4096 steps and a
// guard point.
Wave cycle_table(int harmonics, const std::function<double(int)> &amp)
{
    const int size = 4096;
    // The extra element repeats the first, so that table_at can read t[i + 1] at the last step, i
    // = 4095, without wrapping.
    Wave t(size + 1, 0.0);
    for (int h = 1; h <= harmonics; h++) {
        double a = amp(h);
        if (a == 0.0)
            continue;
        // The phase is reduced to one turn in whole numbers, so high harmonics lose no precision,
        // and the 64-bit product leaves ample room. For h = 3 and i = 2000, 6000 % 4096 = 1904, or
        // 0.465 of a turn.
        for (int i = 0; i < size; i++)
            t[i] += a * sin_turns(static_cast<double>(static_cast<int64_t>(h) * i % size) / size);
    }
    t[size] = t[0];
    return t;
}

// Reads a cycle_table at pos turns, interpolating linearly between neighbouring steps. Whole turns
// are dropped first, so 1.25 reads the same place as 0.25, step 1024. The 4096 here has to match
// the size in cycle_table.
double table_at(const Wave &t, double pos)
{
    pos -= std::floor(pos);
    double p = pos * 4096.0;
    int i = static_cast<int>(p);
    double f = p - i;
    return t[i] + (t[i + 1] - t[i]) * f;
}

// One of the detuned copies that make up a looped tone. Counting the detuning in cycles per loop,
// not in cents, is what lets each copy close its loop exactly: with a loop of 44100 samples an
// offset of 1 is 1 Hz, with 22050 it is 2 Hz.
struct Voice {
    int offset; // cycles per loop away from the centre voice
    double amp;
    double phase; // start phase in turns
};

// A sustained tone: an attack, then a loop of loop_len samples in which every
// voice completes a whole number of cycles (k + its offset).
struct LoopedTone {
    // Filled in by looped_recipe and read by tone_at; tables[v] belongs to voices[v], so the two
    // vectors must keep the same length and order.
    std::string name;
    int base = 60;
    int loop_len = 0;
    size_t attack = 0;
    int k = 1; // the centre voice's cycles in a loop
    uint32_t c5speed = 44100;
    std::vector<Voice> voices;
    std::vector<Wave> tables; // one cycle of each voice
};

// spectrum(hz, h) gives the amplitude of harmonic h of a voice at hz.
LoopedTone looped_recipe(const std::string &name, int base, int loop_len, double attack_s,
                         const std::vector<Voice> &voices, double max_hz,
                         const std::function<double(double, int)> &spectrum)
{
    LoopedTone t;
    t.name = name;
    t.base = base;
    t.loop_len = loop_len;
    t.attack = samples_of(attack_s);
    double f = note_hz(base);
    // The loop must hold whole cycles, so the pitch is bent to fit and c5speed bends it back. For
    // note 60 and 44100 samples, 261.63 cycles become 262, and a c5speed of 44037 instead of 44100
    // brings the note back to 261.63 Hz. The loop has to hold at least half a cycle of the base
    // note, or k becomes 0 and is divided by.
    t.k = static_cast<int>(std::floor(f * loop_len / rate + 0.5));
    t.c5speed = static_cast<uint32_t>(std::floor(f * loop_len / t.k + 0.5));
    t.voices = voices;
    for (const Voice &v : voices) {
        // Each voice gets its own table, because the spectrum depends on its exact frequency.
        // Harmonics above max_hz are left out: a 262 Hz voice limited to 6000 Hz keeps 22 of them.
        double fv = (t.k + v.offset) * rate / loop_len;
        int harmonics = static_cast<int>(max_hz / fv);
        t.tables.push_back(cycle_table(harmonics, [&](int h) { return spectrum(fv * h, h); }));
    }
    return t;
}

// The tone at sample position n + frac (0 <= frac < 1), before scaling.
// Positions past the loop's end are those the player's loop comes back to.
double tone_at(const LoopedTone &t, size_t n, double frac)
{
    double s = 0.0;
    for (size_t v = 0; v < t.voices.size(); v++) {
        // The whole-number remainder makes the phase at n + loop_len identical to that at n, with
        // no rounding drift, which is why the loop has no seam. With kv = 3 and loop_len = 2405, n
        // = 2405 gives 7215 % 2405 = 0, the same as n = 0.
        int kv = t.k + t.voices[v].offset;
        double pos =
            (static_cast<double>(static_cast<int64_t>(n) * kv % t.loop_len) + frac * kv) / t.loop_len;
        s += t.voices[v].amp * table_at(t.tables[v], pos + t.voices[v].phase);
    }
    // The rise ends exactly where the loop starts, so the looped part has a constant level and
    // repeats without a swell.
    if (n < t.attack)
        s *= ease((static_cast<double>(n) + frac) / t.attack);
    return s;
}

// The tone's samples up to the loop's end, before scaling.
Wave tone_wave(const LoopedTone &t)
{
    Wave w(t.attack + t.loop_len);
    for (size_t i = 0; i < w.size(); i++)
        w[i] = tone_at(t, i, 0.0);
    return w;
}

// The end fade of to_sample is turned off, since inside a loop it would be heard as a gap on every
// pass. loop_end is one past the last sample, equal to the length of the wave.
Instrument looped_sample(const LoopedTone &t)
{
    Instrument in;
    in.base = t.base;
    in.sample = to_sample(t.name, tone_wave(t), t.c5speed, false);
    in.sample.loop = true;
    in.sample.loop_start = static_cast<uint32_t>(t.attack);
    in.sample.loop_end = static_cast<uint32_t>(t.attack + t.loop_len);
    return in;
}

// For tones that are needed only as a finished sample. The two leads keep their recipes apart,
// because lead_with_vibrato evaluates them again at other positions.
Instrument looped_tone(const std::string &name, int base, int loop_len, double attack_s,
                       const std::vector<Voice> &voices, double max_hz,
                       const std::function<double(double, int)> &spectrum)
{
    return looped_sample(looped_recipe(name, base, loop_len, attack_s, voices, max_hz, spectrum));
}

// A tone whose harmonic amplitudes change with time: amp(t, hz, h).
Wave additive(double f, double seconds, double max_hz, const std::function<double(double, double, int)> &amp,
              double sr = rate)
{
    // A fundamental above max_hz leaves no harmonics and so a silent wave. At 110 Hz with a limit
    // of 7000 Hz there are 63.
    int harmonics = static_cast<int>(max_hz / f);
    size_t n = samples_of(seconds, sr);
    Wave w(n, 0.0);
    std::vector<double> a(harmonics + 1, 0.0);
    for (size_t i = 0; i < n; i++) {
        // The amplitudes are refreshed every 16 samples, about 0.36 ms at 44100 Hz, since calling
        // amp for every harmonic of every sample would be slow. Sample 0 is a refresh, so the
        // array is filled before it is first used.
        if (i % 16 == 0)
            for (int h = 1; h <= harmonics; h++)
                a[h] = amp(i / sr, f * h, h);
        // The phase comes from the sample number, not from a running sum, which is right only
        // because f is constant. All harmonics start at phase 0 together.
        double ph = i * f / sr, s = 0.0;
        for (int h = 1; h <= harmonics; h++)
            if (a[h] != 0.0)
                s += a[h] * sin_turns(h * ph);
        w[i] = s;
    }
    return w;
}

// Response of a resonant two-pole low-pass at hz for a cutoff fc.
double lowpass_gain(double hz, double fc, double q)
{
    // Gives only the filter's magnitude, to be multiplied into a harmonic's amplitude. At hz = fc
    // the result is exactly q, so a q of 2.6 makes the harmonic at the cutoff 2.6 times as strong.
    double r = hz / fc, r2 = r * r;
    return 1.0 / std::sqrt((1.0 - r2) * (1.0 - r2) + r2 / (q * q));
}

// Gentle low-pass of the given slope order (2 = 12 dB an octave).
double rolloff(double hz, double fc, int order)
{
    // At the cutoff the gain is 0.707 for any order. For order 2, one octave above gives 1 /
    // sqrt(17), about 0.24, and two octaves above about 0.06.
    double r = hz / fc, p = 1.0;
    for (int i = 0; i < order; i++)
        p *= r;
    return 1.0 / std::sqrt(1.0 + p * p);
}

// Lets a sound die away smoothly over its last seconds.
void fade_out(Wave &w, double seconds)
{
    // The length is counted at the default 44100 Hz, so this suits only waves made at that rate. A
    // wave shorter than the fade is faded over its whole length. Where reverb is used too, the
    // fade comes first, so that the reverb's tail rings on past it.
    size_t n = samples_of(seconds);
    if (n > w.size())
        n = w.size();
    for (size_t i = 0; i < n; i++)
        w[w.size() - 1 - i] *= ease(static_cast<double>(i) / n);
}

double saw_harmonic(int h)
{
    return 1.0 / h;
}
double square_harmonic(int h)
{
    return h % 2 ? 1.0 / h : 0.0;
}

// Six detuned square waves: the metallic body of hats and cymbals.
double metal(double t, double scale)
{
    // The frequencies have no common low fundamental, so the sum clangs instead of sounding a
    // note. Dividing by six keeps it in -1..1, and scale moves the whole cluster: 1.7 puts it
    // between 349 and 1360 Hz.
    static const double f[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double s = 0.0;
    for (double hz : f)
        s += sin_turns(hz * scale * t) >= 0.0 ? 1.0 : -1.0;
    return s / 6.0;
}

// ---- drums ----

Instrument kick()
{
    Noise noise(0x4b1c);
    Biquad click;
    click.set(Biquad::band, 3200.0, 0.8);
    size_t n = samples_of(0.7);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        // The pitch drops from 237 Hz at the start to 47 Hz. Because it changes, the phase has to
        // be summed sample by sample; sin_turns(hz * t) would bend the pitch wrongly.
        double hz = 47.0 + 120.0 * decay(t, 0.032) + 70.0 * decay(t, 0.005);
        phase += hz / rate;
        double body = sin_turns(phase) * decay(t, 0.30) * ease(t / 0.001);
        double c = click.run(noise.white()) * decay(t, 0.003);
        // The saturation thickens the body alone. The click is added afterwards, so it keeps its
        // edge while the body is at its loudest.
        w[i] = soft_clip(1.8 * body) + 0.5 * c;
    }
    // After 0.7 s the body is still at about a tenth of its starting level, too loud for the
    // 200-sample fade of to_sample alone.
    fade_out(w, 0.2);
    return one_shot("kick", w);
}

Instrument snare()
{
    Noise noise(0x5a4e);
    Biquad hp, bp;
    hp.set(Biquad::high, 1400.0, 0.7);
    bp.set(Biquad::band, 5200.0, 0.9);
    size_t n = samples_of(0.32);
    Wave w(n);
    double p1 = 0.0, p2 = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        p1 += (180.0 + 40.0 * decay(t, 0.01)) / rate;
        p2 += 330.0 / rate;
        double tone = 0.7 * sin_turns(p1) * decay(t, 0.055) + 0.3 * sin_turns(p2) * decay(t, 0.035);
        // One noise value feeds both filters, so they shape the same noise. Drawing a second value
        // for the other filter would change every later value in the sequence, and with it the
        // sound.
        double x = noise.white();
        double nz = (hp.run(x) + 0.6 * bp.run(x)) * decay(t, 0.10);
        w[i] = (tone + 0.9 * nz) * ease(t / 0.0007);
    }
    add_reverb(w, 0.25, 0.6, 0.35, 0.72, samples_of(0.2));
    return one_shot("snare", w);
}

Instrument clap()
{
    Noise noise(0xc1a9);
    Biquad bp1, bp2;
    bp1.set(Biquad::band, 1150.0, 1.4);
    bp2.set(Biquad::band, 2400.0, 1.6);
    size_t n = samples_of(0.3);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate, env = 0.0;
        // Three quick bursts start at 0, 11 and 22 ms, and the longer tail takes over at 33 ms.
        // Taking the largest envelope, not the sum, keeps the bursts distinct: at 12 ms the first
        // has fallen to 0.07 while the second stands at 0.80, so 0.80 is used.
        for (int b = 0; b < 3; b++) {
            double tb = t - 0.011 * b;
            if (tb >= 0.0 && tb < 0.03)
                env = std::fmax(env, decay(tb, 0.0045));
        }
        if (t >= 0.033)
            env = std::fmax(env, 0.85 * decay(t - 0.033, 0.085));
        double x = noise.white();
        w[i] = (bp1.run(x) + 0.7 * bp2.run(x)) * env;
    }
    add_reverb(w, 0.35, 0.75, 0.3, 0.76, samples_of(0.3));
    return one_shot("clap", w);
}

// The shared body of both hats; they differ in noise seed, length, decay and high-pass frequency.
// The two high-passes in series double the slope of one, and they need separate Biquads because
// each keeps the history of its own input and output.
Wave hat(uint32_t seed, double seconds, double tau, double hp_hz)
{
    Noise noise(seed);
    Biquad hp1, hp2, bp;
    hp1.set(Biquad::high, hp_hz, 0.7);
    hp2.set(Biquad::high, hp_hz, 0.7);
    bp.set(Biquad::band, 10000.0, 0.8);
    size_t n = samples_of(seconds);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        double x = 0.65 * metal(t, 1.7) + 0.45 * noise.white();
        double y = hp2.run(hp1.run(x));
        w[i] = (y + 0.5 * bp.run(y)) * decay(t, tau) * ease(t / 0.0005);
    }
    return w;
}

Instrument hat_closed()
{
    return one_shot("closed hat", hat(0x11a7, 0.12, 0.028, 6500.0));
}
Instrument hat_open()
{
    return one_shot("open hat", hat(0x0be9, 0.5, 0.15, 6000.0));
}

// Two metal clusters and noise, with an envelope that adds a quick 40 ms strike to the slow decay;
// the two shares sum to 1 at the start. The end is left unfaded, since crash fades it and
// reverse_cymbal turns it into the beginning.
Wave cymbal(uint32_t seed, double seconds, double tau)
{
    Noise noise(seed);
    Biquad hp1, hp2, bp;
    hp1.set(Biquad::high, 3800.0, 0.7);
    hp2.set(Biquad::high, 3800.0, 0.7);
    bp.set(Biquad::band, 7500.0, 0.7);
    size_t n = samples_of(seconds);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        double x = 0.5 * metal(t, 2.3) + 0.35 * metal(t, 3.1) + 0.6 * noise.white();
        double y = hp2.run(hp1.run(x));
        double env = 0.25 * decay(t, 0.04) + 0.75 * decay(t, tau);
        w[i] = (y + 0.6 * bp.run(y)) * env * ease(t / 0.002);
    }
    return w;
}

Instrument crash()
{
    Wave w = cymbal(0xc7a5, 1.7, 0.5);
    fade_out(w, 0.3);
    return one_shot("crash", w);
}

Instrument ride()
{
    Noise noise(0x71de);
    Biquad hp;
    hp.set(Biquad::high, 4500.0, 0.7);
    size_t n = samples_of(1.4);
    Wave w(n);
    static const double ping[4] = {527.0, 873.0, 1351.0, 2873.0};
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        double bell = 0.0;
        // Each higher ping is weaker and shorter: levels 1, 1/2, 1/3 and 1/4, decays from 250 ms
        // down to 62.5 ms. The strike is therefore bright and the ring settles on the lowest one.
        for (int p = 0; p < 4; p++)
            bell += sin_turns(ping[p] * t) * decay(t, 0.25 / (1 + p)) / (1 + p);
        double wash = hp.run(0.6 * metal(t, 2.9) + 0.5 * noise.white()) * decay(t, 0.28);
        w[i] = (0.35 * bell + wash) * ease(t / 0.0008);
    }
    return one_shot("ride", w);
}

Instrument tom(const char *name, uint32_t seed, double hz)
{
    Noise noise(seed);
    Biquad lp;
    lp.set(Biquad::low, 2500.0, 0.7);
    size_t n = samples_of(0.9);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        // The pitch starts 55 percent high and sinks to hz, so the 95 Hz tom begins near 147 Hz.
        // Being relative, the drop is the same musical interval for every tom.
        phase += hz * (1.0 + 0.55 * decay(t, 0.05)) / rate;
        double body = sin_turns(phase) * decay(t, 0.2);
        double hit = lp.run(noise.white()) * decay(t, 0.012);
        w[i] = (soft_clip(1.4 * body) + 0.35 * hit) * ease(t / 0.0008);
    }
    add_reverb(w, 0.2, 0.8, 0.4, 0.7, samples_of(0.2));
    return one_shot(name, w);
}

Instrument shaker()
{
    Noise noise(0x5ac3);
    Biquad bp, hp;
    bp.set(Biquad::band, 7000.0, 1.0);
    hp.set(Biquad::high, 4000.0, 0.7);
    size_t n = samples_of(0.12);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        // A straight 15 ms rise meets the decay at exactly 1, so there is no step between them. It
        // starts from 0 and needs no ease.
        double env = t < 0.015 ? t / 0.015 : decay(t - 0.015, 0.03);
        w[i] = hp.run(bp.run(noise.white())) * env;
    }
    return one_shot("shaker", w);
}

Instrument rim()
{
    Noise noise(0x2e11);
    Biquad bp;
    bp.set(Biquad::band, 3000.0, 1.5);
    size_t n = samples_of(0.09);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        w[i] = (sin_turns(1700.0 * t) * decay(t, 0.012) + 0.6 * sin_turns(820.0 * t) * decay(t, 0.008) +
                0.5 * bp.run(noise.white()) * decay(t, 0.004)) *
               ease(t / 0.0003);
    }
    add_reverb(w, 0.2, 0.5, 0.3, 0.7, samples_of(0.15));
    return one_shot("rim", w);
}

// ---- basses ----

Instrument sub()
{
    // At 55 Hz, 2405 samples hold 2.9994 cycles, so k is 3 and c5speed only moves to 44092. With a
    // single voice there is no beating to fit in, and so short a loop is enough.
    return looped_tone("sub bass", 33, 2405, 0.004, {{0, 1.0, 0.0}}, 200.0, [](double, int h) {
        return h == 1 ? 1.0 : h == 2 ? 0.12 : 0.0;
    });
}

Instrument bass()
{
    // A saw through a resonant low-pass whose cutoff falls after the attack.
    const double f = note_hz(45);
    Wave w = additive(f, 0.6, 7000.0, [](double t, double hz, int h) {
        // The cutoff falls from 2780 Hz towards 180 Hz and has reached about 1137 Hz after 85 ms.
        double fc = 180.0 + 2600.0 * decay(t, 0.085);
        return (1.0 / h) * lowpass_gain(hz, fc, 2.6) * decay(t, 0.4);
    });
    // The saturation follows the envelope, so the loud attack is driven hard and the quiet tail
    // hardly at all. The base passed below must match f; the default of 60 would put the bass 15
    // semitones off.
    for (size_t i = 0; i < w.size(); i++)
        w[i] = soft_clip(1.5 * w[i] * ease(i / rate / 0.002));
    fade_out(w, 0.15);
    return one_shot("saw bass", w, 45);
}

// There is no voice at offset 0: k is 55, so the voices make 54 and 56 cycles and their beat fits
// the loop exactly twice.
Instrument reese()
{
    // Two saws 2 Hz apart around the note: a slow, wide beat.
    return looped_tone("reese bass", 33, 44100, 0.01, {{-1, 1.0, 0.0}, {1, 0.9, 0.37}}, 2500.0,
                       [](double hz, int h) { return saw_harmonic(h) * rolloff(hz, 700.0, 2); });
}

// ---- pads ----

Instrument pad_warm()
{
    return looped_tone("warm pad", 60, 44100, 0.35,
                       {{-2, 0.6, 0.11}, {-1, 0.8, 0.53}, {0, 1.0, 0.0}, {1, 0.8, 0.71}, {2, 0.6, 0.29}},
                       6000.0, [](double hz, int h) { return saw_harmonic(h) * rolloff(hz, 1300.0, 2); });
}

// The scattered start phases matter: with equal ones all seven saws would line up once in every
// pass of the loop and make a regular peak.
Instrument pad_strings()
{
    return looped_tone("string pad", 60, 44100, 0.15,
                       {{-3, 0.5, 0.83},
                        {-2, 0.7, 0.17},
                        {-1, 0.85, 0.61},
                        {0, 1.0, 0.0},
                        {1, 0.85, 0.44},
                        {2, 0.7, 0.92},
                        {3, 0.5, 0.26}},
                       9000.0, [](double hz, int h) { return saw_harmonic(h) * rolloff(hz, 3200.0, 2); });
}

Instrument pad_choir()
{
    // A saw shaped by the three formants of an open "ah".
    return looped_tone(
        "choir pad", 60, 44100, 0.4, {{-1, 0.8, 0.3}, {0, 1.0, 0.0}, {1, 0.8, 0.65}}, 5000.0,
        [](double hz, int h) {
            // Each row is a centre in Hz, a gain and a half-width: at 700 Hz the first row adds
            // 1.0, at 830 Hz 0.5. The small constant g starts from keeps the harmonics between the
            // formants from vanishing. The formants are fixed in the sample, so they move with the
            // pitch when other notes are played.
            static const double formant[3][3] = {{700, 1.0, 130}, {1220, 0.5, 140}, {2600, 0.22, 200}};
            double g = 0.04;
            for (const auto &fm : formant) {
                double d = (hz - fm[0]) / fm[2];
                g += fm[1] / (1.0 + d * d);
            }
            return g / std::sqrt(static_cast<double>(h));
        });
}

// ---- leads ----

LoopedTone saw_lead_recipe()
{
    // At note 72 this loop holds k = 262 cycles, so the voice at -131 makes 131, exactly an octave
    // below. That offset depends on the base and the loop length and has to change with them.
    return looped_recipe("saw lead", 72, 22050, 0.004,
                         {{-1, 0.7, 0.4}, {0, 1.0, 0.0}, {1, 0.7, 0.8}, {-131, 0.5, 0.2}}, 9000.0,
                         [](double hz, int h) { return saw_harmonic(h) * rolloff(hz, 4500.0, 2); });
}

LoopedTone square_lead_recipe()
{
    return looped_recipe("square lead", 72, 22050, 0.004, {{-1, 0.8, 0.25}, {0, 1.0, 0.0}, {1, 0.8, 0.6}},
                         8000.0,
                         [](double hz, int h) { return square_harmonic(h) * rolloff(hz, 3500.0, 2); });
}

Instrument lead_saw()
{
    return looped_sample(saw_lead_recipe());
}

Instrument lead_square()
{
    return looped_sample(square_lead_recipe());
}

// ---- plucked, struck and keyed tones ----

Instrument pluck()
{
    const double f = note_hz(72);
    auto amp = [](double t, double hz, int h) {
        double fc = 500.0 + 5000.0 * decay(t, 0.05);
        return (1.0 / h) * lowpass_gain(hz, fc, 1.2) * decay(t, 0.22);
    };
    // The two copies lie about 4 cents above and below the note and beat at roughly 2.4 Hz. Their
    // length depends only on the seconds, so one index serves both.
    Wave a = additive(f * 1.0023, 0.7, 9000.0, amp);
    Wave b = additive(f / 1.0023, 0.7, 9000.0, amp);
    for (size_t i = 0; i < a.size(); i++)
        a[i] = (a[i] + b[i]) * ease(i / rate / 0.001);
    add_reverb(a, 0.3, 1.0, 0.3, 0.8, samples_of(0.5));
    return one_shot("pluck", a, 72);
}

// Two-operator frequency modulation: a carrier at hz, a modulator at
// ratio times hz with the given index envelope.
Wave fm(double hz, double ratio, double seconds, const std::function<double(double)> &index,
        const std::function<double(double)> &env, double sr = rate)
{
    size_t n = samples_of(seconds, sr);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / sr;
        // The index is in radians, as is usual for frequency modulation, and the next line turns
        // it into turns for sin_turns: an index of 2.5 swings the phase by about 0.4 of a turn.
        double m = sin_turns(hz * ratio * t) * index(t);
        w[i] = sin_turns(hz * t + m / (2.0 * pi)) * env(t);
    }
    return w;
}

Instrument bell()
{
    // Mostly harmonic partials, so that melodies stay in tune over minor and
    // major chords alike, a faint glassy one, and a short bright strike.
    const double f = note_hz(84);
    // Each row is a frequency ratio, a level and a decay time in seconds. Higher harmonics die
    // sooner, so the tone grows purer as it rings.
    static const double partial[5][3] = {
        {1.0, 1.0, 0.9}, {2.0, 0.45, 0.5}, {3.0, 0.18, 0.3}, {4.0, 0.12, 0.2}, {2.76, 0.08, 0.3}};
    Wave strike = fm(
        f, 3.5, 1.9, [](double t) { return 2.5 * decay(t, 0.05); },
        [](double t) { return 0.35 * decay(t, 0.04); });
    // The strike sets the length of the whole bell, though it dies within a fraction of a second
    // itself; shortening it would cut off the partials.
    size_t n = strike.size();
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate, s = strike[i];
        for (const auto &p : partial)
            s += p[1] * sin_turns(f * p[0] * t) * decay(t, p[2]);
        w[i] = s * ease(t / 0.001);
    }
    fade_out(w, 0.5);
    add_reverb(w, 0.25, 1.0, 0.4, 0.78, samples_of(0.4));
    return one_shot("bell", w, 84);
}

Instrument arp_square()
{
    const double f = note_hz(72);
    Wave w = additive(f, 0.3, 9000.0, [](double t, double hz, int h) {
        double fc = 900.0 + 4200.0 * decay(t, 0.035);
        return square_harmonic(h) * lowpass_gain(hz, fc, 1.5) * decay(t, 0.09);
    });
    for (size_t i = 0; i < w.size(); i++)
        w[i] *= ease(i / rate / 0.001);
    return one_shot("square arp", w, 72);
}

Instrument arp_fm()
{
    // The index falls from 3.0 to 0.4, so the note starts bright and soon mellows, while the
    // whole-number ratio keeps its overtones harmonic.
    Wave w = fm(
        note_hz(72), 2.0, 0.4, [](double t) { return 0.4 + 2.6 * decay(t, 0.07); },
        [](double t) { return decay(t, 0.13) * ease(t / 0.001); });
    add_reverb(w, 0.25, 0.9, 0.35, 0.75, samples_of(0.3));
    return one_shot("fm arp", w, 72);
}

Instrument epiano()
{
    const double f = note_hz(60);
    Wave w = fm(
        f, 1.0, 2.0, [](double t) { return 0.3 + 1.4 * decay(t, 0.35); },
        [](double t) { return decay(t, 0.8) * ease(t / 0.002); });
    // With index 0 the modulator does nothing and this is a plain sine at seven times the note,
    // about 1831 Hz, heard briefly as the strike. It must last as long as w, because the loop
    // below reads both with one index.
    Wave tine = fm(
        f * 7.0, 1.0, 2.0, [](double) { return 0.0; }, [](double t) { return 0.12 * decay(t, 0.04); });
    for (size_t i = 0; i < w.size(); i++)
        w[i] += tine[i];
    fade_out(w, 0.4);
    add_reverb(w, 0.2, 1.0, 0.4, 0.75, samples_of(0.3));
    return one_shot("electric piano", w, 60);
}

Instrument stab()
{
    // Root, fifth and octave: fits every chord of the track.
    const double f = note_hz(60);
    auto amp = [](double t, double hz, int h) {
        double fc = 700.0 + 3500.0 * decay(t, 0.08);
        return (1.0 / h) * lowpass_gain(hz, fc, 1.4) * decay(t, 0.16);
    };
    Wave root = additive(f, 0.5, 8000.0, amp);
    // 1.4983 is seven equal-tempered semitones. With no third in it, the stab is neither major nor
    // minor.
    Wave fifth = additive(f * 1.4983, 0.5, 8000.0, amp);
    Wave octave = additive(f * 2.0, 0.5, 8000.0, amp);
    for (size_t i = 0; i < root.size(); i++)
        root[i] = (root[i] + 0.8 * fifth[i] + 0.6 * octave[i]) * ease(i / rate / 0.002);
    add_reverb(root, 0.35, 1.0, 0.3, 0.8, samples_of(0.5));
    return one_shot("chord stab", root, 60);
}

Instrument glock()
{
    const double f = note_hz(84);
    // Unlike the bell's, these ratios are not whole numbers: they are close to those of a freely
    // vibrating bar, which gives the hard metallic ring.
    static const double partial[4][3] = {
        {1.0, 1.0, 1.1}, {2.76, 0.35, 0.35}, {5.40, 0.15, 0.15}, {8.93, 0.06, 0.08}};
    size_t n = samples_of(1.6);
    Wave w(n);
    for (size_t i = 0; i < n; i++) {
        double t = i / rate, s = 0.0;
        for (const auto &p : partial)
            s += p[1] * sin_turns(f * p[0] * t) * decay(t, p[2]);
        w[i] = s * ease(t / 0.0008);
    }
    fade_out(w, 0.5);
    add_reverb(w, 0.3, 1.0, 0.4, 0.8, samples_of(0.4));
    return one_shot("glockenspiel", w, 84);
}

// ---- effects ----

Instrument riser()
{
    // Two bars of noise through a band-pass sweeping up, over a rising tone.
    const double sr = rate;
    Noise noise(0x715e);
    Biquad bp;
    size_t n = samples_of(3.84, sr);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double x = static_cast<double>(i) / n;
        // Setting the filter anew changes only its coefficients; its history stays, so the sweep
        // from 300 to about 7275 Hz runs on without clicks. Doing it every 32 samples saves work,
        // and sample 0 sets it before its first use, when it would still pass the noise
        // unfiltered.
        if (i % 32 == 0)
            bp.set(Biquad::band, 300.0 * pow2(x * 4.6), 2.5, sr);
        phase += 150.0 * pow2(x * 3.0) / sr;
        // The level climbs to full right at the end, so the sound stops at its loudest, with only
        // the short fade of to_sample after it.
        double env = x * x;
        w[i] = (bp.run(noise.white()) * 1.6 + 0.25 * sin_turns(phase)) * env;
    }
    return one_shot("riser", w, 60, sr);
}

Instrument downlifter()
{
    const double sr = rate;
    Noise noise(0xd0e1);
    Biquad bp;
    size_t n = samples_of(2.2, sr);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double x = static_cast<double>(i) / n;
        if (i % 32 == 0)
            bp.set(Biquad::band, 6000.0 * pow2(-x * 5.0), 2.0, sr);
        phase += 900.0 * pow2(-x * 4.0) / sr;
        // Here x is the fraction of the sound already played, not seconds: the decay constant of
        // 0.35 means 0.77 s of the 2.2 s.
        double env = decay(x, 0.35) * ease(x / 0.01);
        w[i] = (bp.run(noise.white()) * 1.4 + 0.35 * sin_turns(phase)) * env;
    }
    return one_shot("downlifter", w, 60, sr);
}

Instrument impact()
{
    // Half the usual rate halves the data, which a sound this dull can afford. Every step that
    // turns time into samples has to be given sr, the filter, the lengths, the phase and one_shot
    // alike; one left at 44100 would shift the pitch or the timing.
    const double sr = 22050.0;
    Noise noise(0x1e9a);
    Biquad lp;
    lp.set(Biquad::low, 1800.0, 0.7, sr);
    size_t n = samples_of(1.8, sr);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = i / sr;
        phase += (38.0 + 90.0 * decay(t, 0.08)) / sr;
        double boom = soft_clip(1.5 * sin_turns(phase)) * decay(t, 0.55);
        double hit = lp.run(noise.white()) * decay(t, 0.09);
        w[i] = (boom + 0.6 * hit) * ease(t / 0.001);
    }
    add_reverb(w, 0.45, 1.4, 0.5, 0.84, samples_of(0.8, sr));
    return one_shot("impact", w, 60, sr);
}

Instrument reverse_cymbal()
{
    // A crash played backwards, one bar long: it peaks on the next downbeat.
    Wave c = cymbal(0x7e5c, 1.92, 0.55);
    Wave w(c.rbegin(), c.rend());
    // The end fade is off so that the peak stays sharp. The wave still ends on 0, because the
    // cymbal's 2 ms rise is now its last 2 ms.
    return {to_sample("reverse cymbal", w, 44100, false), 60};
}

Instrument rain()
{
    // Hiss and scattered drops, two seconds that loop with a cross-fade.
    const double sr = rate;
    Noise noise(0x7a1f);
    Biquad lp, hp;
    lp.set(Biquad::low, 5500.0, 0.6, sr);
    hp.set(Biquad::high, 500.0, 0.6, sr);
    // The noise is made longer than the loop by overlap: 70560 samples plus 6615. The surplus is
    // blended into the start below.
    size_t len = samples_of(1.6, sr), overlap = samples_of(0.15, sr);
    Wave s(len + overlap, 0.0);
    for (size_t i = 0; i < s.size(); i++)
        s[i] = 0.35 * hp.run(lp.run(noise.white()));
    for (int d = 0; d < 72; d++) {
        // A drop starts at least 800 samples before the end, so it always fits. The four random
        // values are drawn in separate statements, which fixes their order; swapping them would
        // give a different rain.
        size_t at = static_cast<size_t>(noise.unit() * (s.size() - 800));
        double hz = 1400.0 + 3200.0 * noise.unit();
        double level = 0.15 + 0.5 * noise.unit();
        double tau = 0.006 + 0.012 * noise.unit();
        double phase = 0.0;
        for (size_t j = 0; j < 800 && at + j < s.size(); j++) {
            double t = j / sr;
            phase += hz * (1.0 + 0.4 * decay(t, 0.01)) / sr;
            s[at + j] += level * sin_turns(phase) * decay(t, tau);
        }
    }
    Wave w(len);
    for (size_t i = 0; i < len; i++) {
        // At i = 0 the output is s[len], the sample that followed s[len - 1], so the jump from the
        // loop's end to its start continues the same noise. The square-root weights keep the power
        // of unrelated noise even: halfway each is 0.707, and their squares sum to 1.
        if (i < overlap) {
            double x = static_cast<double>(i) / overlap;
            w[i] = s[i] * std::sqrt(x) + s[len + i] * std::sqrt(1.0 - x);
        } else {
            w[i] = s[i];
        }
    }
    // No end fade here, since it would open a gap at every pass of the loop.
    Instrument in{to_sample("rain", w, static_cast<uint32_t>(sr), false), 60};
    in.sample.loop = true;
    in.sample.loop_start = 0;
    in.sample.loop_end = static_cast<uint32_t>(len);
    return in;
}

Instrument swell()
{
    // An A minor chord of detuned saws growing out of silence over two bars
    // while its low-pass opens.
    const double sr = rate;
    static const int chord[5] = {45, 57, 60, 64, 69};
    size_t n = samples_of(3.84, sr);
    Wave w(n, 0.0);
    for (int note : chord) {
        for (int d = -1; d <= 1; d++) {
            // The three copies of each note lie 8 cents apart, making fifteen saws in all.
            double hz = note_hz(note + 0.08 * d);
            Wave v = additive(
                hz, 3.84, 5000.0,
                [&](double t, double h_hz, int h) {
                    double x = t / 3.84;
                    // The cutoff opens from 250 Hz to about 3030 Hz over the length of the sound.
                    double fc = 250.0 * pow2(x * 3.6);
                    return (1.0 / h) * rolloff(h_hz, fc, 2);
                },
                sr);
            for (size_t i = 0; i < n; i++)
                w[i] += v[i] * (note == 45 ? 1.2 : 0.6);
        }
    }
    for (size_t i = 0; i < n; i++) {
        double x = static_cast<double>(i) / n;
        // The level stays low for long and rises late: 0.16 at the halfway point, 1 at the end.
        w[i] *= x * x * (0.3 + 0.7 * x);
    }
    return one_shot("swell", w, 60, sr);
}

Instrument zap()
{
    size_t n = samples_of(0.25);
    Wave w(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; i++) {
        double t = i / rate;
        phase += (110.0 + 2600.0 * decay(t, 0.03)) / rate;
        // The modulator is taken from the carrier's own running phase, not from t, so it stays at
        // twice the carrier's frequency all through the glide from 2710 Hz towards 110 Hz.
        double m = sin_turns(phase * 2.0) * 1.5 * decay(t, 0.05);
        w[i] = sin_turns(phase + m / (2.0 * pi)) * decay(t, 0.07) * ease(t / 0.0005);
    }
    add_reverb(w, 0.3, 0.8, 0.3, 0.75, samples_of(0.2));
    return one_shot("zap", w);
}

// An instrument of sixteen zero samples at default volume 0, so its notes make no sound. It
// bypasses to_sample, as there is nothing to scale or fade.
Instrument marker(const char *name)
{
    Instrument in;
    in.base = 60;
    in.sample.name = name;
    in.sample.data.assign(16, 0);
    in.sample.default_volume = 0;
    return in;
}

} // namespace

// Each builder seeds its own noise and shares no state with the others, so changing or adding one
// leaves the samples of the rest as they were.
std::vector<Instrument> make_instruments()
{
    std::vector<Instrument> all = {
        kick(),
        snare(),
        clap(),
        hat_closed(),
        hat_open(),
        crash(),
        ride(),
        tom("low tom", 0x70a1, 95.0),
        tom("mid tom", 0x70a2, 135.0),
        tom("high tom", 0x70a3, 190.0),
        shaker(),
        rim(),
        sub(),
        bass(),
        reese(),
        pad_warm(),
        pad_strings(),
        pad_choir(),
        lead_saw(),
        lead_square(),
        pluck(),
        bell(),
        arp_square(),
        arp_fm(),
        riser(),
        downlifter(),
        impact(),
        reverse_cymbal(),
        rain(),
        epiano(),
        stab(),
        glock(),
        swell(),
        zap(),
        marker("phase marker"),
        marker("accent marker"),
    };
    return all;
}

Instrument lead_with_vibrato(int lead, int midi, const Vibrato &vibrato)
{
    // Any lead other than LEAD_SQUARE is rendered as the saw.
    LoopedTone t = lead == LEAD_SQUARE ? square_lead_recipe() : saw_lead_recipe();
    // The plain lead's own scale, so that both are equally loud.
    double scale = scale_to(tone_wave(t), 0.97);
    // Sample frames the player takes for each output sample at this note, and
    // a tick and the vibrato's onset in sample frames.
    double speed = t.c5speed / rate * pow2((midi - t.base) / 12.0);
    // Times are converted to frames of the sample because the player runs through it faster or
    // slower depending on the note: an octave above the base it uses about twice as many frames
    // per tick. The result therefore has its timing right only at the note midi.
    double tick = vibrato.tick_samples * speed;
    double onset = vibrato.onset_rows * vibrato.ticks_per_row * tick;
    std::vector<double> factor;
    // 768 steps make an octave and 64 a semitone, so a step of 16 raises the pitch by a quarter of
    // a semitone. The cycle must not be empty if the note outlasts the onset, as its size is used
    // as a divisor below.
    for (int step : vibrato.cycle)
        factor.push_back(pow2(step / 768.0));
    size_t cycle = factor.size();

    // Frame j of the new sample is the plain tone at position along(j): the
    // same up to the onset, then running faster or slower tick by tick.
    size_t frames = static_cast<size_t>(std::floor((vibrato.rows * vibrato.ticks_per_row + 1) * tick)) + 1;
    // The sample has no loop, so it holds the whole note and one tick more.
    Wave w(frames);
    size_t k = 0;            // the tick since the onset
    double tick_start = 0.0; // the plain tone's position at tick k, from the onset
    for (size_t j = 0; j < frames; j++) {
        double along = static_cast<double>(j);
        if (along > onset) {
            // Finished ticks add their stretched length to tick_start, and the current one adds
            // its part so far, so the position never jumps where the speed changes. With onset 0,
            // ticks of 100 frames and factors 1.01 and 0.99, frame 150 reads 101 + 50 * 0.99 =
            // 150.5.
            while (along - onset >= static_cast<double>(k + 1) * tick) {
                tick_start += tick * factor[k % cycle];
                k++;
            }
            along = onset + tick_start + (along - onset - static_cast<double>(k) * tick) * factor[k % cycle];
        }
        double n = std::floor(along);
        // Positions beyond the loop's end need no care, since tone_at wraps them as the player's
        // loop would.
        w[j] = tone_at(t, static_cast<size_t>(n), along - n);
    }
    Instrument in;
    in.base = t.base;
    // quantize is called directly, because to_sample would measure this wave's own peak and fade
    // its end. The base and c5speed stay those of the plain lead, so the player runs at the speed
    // assumed above.
    in.sample = quantize(t.name + " vibrato " + std::to_string(midi), w, t.c5speed, scale);
    return in;
}

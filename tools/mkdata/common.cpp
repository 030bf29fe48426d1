// The data generator's shared pieces: exact-rounding maths, random numbers,
// noise, shapes, distance fields, colour reduction and file output.
#include "tools/mkdata/gen.h"

#include "image/imgfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// ---- maths -------------------------------------------------------------

double dsin(double x)
{
    // Reduce to [-pi, pi], then to [-pi/2, pi/2], then a Taylor series.
    double k = std::floor(x / (2 * PI) + 0.5);
    // k is the nearest whole number of turns. The folds below use sin(pi - r) = sin(r): x = 3
    // gives k = 0 and r = 3, which folds to about 0.1416. The small range is what lets a short
    // series suffice.
    double r = x - k * (2 * PI);
    if (r > PI / 2)
        r = PI - r;
    else if (r < -PI / 2)
        r = -PI - r;
    double r2 = r * r, term = r, sum = 0;
    // Twelve terms, up to r^23 / 23!. Each term is made from the one before, so no power or
    // factorial is computed on its own.
    for (int n = 1; n < 24; n += 2) {
        sum += term;
        term = -term * r2 / double((n + 1) * (n + 2));
    }
    return sum;
}

double dcos(double x)
{
    return dsin(x + PI / 2);
}

static double datan(double x)
{
    double sign = 1;
    if (x < 0) {
        x = -x;
        sign = -1;
    }
    // Above 1 the identity atan(x) = pi/2 - atan(1/x) applies, which keeps the argument of the
    // series at 1 or less.
    bool inverted = x > 1;
    if (inverted)
        x = 1 / x;
    // atan(x) = 2 atan(x / (1 + sqrt(1 + x^2))), twice, then the series.
    double y = x / (1 + std::sqrt(1 + x * x));
    // After the second halving y is at most tan(pi/16), about 0.199, so 14 terms converge well.
    // The factor 4 below undoes both halvings.
    y = y / (1 + std::sqrt(1 + y * y));
    double y2 = y * y, term = y, sum = 0;
    for (int n = 0; n < 14; n++) {
        sum += (n & 1 ? -term : term) / double(2 * n + 1);
        term *= y2;
    }
    double r = 4 * sum;
    if (inverted)
        r = PI / 2 - r;
    return sign * r;
}

double datan2(double y, double x)
{
    if (x > 0)
        return datan(y / x);
    // The quotient alone cannot tell opposite quadrants apart, so half a turn is added or taken
    // off by the sign of y: y = 1, x = -1 gives -pi/4 + pi = 3pi/4. The origin yields 0.
    if (x < 0)
        return y >= 0 ? datan(y / x) + PI : datan(y / x) - PI;
    return y > 0 ? PI / 2 : (y < 0 ? -PI / 2 : 0);
}

double clamp01(double x)
{
    return x < 0 ? 0 : (x > 1 ? 1 : x);
}

double smoothstep(double e0, double e1, double x)
{
    // e0 and e1 must differ. The cubic has zero slope at both ends, so the result joins the flat
    // parts without a corner.
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

double lerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// NOLINTBEGIN(bugprone-incorrect-roundings): data/'s bytes were made with this rounding
int iround(double x)
{
    // Halves go away from zero, 2.5 to 3 and -2.5 to -3, because the cast truncates towards zero
    // on either side.
    return x < 0 ? -int(-x + 0.5) : int(x + 0.5);
}
// NOLINTEND(bugprone-incorrect-roundings)

// ---- random numbers and noise -------------------------------------------

uint32_t Rng::next()
{
    // This is the SplitMix64 generator: the state only steps by an odd constant, and the
    // scrambling works on a copy. The upper half of the scrambled value is returned. A seed
    // therefore fixes the whole sequence, and adding or removing a draw changes what later callers
    // get.
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

double Rng::unit()
{
    // The largest draw is 2^32 - 1, so the result stays below 1.
    return next() / 4294967296.0;
}
int Rng::below(int n)
{
    // Scales the 32-bit draw to 0..n-1 by taking the high half of the product: with n = 4, a draw
    // of 0xC0000000 gives 3. n must be positive.
    return int((uint64_t(next()) * uint64_t(n)) >> 32);
}
double Rng::range(double a, double b)
{
    return a + (b - a) * unit();
}

static uint32_t mix32(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

static double lattice(int x, int y, uint32_t seed)
{
    // y is hashed before x is added and the sum is hashed again, so swapping x and y does not give
    // the same input. The top 24 bits become a value from 0 to 1, both included.
    uint32_t h = mix32(seed ^ mix32(uint32_t(x) + mix32(uint32_t(y) + 0x68E31DA4u)));
    return (h >> 8) / 16777215.0;
}

double vnoise(double x, double y, uint32_t seed, int period)
{
    // floor, unlike a cast, also rounds negatives down: -0.25 lies in cell -1 at fraction 0.75, so
    // the pattern runs on across zero.
    double fx = std::floor(x), fy = std::floor(y);
    int ix = int(fx), iy = int(fy);
    double tx = x - fx, ty = y - fy;
    // This quintic fade has zero first and second derivatives at 0 and 1, which hides the cell
    // borders in the blend.
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    int x0 = ix, x1 = ix + 1, y0 = iy, y1 = iy + 1;
    // The second modulo brings negatives into range: -1 with period 4 becomes 3. The far corner
    // wraps too, so cell 3 blends towards column 0 and the noise tiles. A period of 0 leaves the
    // corners unwrapped.
    if (period > 0) {
        x0 = ((x0 % period) + period) % period;
        x1 = ((x1 % period) + period) % period;
        y0 = ((y0 % period) + period) % period;
        y1 = ((y1 % period) + period) % period;
    }
    double a = lattice(x0, y0, seed), b = lattice(x1, y0, seed);
    double c = lattice(x0, y1, seed), d = lattice(x1, y1, seed);
    return lerp(lerp(a, b, tx), lerp(c, d, tx), ty);
}

double fbm(double x, double y, int octaves, uint32_t seed, int period)
{
    double sum = 0, weight = 1, total = 0;
    for (int o = 0; o < octaves; o++) {
        // Each octave gets its own seed, so the layers are not scaled copies of one another.
        sum += weight * vnoise(x, y, seed + 977u * uint32_t(o), period);
        total += weight;
        weight *= 0.5;
        x *= 2;
        y *= 2;
        // The period doubles along with the coordinates, so every octave repeats over the same
        // distance and the sum still tiles.
        if (period > 0)
            period *= 2;
    }
    // Dividing by the summed weights, 1.75 for three octaves, brings the result back to 0..1. It
    // needs at least one octave.
    return sum / total;
}

// ---- colours and shapes --------------------------------------------------

Rgb mix(const Rgb &a, const Rgb &b, double t)
{
    return {lerp(a.r, b.r, t), lerp(a.g, b.g, t), lerp(a.b, b.b, t)};
}

void blend(RgbImage &img, int x, int y, const Rgb &c, double a)
{
    // Points off the image are dropped here, so shapes and masks may hang over the edges.
    if (x < 0 || y < 0 || x >= img.w || y >= img.h || a <= 0)
        return;
    Rgb &p = img.at(x, y);
    p = mix(p, c, a > 1 ? 1 : a);
}

Rgb ramp_colour(const std::vector<RampPoint> &points, double t)
{
    double at = clamp01(t) * 255;
    for (size_t i = 1; i < points.size(); i++) {
        const RampPoint &a = points[i - 1], &b = points[i];
        // The first segment that reaches the position is used, and the last one takes whatever
        // lies beyond it. Clamping f then holds the end colours outside the points. Two points at
        // one position give f = 1, the later colour.
        if (at <= b.at || i + 1 == points.size()) {
            double f = b.at == a.at ? 1 : clamp01((at - a.at) / double(b.at - a.at));
            return {lerp(a.r, b.r, f), lerp(a.g, b.g, f), lerp(a.b, b.b, f)};
        }
    }
    // Reached with a single point; the list must not be empty.
    return {double(points[0].r), double(points[0].g), double(points[0].b)};
}

std::vector<uint8_t> ramp_palette(const std::vector<RampPoint> &points)
{
    // Entries beyond the last point stay black, unlike ramp_colour, which holds the last colour.
    // The points must rise in position and start at 0, as f would be negative ahead of the first.
    std::vector<uint8_t> pal(768);
    for (int i = 0; i < 256; i++) {
        for (size_t k = 1; k < points.size(); k++) {
            const RampPoint &a = points[k - 1], &b = points[k];
            if (i <= b.at) {
                // Integer interpolation, rounded to nearest.
                int span = b.at - a.at, f = i - a.at;
                // Half the span is added before dividing: from 0 to 255 over a span of 10, step 3
                // gives (765 + 5) / 10 = 77.
                auto ch = [&](int p, int q) { return uint8_t((p * (span - f) + q * f + span / 2) / span); };
                const size_t at = 3 * static_cast<size_t>(i);
                pal[at] = ch(a.r, b.r);
                pal[at + 1] = ch(a.g, b.g);
                pal[at + 2] = ch(a.b, b.b);
                break;
            }
        }
    }
    return pal;
}

double sd_circle(double x, double y, double cx, double cy, double r)
{
    double dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy) - r;
}

double sd_ellipse(double x, double y, double cx, double cy, double rx, double ry)
{
    // An estimate: the distance in units of the radii is turned back into pixels by the length of
    // its gradient. It is exactly 0 on the outline and exact everywhere when rx equals ry.
    double px = (x - cx) / rx, py = (y - cy) / ry;
    double k0 = std::sqrt(px * px + py * py);
    double qx = px / rx, qy = py / ry;
    double k1 = std::sqrt(qx * qx + qy * qy);
    // At the centre the division would be 0 / 0, so the smaller radius is returned as the depth.
    if (k1 == 0)
        return -(rx < ry ? rx : ry);
    return k0 * (k0 - 1) / k1;
}

double sd_box(double x, double y, double cx, double cy, double hx, double hy, double radius)
{
    // hx and hy are half sizes that already include the rounding: the box is shrunk by radius and
    // the distance then grown by it. With hx = 10 and radius 2, the point 10 to the right of the
    // centre gives 2 - 2 = 0.
    double dx = std::fabs(x - cx) - (hx - radius), dy = std::fabs(y - cy) - (hy - radius);
    double ox = dx > 0 ? dx : 0, oy = dy > 0 ? dy : 0;
    double inside = dx > dy ? dx : dy;
    return std::sqrt(ox * ox + oy * oy) + (inside < 0 ? inside : 0) - radius;
}

double sd_segment(double x, double y, double ax, double ay, double bx, double by, double r)
{
    double px = x - ax, py = y - ay, vx = bx - ax, vy = by - ay;
    // t is the nearest place along the segment, clamped so that the ends are round caps. The two
    // ends must differ, or this divides zero by zero.
    double t = clamp01((px * vx + py * vy) / (vx * vx + vy * vy));
    double dx = px - vx * t, dy = py - vy * t;
    return std::sqrt(dx * dx + dy * dy) - r;
}

double coverage(double sd)
{
    // Distances are in pixels, so the edge is one pixel wide: -0.5 gives 1, 0 gives 0.5 and 0.5
    // gives 0.
    return clamp01(0.5 - sd);
}

// ---- distance fields --------------------------------------------------------

// One dimension of the squared Euclidean distance transform (lower envelope
// of parabolas).
static void edt1d(const double *f, int n, double *d, int *v, double *z)
{
    // v lists the parabolas that form the envelope and z[k] is where the k-th takes over, so z
    // needs n + 1 places. With f = {0, 5, 0}, the parabola at 1 is popped when q = 2 arrives, and
    // the ones at 0 and 2 meet at 1, giving d = {0, 1, 0}.
    int k = 0;
    v[0] = 0;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = 1; q < n; q++) {
        double s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / double(2 * q - 2 * v[k]);
        // A parabola that would start at or after its successor is hidden and goes. z[0] is so low
        // that the first one is never popped.
        while (s <= z[k]) {
            k--;
            s = ((f[q] + double(q) * q) - (f[v[k]] + double(v[k]) * v[k])) / double(2 * q - 2 * v[k]);
        }
        k++;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int q = 0; q < n; q++) {
        // The 1e30 after the last parabola stops this walk.
        while (z[k + 1] < q)
            k++;
        double dq = double(q - v[k]);
        d[q] = dq * dq + f[v[k]];
    }
}

std::vector<double> inside_distance(const std::vector<uint8_t> &mask, int w, int h)
{
    // Work on a copy with a one-pixel unset border.
    int W = w + 2, H = h + 2;
    std::vector<double> g(size_t(W) * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            // The unset border makes the picture's edge count as outside, and gives each row and
            // column a zero to measure from, so no far value survives both passes.
            bool set = x > 0 && y > 0 && x <= w && y <= h && mask[size_t(y - 1) * w + (x - 1)];
            g[size_t(y) * W + x] = set ? 1e20 : 0;
        }
    int n = W > H ? W : H;
    std::vector<double> f(n), d(n), z(n + 1);
    std::vector<int> v(n);
    for (int x = 0; x < W; x++) {
        for (int y = 0; y < H; y++)
            f[y] = g[size_t(y) * W + x];
        edt1d(f.data(), H, d.data(), v.data(), z.data());
        for (int y = 0; y < H; y++)
            g[size_t(y) * W + x] = d[y];
    }
    // The row pass runs on the column pass's squared distances, which makes the sum of both the
    // full squared distance. d is a separate buffer because edt1d still reads its input while
    // writing.
    for (int y = 0; y < H; y++) {
        edt1d(&g[size_t(y) * W], W, d.data(), v.data(), z.data());
        for (int x = 0; x < W; x++)
            g[size_t(y) * W + x] = d[x];
    }
    // Drops the border. A set pixel beside an unset one gets 1.
    std::vector<double> out(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            out[size_t(y) * w + x] = std::sqrt(g[size_t(y + 1) * W + (x + 1)]);
    return out;
}

Gray emboss(const std::vector<uint8_t> &mask, int w, int h, int scale, double bevel, double base, double top)
{
    std::vector<double> dist = inside_distance(mask, w, h);
    Gray out(w / scale, h / scale);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            double sum = 0;
            for (int j = 0; j < scale; j++)
                for (int i = 0; i < scale; i++) {
                    size_t k = size_t(y * scale + j) * w + (x * scale + i);
                    if (!mask[k])
                        continue;
                    // Distances run between pixel centres, so half a pixel is taken off to measure
                    // from the edge; dividing by scale turns mask pixels into output pixels.
                    double d = (dist[k] - 0.5) / scale;
                    sum += base + (top - base) * smoothstep(0, bevel, d);
                }
            // Unset mask pixels add nothing but still count in the divisor, which softens the
            // outline: at scale 4, 8 of 16 pixels set at 200 give 100.
            int v = iround(sum / (scale * scale));
            out.at(x, y) = uint8_t(v > 255 ? 255 : v);
        }
    return out;
}

void draw_mask(RgbImage &img, const Gray &mask, int x, int y, const Rgb &c, double alpha)
{
    for (int j = 0; j < mask.h; j++)
        for (int i = 0; i < mask.w; i++)
            if (mask.at(i, j))
                blend(img, x + i, y + j, c, alpha * mask.at(i, j) / 255.0);
}

// ---- colour reduction ---------------------------------------------------------

namespace {

// One distinct colour and the number of pixels that have it.
struct Entry {
    int c[3];
    uint32_t count;
};

// Half-open. The boxes split the list without overlap, so sorting inside one leaves the others
// alone.
struct Box {
    size_t begin, end; // range in the entry list
};

uint32_t key(const int c[3])
{
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}

int to_byte(double v)
{
    int i = iround(v);
    return i < 0 ? 0 : (i > 255 ? 255 : i);
}

// Spread of a box along its widest channel, weighted by its pixel count.
uint64_t box_score(const std::vector<Entry> &e, const Box &b, int *channel)
{
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    uint64_t n = 0;
    for (size_t i = b.begin; i < b.end; i++) {
        for (int c = 0; c < 3; c++) {
            lo[c] = std::min(lo[c], e[i].c[c]);
            hi[c] = std::max(hi[c], e[i].c[c]);
        }
        n += e[i].count;
    }
    // Green counts most for the eye, blue least.
    const int weight[3] = {3, 4, 2};
    int best = 0, spread = -1;
    for (int c = 0; c < 3; c++)
        if ((hi[c] - lo[c]) * weight[c] > spread) {
            spread = (hi[c] - lo[c]) * weight[c];
            best = c;
        }
    *channel = best;
    // A box with one colour cannot be split. Its score of 0 is what ends the median cut once all
    // boxes are down to one.
    if (b.end - b.begin < 2)
        return 0;
    // Square root of the count keeps large flat areas from taking every colour.
    return uint64_t(spread) * uint64_t(std::sqrt(double(n)) * 16);
}

uint64_t dist2(const int a[3], const int b[3])
{
    // Uses the same channel weights as box_score; the result only serves for comparison.
    int64_t dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return uint64_t(3 * dr * dr + 4 * dg * dg + 2 * db * db);
}

} // namespace

Indexed quantize(const RgbImage &img, const Rgb *background)
{
    int bg[3] = {0, 0, 0};
    uint32_t bgkey = UINT32_MAX; // matches no pixel
    if (background) {
        bg[0] = to_byte(background->r);
        bg[1] = to_byte(background->g);
        bg[2] = to_byte(background->b);
        bgkey = key(bg);
    }
    // The background takes index 0, leaving 255 places.
    const size_t wanted = background ? 255 : 256;
    std::vector<uint32_t> keys;
    keys.reserve(img.px.size());
    for (const Rgb &p : img.px) {
        int c[3] = {to_byte(p.r), to_byte(p.g), to_byte(p.b)};
        // Background pixels stay out of the statistics, so however many there are, they pull no
        // colour towards them.
        if (key(c) != bgkey)
            keys.push_back(key(c));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<Entry> entries;
    for (size_t i = 0; i < keys.size();) {
        size_t j = i;
        while (j < keys.size() && keys[j] == keys[i])
            j++;
        entries.push_back(
            {{int(keys[i] >> 16), int((keys[i] >> 8) & 255), int(keys[i] & 255)}, uint32_t(j - i)});
        i = j;
    }

    // Median cut into at most 255 boxes.
    std::vector<Box> boxes;
    if (!entries.empty())
        boxes.push_back({0, entries.size()});
    while (boxes.size() < wanted) {
        size_t pick = 0;
        uint64_t best = 0;
        int channel = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            int ch;
            uint64_t s = box_score(entries, boxes[i], &ch);
            // The strict comparison lets the earliest box win a tie, which keeps the result
            // repeatable.
            if (s > best) {
                best = s;
                pick = i;
                channel = ch;
            }
        }
        if (best == 0)
            break;
        Box b = boxes[pick];
        std::sort(entries.begin() + static_cast<ptrdiff_t>(b.begin),
                  entries.begin() + static_cast<ptrdiff_t>(b.end), [channel](const Entry &x, const Entry &y) {
                      // Ties fall back to the whole colour. Entries are distinct, so the order is
                      // total and does not depend on how the library sorts.
                      if (x.c[channel] != y.c[channel])
                          return x.c[channel] < y.c[channel];
                      int kx[3] = {x.c[0], x.c[1], x.c[2]}, ky[3] = {y.c[0], y.c[1], y.c[2]};
                      return key(kx) < key(ky);
                  });
        uint64_t total = 0, run = 0;
        for (size_t i = b.begin; i < b.end; i++)
            total += entries[i].count;
        size_t cut = b.begin + 1;
        // Cuts where half the pixels are reached but stops short of the last entry, so neither
        // part is empty: counts 1, 1, 1, 5 cut after the third.
        for (size_t i = b.begin; i < b.end - 1; i++) {
            run += entries[i].count;
            cut = i + 1;
            if (run * 2 >= total)
                break;
        }
        boxes[pick] = {b.begin, cut};
        boxes.push_back({cut, b.end});
    }

    std::vector<std::array<int, 3>> colours;
    for (const Box &b : boxes) {
        uint64_t s[3] = {0, 0, 0}, n = 0;
        for (size_t i = b.begin; i < b.end; i++) {
            for (int c = 0; c < 3; c++)
                s[c] += uint64_t(entries[i].c[c]) * entries[i].count;
            n += entries[i].count;
        }
        colours.push_back({int((s[0] + n / 2) / n), int((s[1] + n / 2) / n), int((s[2] + n / 2) / n)});
    }

    // A few rounds of refinement: every colour moves to the mean of the
    // entries nearest to it.
    for (int round = 0; round < 4 && !colours.empty(); round++) {
        std::vector<std::array<uint64_t, 4>> sums(colours.size(), {0, 0, 0, 0});
        for (const Entry &e : entries) {
            size_t best = 0;
            uint64_t bd = UINT64_MAX;
            for (size_t k = 0; k < colours.size(); k++) {
                uint64_t d = dist2(e.c, colours[k].data());
                if (d < bd) {
                    bd = d;
                    best = k;
                }
            }
            for (int c = 0; c < 3; c++)
                sums[best][c] += uint64_t(e.c[c]) * e.count;
            sums[best][3] += e.count;
        }
        // A colour that attracted no entries keeps its old value, which also avoids dividing by
        // zero.
        for (size_t k = 0; k < colours.size(); k++)
            if (sums[k][3])
                for (int c = 0; c < 3; c++)
                    colours[k][c] = int((sums[k][c] + sums[k][3] / 2) / sums[k][3]);
    }

    // Puts the palette in order from dark to light by luma, with ties settled by the channels. The
    // background is added afterwards so that it stays first.
    std::sort(colours.begin(), colours.end(), [](const std::array<int, 3> &a, const std::array<int, 3> &b) {
        int la = 299 * a[0] + 587 * a[1] + 114 * a[2], lb = 299 * b[0] + 587 * b[1] + 114 * b[2];
        if (la != lb)
            return la < lb;
        return a < b;
    });

    std::vector<std::array<int, 3>> all;
    if (background)
        all.push_back({bg[0], bg[1], bg[2]});
    all.insert(all.end(), colours.begin(), colours.end());
    if (all.empty())
        all.push_back({0, 0, 0});
    // Unused entries repeat colour 0.
    Indexed out;
    out.pal.assign(768, 0);
    for (size_t k = 0; k < 256; k++)
        for (int c = 0; c < 3; c++)
            out.pal[3 * k + c] = uint8_t(all[k < all.size() ? k : 0][c]);

    out.pic = Gray(img.w, img.h);
    for (size_t i = 0; i < img.px.size(); i++) {
        int c[3] = {to_byte(img.px[i].r), to_byte(img.px[i].g), to_byte(img.px[i].b)};
        // Skipped pixels keep the value Gray starts with, which has to be 0, the background's
        // index.
        if (key(c) == bgkey)
            continue;
        size_t best = 0;
        uint64_t bd = UINT64_MAX;
        for (size_t k = 0; k < all.size(); k++) {
            uint64_t d = dist2(c, all[k].data());
            if (d < bd) {
                bd = d;
                best = k;
            }
        }
        out.pic.px[i] = uint8_t(best);
    }
    return out;
}

// ---- output -------------------------------------------------------------------

static std::string output_dir = ".";

void set_output_dir(const std::string &dir)
{
    // Applies to the saves that follow, so it must be called before them; until then files go to
    // the current directory.
    output_dir = dir;
}

bool save_image(const std::string &name, const Gray &pic)
{
    std::string path = output_dir + "/" + name;
    // The writer overwrites from the start without truncating: start afresh.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    Image *image = imnew_image();
    if (!image)
        return false;
    image->width = uint16_t(pic.w);
    image->height = uint16_t(pic.h);
    // calloc may return null for a size of 0, which would look like a failure, so at least one
    // byte is requested.
    image->pixels = static_cast<uint8_t *>(calloc(pic.px.size() ? pic.px.size() : 1, 1));
    if (!image->pixels) {
        imfree_image(image);
        return false;
    }
    memcpy(image->pixels, pic.px.data(), pic.px.size());
    int ok = imsave_image(image, path.c_str());
    imfree_image(image);
    return ok == 1;
}

bool save_palette(const std::string &name, const std::vector<uint8_t> &pal)
{
    std::string path = output_dir + "/" + name;
    // A file that does not exist yet is fine; any other failure to remove it ends the save.
    if (unlink(path.c_str()) != 0 && errno != ENOENT)
        return false;
    ImagePalette *palette = imnew_palette();
    if (!palette)
        return false;
    palette->first = 0;
    // Three bytes per colour: 768 bytes make 256 entries.
    palette->count = uint16_t(pal.size() / 3);
    palette->colors = static_cast<uint8_t *>(calloc(pal.size(), 1));
    if (!palette->colors) {
        imfree_palette(palette);
        return false;
    }
    memcpy(palette->colors, pal.data(), pal.size());
    int ok = imsave_palette(palette, path.c_str());
    imfree_palette(palette);
    return ok == 1;
}

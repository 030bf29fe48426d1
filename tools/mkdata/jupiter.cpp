// The still picture of the third scene: a banded gas giant with a storm
// spot and a small moon, lit from the upper left, in front of stars.
#include "tools/mkdata/gen.h"

#include <algorithm>
#include <cmath>

namespace {

struct Band {
    double s;
    Rgb c;
};

// Belts and zones from the north pole (-1) to the south pole (+1).
const Band bands[] = {
    {-1.00, {112, 104, 98}},  {-0.78, {150, 132, 112}}, {-0.60, {198, 172, 134}}, {-0.48, {168, 122, 88}},
    {-0.37, {226, 206, 170}}, {-0.24, {158, 94, 60}},   {-0.13, {180, 114, 74}},  {-0.05, {236, 222, 192}},
    {0.06, {226, 202, 162}},  {0.13, {168, 104, 66}},   {0.22, {150, 92, 58}},    {0.31, {232, 212, 178}},
    {0.43, {186, 142, 102}},  {0.56, {214, 190, 156}},  {0.76, {158, 140, 120}},  {1.00, {112, 104, 98}},
};

Rgb band_colour(double s)
{
    const int n = sizeof bands / sizeof bands[0];
    if (s <= bands[0].s)
        return bands[0].c;
    for (int i = 1; i < n; i++)
        if (s <= bands[i].s)
            return mix(bands[i - 1].c, bands[i].c, smoothstep(bands[i - 1].s, bands[i].s, s));
    return bands[n - 1].c;
}

const double LX = -0.52, LY = -0.34, LZ = 0.78; // toward the sun

// Brightness of a sphere point with normal (x, y, z): soft terminator,
// darker limb.
double shade(double x, double y, double z)
{
    double n = std::sqrt(LX * LX + LY * LY + LZ * LZ);
    double d = (x * LX + y * LY + z * LZ) / n;
    return (0.04 + 0.96 * smoothstep(-0.18, 0.95, d)) * (0.55 + 0.45 * std::sqrt(z));
}

// The planet's colour at unit-disc point (x, y) (y down), before coverage.
Rgb planet(double x, double y)
{
    double z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
    // A slight tilt of the bands against the screen.
    const double tilt = 0.11;
    double ct = dcos(tilt), st = dsin(tilt);
    double u = x * ct + y * st, v = -x * st + y * ct;
    double s = v;
    double lon = datan2(u, z) + 0.3;
    // The storm spot in the bright zone south of the equator.
    const double lon0 = 0.72, s0 = 0.305;
    double el = (lon - lon0) / 0.25, es = (s - s0) / 0.072;
    double e = std::sqrt(el * el + es * es);
    double around = 1 - smoothstep(1.0, 2.2, e);
    double flow = (s > s0 ? 1 : -1) * 0.035 * around;
    double turb = 0.03 * (fbm(lon * 3.2, s * 9, 5, 101) - 0.5) * 2 + 0.01 * dsin(lon * 7 + s * 45);
    double s2 = s + turb * (1 - around) + flow;
    Rgb c = band_colour(s2);
    double streak = fbm(lon * 14, s2 * 80, 3, 102);
    double k = 0.9 + 0.2 * streak;
    c = {c.r * k, c.g * k, c.b * k};
    if (e < 1.6) {
        // Swirled interior with a pale collar.
        double swirl = fbm(lon * 9 + e * 2.5, s * 26 - e * 1.5, 3, 103);
        Rgb spot = mix(Rgb{196, 88, 56}, Rgb{226, 138, 92}, swirl * (0.4 + 0.6 * e));
        double collar = smoothstep(0.8, 1.0, e) * (1 - smoothstep(1.05, 1.6, e));
        c = mix(c, Rgb{238, 222, 196}, 0.7 * collar);
        c = mix(c, spot, 1 - smoothstep(0.78, 1.0, e));
    }
    double l = shade(x, y, z);
    c = {c.r * l, c.g * l, c.b * l};
    // A thin bright haze at the lit limb.
    double rim = (1 - z) * (1 - z) * (1 - z);
    double lit = smoothstep(-0.1, 0.8, (x * LX + y * LY) / std::sqrt(LX * LX + LY * LY));
    return {c.r + 70 * rim * lit, c.g + 74 * rim * lit, c.b + 86 * rim * lit};
}

Rgb moon(double x, double y)
{
    double z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
    double m = fbm(x * 3 + 7, y * 3 + 3, 4, 104);
    Rgb c = mix(Rgb{196, 170, 96}, Rgb{236, 214, 140}, m);
    double l = shade(x, y, z);
    return {c.r * l, c.g * l, c.b * l};
}

} // namespace

bool make_jupiter()
{
    const int W = 320, H = 240, SS = 4;
    const double pcx = 182, pcy = 122, pr = 100;
    const double mcx = 56, mcy = 186, mr = 11;
    RgbImage img(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            Rgb sum;
            for (int j = 0; j < SS; j++)
                for (int i = 0; i < SS; i++) {
                    double px = x + (i + 0.5) / SS, py = y + (j + 0.5) / SS;
                    double dx = (px - pcx) / pr, dy = (py - pcy) / pr;
                    double mx = (px - mcx) / mr, my = (py - mcy) / mr;
                    Rgb c;
                    if (dx * dx + dy * dy < 1)
                        c = planet(dx, dy);
                    else if (mx * mx + my * my < 1)
                        c = moon(mx, my);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                }
            img.at(x, y) = {sum.r / (SS * SS), sum.g / (SS * SS), sum.b / (SS * SS)};
        }
    // Stars, kept clear of the planet and the moon.
    Rng rng(2026);
    for (int n = 0; n < 150; n++) {
        int x = rng.below(W), y = rng.below(H);
        double b = rng.unit();
        double tint = rng.unit();
        double dp = std::sqrt((x - pcx) * (x - pcx) + (y - pcy) * (y - pcy));
        double dm = std::sqrt((x - mcx) * (x - mcx) + (y - mcy) * (y - mcy));
        if (dp < pr + 5 || dm < mr + 4)
            continue;
        double v = 50 + 205 * b * b;
        Rgb c = tint < 0.3 ? Rgb{v * 0.82, v * 0.88, v}
                           : (tint > 0.8 ? Rgb{v, v * 0.92, v * 0.76} : Rgb{v, v, v});
        img.at(x, y) = c;
        if (v > 200) {
            Rgb dim = {c.r * 0.3, c.g * 0.3, c.b * 0.3};
            const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
            for (const auto &o : d) {
                int xx = x + o[0], yy = y + o[1];
                if (xx >= 0 && yy >= 0 && xx < W && yy < H) {
                    Rgb &p = img.at(xx, yy);
                    if (p.r + p.g + p.b < dim.r + dim.g + dim.b)
                        p = dim;
                }
            }
        }
    }
    const Rgb black{0, 0, 0};
    Indexed out = quantize(img, &black);
    return save_image("jupiter.img", out.pic) && save_palette("jupiter.pal", out.pal);
}

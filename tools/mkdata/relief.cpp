// The bump scene's pictures: the riveted metal panel it lights, the two
// round light maps, and the nine logos that rise out of the panel.
#include "tools/mkdata/gen.h"

#include <algorithm>
#include <cmath>

// ---- the panel -------------------------------------------------------------

bool make_relief()
{
    const int W = 320, H = 240;
    Gray out(W, H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double px = x + 0.5, py = y + 0.5;
            double h = 72;
            // Plates of 80 x 80 with grooves between them.
            double gx = std::fmod(px, 80.0), gy = std::fmod(py, 80.0);
            double t = std::min(std::min(gx, 80 - gx), std::min(gy, 80 - gy));
            h -= 34 * (1 - smoothstep(0, 6, t));
            // A low step up to each plate's face, a few pixels in.
            h += 6 * smoothstep(6, 10, t);
            // Rivets near the corners and halfway along each edge.
            double cx = std::floor(px / 80) * 80, cy = std::floor(py / 80) * 80;
            const double spots[] = {11, 40, 69};
            for (double sx : spots)
                for (double sy : spots) {
                    if (sx == 40 && sy == 40)
                        continue;
                    double dx = px - (cx + sx), dy = py - (cy + sy);
                    double d2 = (dx * dx + dy * dy) / (5.0 * 5.0);
                    if (d2 < 1)
                        h += 28 * (1 - d2) * (1 - d2);
                }
            // Brushed grain along the rows and a few soft dents.
            h += 7 * (fbm(px / 48, py * 0.9, 3, 11) - 0.5);
            h += 10 * (fbm(px / 70, py / 70, 3, 12) - 0.5);
            int v = iround(h);
            out.at(x, y) = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    return save_image("bump.img", out);
}

// ---- the light maps --------------------------------------------------------

// 255 at the centre texel (size/2, size/2), falling as (1 - r^2)^1.5 to 0 a
// texel inside the edge. The bump mapper clips a light map on one side of
// each axis only, so it must be no taller than the frame: 240 at most.
static Gray light(int size)
{
    Gray out(size, size);
    int half = size / 2;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double dx = x - half, dy = y - half;
            double r2 = (dx * dx + dy * dy) / (double(half - 1) * (half - 1));
            if (r2 < 1)
                out.at(x, y) = uint8_t(iround(255 * (1 - r2) * std::sqrt(1 - r2)));
        }
    return out;
}

bool make_lights()
{
    return save_image("light-huge.img", light(240)) && save_image("light-small.img", light(128));
}

// ---- the logos -------------------------------------------------------------

static const int S = 4; // subpixels per pixel along each axis

// A shape given by an inside test at final-pixel coordinates.
template <class Inside> static std::vector<uint8_t> shape_mask(int w, int h, Inside inside)
{
    std::vector<uint8_t> mask(size_t(w * S) * size_t(h * S));
    for (int y = 0; y < h * S; y++)
        for (int x = 0; x < w * S; x++)
            mask[size_t(y) * size_t(w * S) + x] = inside((x + 0.5) / S, (y + 0.5) / S) ? 1 : 0;
    return mask;
}

// Logos start a little below the panel's face and rise well above it.
static Gray raised(int w, int h, double bevel, double top, const std::vector<uint8_t> &mask)
{
    return emboss(mask, w * S, h * S, S, bevel, 40, top);
}

static Gray combine(const Gray &a, const Gray &b)
{
    Gray out = a;
    for (size_t i = 0; i < out.px.size(); i++)
        out.px[i] = std::max(a.px[i], b.px[i]);
    return out;
}

static Gray moon()
{
    const int w = 170, h = 170;
    return raised(w, h, 15, 190, shape_mask(w, h, [](double x, double y) {
                      return sd_circle(x, y, 85, 85, 74) < 0 && sd_circle(x, y, 116, 66, 62) > 0;
                  }));
}

static Gray atom()
{
    const int w = 240, h = 236;
    const double cx = w / 2.0, cy = h / 2.0;
    Gray rings = raised(w, h, 6.5, 170, shape_mask(w, h, [&](double x, double y) {
                            for (int k = 0; k < 3; k++) {
                                double a = PI / 2 + k * PI / 3;
                                double c = dcos(a), s = dsin(a);
                                double u = (x - cx) * c + (y - cy) * s, v = -(x - cx) * s + (y - cy) * c;
                                if (std::fabs(sd_ellipse(u, v, 0, 0, 104, 36)) < 6.5)
                                    return true;
                            }
                            return false;
                        }));
    Gray nucleus = raised(
        w, h, 16, 200, shape_mask(w, h, [&](double x, double y) { return sd_circle(x, y, cx, cy, 19) < 0; }));
    return combine(rings, nucleus);
}

static Gray star()
{
    const int w = 220, h = 214;
    const double cx = w / 2.0, cy = 114;
    double vx[10], vy[10];
    for (int k = 0; k < 10; k++) {
        double r = k % 2 ? 42 : 104;
        double a = -PI / 2 + k * PI / 5;
        vx[k] = cx + r * dcos(a);
        vy[k] = cy + r * dsin(a);
    }
    return raised(w, h, 15, 190, shape_mask(w, h, [&](double x, double y) {
                      bool in = false;
                      for (int i = 0, j = 9; i < 10; j = i++)
                          if ((vy[i] > y) != (vy[j] > y) &&
                              x < (vx[j] - vx[i]) * (y - vy[i]) / (vy[j] - vy[i]) + vx[i])
                              in = !in;
                      return in;
                  }));
}

// The classic heart curve (x^2 + y^2 - 1)^3 <= x^2 y^3, y pointing up.
static bool in_heart(double x, double y, double cx, double cy, double size)
{
    double u = (x - cx) / size, v = -(y - cy) / size;
    double q = u * u + v * v - 1;
    return q * q * q - u * u * v * v * v <= 0;
}

static Gray hearts()
{
    const int w = 290, h = 172;
    return raised(w, h, 15, 190, shape_mask(w, h, [](double x, double y) {
                      return in_heart(x, y, 145, 93, 70) || in_heart(x, y, 54, 112, 40) ||
                             in_heart(x, y, 236, 112, 40);
                  }));
}

static Gray lettering(const std::string &text, int size)
{
    Text t = render_text(text, size * S, 4 * S);
    while (t.mask.w > 296 * S) {
        size -= 2;
        t = render_text(text, size * S, 4 * S);
    }
    const int margin = 3 * S;
    int w = (t.mask.w + 2 * margin + S - 1) / S, h = (t.mask.h + 2 * margin + S - 1) / S;
    std::vector<uint8_t> mask(size_t(w * S) * size_t(h * S));
    for (int y = 0; y < t.mask.h; y++)
        for (int x = 0; x < t.mask.w; x++)
            mask[size_t(y + margin) * size_t(w * S) + (x + margin)] = t.mask.at(x, y) >= 128;
    // Thin strokes get a narrower bevel, so that every letter reaches the top.
    double deepest = 0;
    for (double d : inside_distance(mask, w * S, h * S))
        deepest = std::max(deepest, d / S);
    return raised(w, h, std::min(9.0, 0.9 * deepest), 180, mask);
}

bool make_logos()
{
    return save_image("moon.img", moon()) && save_image("atomic.img", atom()) &&
           save_image("star.img", star()) && save_image("hearts.img", hearts()) &&
           save_image("ql.img", lettering("ql", 150)) && save_image("brosk.img", lettering("brosk", 96)) &&
           save_image("malver.img", lettering("malver", 90)) &&
           save_image("tarrow.img", lettering("tarrow", 90)) &&
           save_image("plindermop.img", lettering("plindermop", 64));
}

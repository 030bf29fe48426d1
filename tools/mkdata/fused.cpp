// The still picture of the sixth scene: swirls of fused glass and molten
// metal, a noise field folded into itself and lit as a glossy surface.
#include "tools/mkdata/gen.h"

#include <algorithm>
#include <cmath>

namespace {

struct Field {
    double f, q, r; // height, and the two warp strengths that pick colours
};

Field field(double x, double y)
{
    double px = x / 120, py = y / 120;
    double qx = fbm(px, py, 4, 201), qy = fbm(px + 5.2, py + 1.3, 4, 202);
    double rx = fbm(px + 4 * qx + 1.7, py + 4 * qy + 9.2, 4, 203);
    double ry = fbm(px + 4 * qx + 8.3, py + 4 * qy + 2.8, 4, 204);
    double f = fbm(px + 4 * rx, py + 4 * ry, 3, 205);
    return {f, std::sqrt(qx * qx + qy * qy), ry};
}

} // namespace

bool make_fused()
{
    const int W = 320, H = 240;
    std::vector<Field> g(size_t(W + 2) * (H + 2));
    double lo = 1, hi = 0;
    for (int y = 0; y < H + 2; y++)
        for (int x = 0; x < W + 2; x++) {
            Field v = field(x - 0.5, y - 0.5);
            g[size_t(y) * (W + 2) + x] = v;
            lo = std::min(lo, v.f);
            hi = std::max(hi, v.f);
        }
    auto at = [&](int x, int y) -> const Field & { return g[size_t(y + 1) * (W + 2) + (x + 1)]; };
    RgbImage img(W, H);
    const double lx = -0.45, ly = -0.55, lz = 0.70;
    const double ln = std::sqrt(lx * lx + ly * ly + lz * lz);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            const Field &v = at(x, y);
            double f = (v.f - lo) / (hi - lo);
            // Deep violet through crimson to amber, streaked with teal glass.
            Rgb c = mix(Rgb{26, 6, 44}, Rgb{196, 36, 60}, smoothstep(0.1, 0.6, f));
            c = mix(c, Rgb{250, 168, 48}, smoothstep(0.5, 0.9, f));
            c = mix(c, Rgb{20, 120, 132},
                    0.75 * smoothstep(0.55, 0.95, v.q) * (1 - smoothstep(0.55, 0.85, f)));
            c = mix(c, Rgb{252, 236, 200}, 0.6 * smoothstep(0.62, 0.8, v.r) * smoothstep(0.45, 0.8, f));
            // The surface: slope from the height field, a broad diffuse
            // light and a sharp highlight.
            double nx = -(at(x + 1, y).f - at(x - 1, y).f) / (hi - lo) * 7;
            double ny = -(at(x, y + 1).f - at(x, y - 1).f) / (hi - lo) * 7;
            double nn = std::sqrt(nx * nx + ny * ny + 1);
            double d = (nx * lx + ny * ly + lz) / (nn * ln);
            double diffuse = 0.35 + 0.75 * clamp01(d);
            double hx = lx / ln, hy = ly / ln, hz = lz / ln + 1;
            double hn = std::sqrt(hx * hx + hy * hy + hz * hz);
            double sp = clamp01((nx * hx + ny * hy + hz) / (nn * hn));
            for (int k = 0; k < 5; k++)
                sp *= sp; // to the 32nd power
            double specular = 150 * sp;
            // Darker toward the corners.
            double vx = (x + 0.5 - W / 2.0) / (W / 2.0), vy = (y + 0.5 - H / 2.0) / (H / 2.0);
            double vig = 1 - 0.45 * smoothstep(0.5, 1.5, vx * vx + vy * vy);
            img.at(x, y) = {(c.r * diffuse + specular) * vig, (c.g * diffuse + specular) * vig,
                            (c.b * diffuse + specular) * vig};
        }
    Indexed out = quantize(img, nullptr);
    return save_image("fused.img", out.pic) && save_palette("fused.pal", out.pal);
}

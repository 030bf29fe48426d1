// The data generator's shared pieces: rasters, a seeded random generator,
// noise, shapes, lettering, colour reduction and the file output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Only +, -, *, / and sqrt are used on doubles (all exactly rounded), and
// the sine, arc tangent and noise below are built from them, so every
// number comes out the same on every machine.

constexpr double PI = 3.14159265358979323846;

double dsin(double x);
double dcos(double x);
double datan2(double y, double x);
double clamp01(double x);
double smoothstep(double e0, double e1, double x);
double lerp(double a, double b, double t);
int iround(double x); // nearest integer, halves away from zero

// A small deterministic random generator (splitmix64).
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint32_t next();
    double unit();    // [0, 1)
    int below(int n); // 0 .. n-1
    double range(double a, double b);
};

// Value noise in [0, 1] on a hashed integer lattice; with period > 0 the
// lattice repeats every period cells in both directions.
double vnoise(double x, double y, uint32_t seed, int period = 0);
// Sum of octaves of vnoise, each twice the frequency and half the weight,
// normalised to [0, 1].
double fbm(double x, double y, int octaves, uint32_t seed, int period = 0);

// 8-bit single-channel picture (indices, heights or coverage).
struct Gray {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Gray() = default;
    Gray(int width, int height) : w(width), h(height), px(size_t(width) * height, 0) {}
    uint8_t &at(int x, int y) { return px[size_t(y) * w + x]; }
    uint8_t at(int x, int y) const { return px[size_t(y) * w + x]; }
};

// A picture in linear 0..255 RGB doubles.
struct Rgb {
    double r = 0, g = 0, b = 0;
};
struct RgbImage {
    int w = 0, h = 0;
    std::vector<Rgb> px;
    RgbImage(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
    Rgb &at(int x, int y) { return px[size_t(y) * w + x]; }
    const Rgb &at(int x, int y) const { return px[size_t(y) * w + x]; }
};
Rgb mix(const Rgb &a, const Rgb &b, double t);
// Blends colour c over the pixel with weight a (0..1), if inside.
void blend(RgbImage &img, int x, int y, const Rgb &c, double a);

// A colour ramp through control points (index 0..255, colour), linearly
// interpolated; the points are given in increasing index order.
struct RampPoint {
    int at;
    int r, g, b;
};
std::vector<uint8_t> ramp_palette(const std::vector<RampPoint> &points);
Rgb ramp_colour(const std::vector<RampPoint> &points, double t); // t in 0..1

// Signed distances (negative inside) for anti-aliased shapes.
double sd_circle(double x, double y, double cx, double cy, double r);
double sd_ellipse(double x, double y, double cx, double cy, double rx, double ry);
double sd_box(double x, double y, double cx, double cy, double hx, double hy, double radius);
double sd_segment(double x, double y, double ax, double ay, double bx, double by, double r);
// Pixel coverage from a signed distance in pixels.
double coverage(double sd);

// Euclidean distance from each set pixel of mask (w x h) to the nearest
// unset pixel; pixels beyond the border count as unset.
std::vector<double> inside_distance(const std::vector<uint8_t> &mask, int w, int h);

// A raised shape of heights: mask is a binary picture at scale times the
// final size. Inside, the height rises smoothly from base at the edge to top
// at bevel pixels in; the result is averaged down to the final size, so the
// rim is anti-aliased and everything outside is 0.
Gray emboss(const std::vector<uint8_t> &mask, int w, int h, int scale, double bevel, double base, double top);

// Lettering from DejaVu Sans Bold, anti-aliased coverage in a tight box.
// tracking adds that many pixels between letters.
struct Text {
    Gray mask;    // coverage 0..255
    int baseline; // row of the baseline inside mask
};
Text render_text(const std::string &text, int pixel_size, int tracking = 0);
void text_done();

// Draws coverage mask over img at (x, y) in colour c.
void draw_mask(RgbImage &img, const Gray &mask, int x, int y, const Rgb &c, double alpha = 1.0);

// An indexed picture with a palette of 256 colours.
struct Indexed {
    Gray pic;
    std::vector<uint8_t> pal; // 768 bytes
};
// Reduces img to 256 colours chosen by median cut and refined, ordered by
// brightness; pixels take the nearest colour. With a background, colour 0 is
// that colour exactly and the other 255 are chosen from the other pixels;
// without, colour 0 is the darkest.
Indexed quantize(const RgbImage &img, const Rgb *background);

// Output: write into the directory given on the command line.
void set_output_dir(const std::string &dir);
bool save_image(const std::string &name, const Gray &pic);
bool save_palette(const std::string &name, const std::vector<uint8_t> &pal);

// The makers, each writing its files.
bool make_titles();
bool make_jupiter();
bool make_relief();
bool make_lights();
bool make_logos();
bool make_penguin();
bool make_fused();
bool make_credits();

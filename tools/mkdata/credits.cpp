// The five credit cards: a stylised portrait (a flat-shaded figure, nobody
// in particular) on a backdrop that suits the person's part in the show,
// with the name and the part lettered below it.
#include "tools/mkdata/gen.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Draws each card back to front into one RGB image, then reduces it to 256 colours and saves
// picture and palette. Shapes are signed-distance functions, negative inside, which fill and
// fill_shaded turn into soft-edged paint through coverage. A card lays down its gradient and
// backdrop first, then figure, face, hair and extras, and last the lettering; since each call
// paints over what is there, that order decides what is visible. save adds the frame and must come
// last, because the frame's colour is the one quantize keeps at index 0.
const int W = 320, H = 240;
const int BAND_TOP = 174;  // lettering band
const Rgb FRAME{6, 6, 10}; // colour 0 of every card

using Sdf = std::function<double(double, double)>;

// Paints every pixel by the coverage of a signed-distance shape.
void fill(RgbImage &img, const Sdf &sd, const Rgb &c, double alpha = 1.0)
{
    // Tests all pixels of the card however small the shape is. The half added to x and y samples
    // at pixel centres, so a shape edge on a whole coordinate comes out sharp.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double a = coverage(sd(x + 0.5, y + 0.5));
            if (a > 0)
                blend(img, x, y, c, a * alpha);
        }
}

// Paints with a colour that varies over the picture.
void fill_shaded(RgbImage &img, const Sdf &sd, const std::function<Rgb(double, double)> &c)
{
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double a = coverage(sd(x + 0.5, y + 0.5));
            if (a > 0)
                blend(img, x, y, c(x + 0.5, y + 0.5), a);
        }
}

void gradient(RgbImage &img, const Rgb &top, const Rgb &bottom)
{
    // Overwrites rather than blends, so it has to come before anything else on a card.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            img.at(x, y) = mix(top, bottom, (y + 0.5) / H);
}

Rgb darker(const Rgb &c, double k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Part offsets and sizes in figure, short_hair, face and glasses are multiplied by scale; at scale
// 1 the head is 50 pixels wide and 62 high.
struct Figure {
    double x, y; // centre of the head
    double scale;
    Rgb skin, hair, clothes;
};

double sd_union(double a, double b)
{
    // Combines shapes by their distances: the smaller one joins them, the larger one in sd_and
    // keeps the overlap, and a negated distance in sd_cut turns a shape inside out.
    return a < b ? a : b;
}
double sd_and(double a, double b)
{
    return a > b ? a : b;
}
double sd_cut(double a, double b)
{
    return a > -b ? a : -b;
} // a without b
double above(double y, double c)
{
    return y - c;
} // the half-plane y < c
double below(double y, double c)
{
    return c - y;
} // the half-plane y > c

// Head, neck and shoulders; light from the left, so the right side of each
// part is a little darker.
void figure(RgbImage &img, const Figure &f)
{
    double s = f.scale;
    // Returns a shading function that holds copies of its arguments, so it stays valid after
    // temporaries such as a darkened skin colour are gone. From the left edge to just short of the
    // centre the colour is unchanged; the centre is about 7 percent of the way to the dark tone
    // and the right edge reaches it.
    auto side = [&](const Rgb &c, double cx, double half) {
        return
            [=](double x, double) { return mix(c, darker(c, 0.72), smoothstep(-0.2, 1.0, (x - cx) / half)); };
    };
    Sdf shoulders = [=](double x, double y) {
        return sd_and(sd_ellipse(x, y, f.x, f.y + 96 * s, 74 * s, 50 * s), above(y, f.y + 140 * s));
    };
    // Painted from the back: shoulders, collar, neck, head, ears. The neck covers the middle of
    // the collar and the head covers the top of the neck.
    fill_shaded(img, shoulders, side(f.clothes, f.x, 74 * s));
    // A collar: the neckline of the shirt.
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x, f.y + 50 * s, 17 * s, 9 * s); },
        darker(f.clothes, 0.6));
    fill_shaded(
        img, [=](double x, double y) { return sd_box(x, y, f.x, f.y + 38 * s, 11 * s, 16 * s, 4 * s); },
        side(darker(f.skin, 0.85), f.x, 11 * s));
    fill_shaded(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x, f.y, 25 * s, 31 * s); },
        side(f.skin, f.x, 25 * s));
    // Ears.
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x - 25 * s, f.y + 3 * s, 5 * s, 8 * s); },
        f.skin);
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x + 25 * s, f.y + 3 * s, 5 * s, 8 * s); },
        darker(f.skin, 0.75));
}

// Short hair: a cap over the top of the head with a side-swept fringe and
// short sideburns.
void short_hair(RgbImage &img, const Figure &f)
{
    double s = f.scale;
    fill(
        img,
        [=](double x, double y) {
            // The cap is cut by a slanted line that drops 0.28 pixels for each pixel to the right,
            // so the fringe hangs lower on that side. The sideburns are clipped to the cap, which
            // stops them sticking out past the hair.
            double cap = sd_ellipse(x, y, f.x, f.y - 8 * s, 28 * s, 26 * s);
            double fringe = above(y, f.y - 12 * s + 0.28 * (x - f.x));
            double burns = sd_union(sd_box(x, y, f.x - 24 * s, f.y - 4 * s, 4 * s, 8 * s, 2 * s),
                                    sd_box(x, y, f.x + 24 * s, f.y - 4 * s, 4 * s, 8 * s, 2 * s));
            return sd_union(sd_and(cap, fringe), sd_and(burns, cap));
        },
        f.hair);
}

// Eyes, brows and a smile.
void face(RgbImage &img, const Figure &f, const Rgb &brows)
{
    double s = f.scale;
    Rgb dark{30, 20, 24};
    // k is -1 for the left eye and 1 for the right. It also mirrors the brows, whose inner ends
    // sit slightly higher than the outer ones.
    for (int k = -1; k <= 1; k += 2) {
        double ex = f.x + k * 10 * s, ey = f.y + 2 * s;
        fill(
            img, [=](double x, double y) { return sd_ellipse(x, y, ex, ey, 2.4 * s, 3.2 * s); }, dark);
        fill(
            img,
            [=](double x, double y) {
                return sd_segment(x, y, ex - 5 * s, ey - 7 * s - k * 0.8 * s, ex + 5 * s,
                                  ey - 7 * s + k * 0.8 * s, 1.3 * s);
            },
            brows);
    }
    fill(
        img,
        [=](double x, double y) {
            // The absolute value turns the circle into a ring about 2.6 pixels thick at scale 1.
            // Only its lowest part, more than 15 below the head's centre, is kept as the smile.
            double arc = std::fabs(sd_circle(x, y, f.x, f.y + 8 * s, 10 * s)) - 1.3 * s;
            return sd_and(arc, below(y, f.y + 15 * s));
        },
        darker(f.skin, 0.55));
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x + 2 * s, f.y + 10 * s, 3 * s, 2 * s); },
        darker(f.skin, 0.8));
}

void glasses(RgbImage &img, const Figure &f, const Rgb &c)
{
    double s = f.scale;
    // Needs face to have run, since the lenses are a thin tint through which the eyes still show.
    // The rim follows the same box outline and is painted over the tint.
    for (int k = -1; k <= 1; k += 2) {
        double cx = f.x + k * 11 * s, cy = f.y + 2 * s;
        fill(
            img, [=](double x, double y) { return sd_box(x, y, cx, cy, 9 * s, 6.5 * s, 3 * s); },
            Rgb{200, 230, 240}, 0.35);
        fill(
            img,
            [=](double x, double y) {
                return std::fabs(sd_box(x, y, cx, cy, 9 * s, 6.5 * s, 3 * s)) - 1.2 * s;
            },
            c);
    }
    fill(
        img,
        [=](double x, double y) { return sd_segment(x, y, f.x - 3 * s, f.y, f.x + 3 * s, f.y, 1.1 * s); }, c);
}

void lettering(RgbImage &img, const std::string &name, const std::string &role, const Rgb &accent)
{
    // A darker band, then the name with a soft shadow, then the part.
    for (int y = BAND_TOP; y < H; y++)
        for (int x = 0; x < W; x++)
            blend(img, x, y, Rgb{4, 4, 8}, 0.62 * smoothstep(BAND_TOP, BAND_TOP + 6, y + 0.5));
    // At the centre of row 174 the distance is -0.5 and at the rows beside it 0.5, so exactly one
    // row is painted.
    fill(
        img, [](double, double y) { return std::fabs(y - BAND_TOP - 0.5) - 0.5; }, accent, 0.8);
    Text n = render_text(name, 34, 1);
    // Centred by the mask's own width. A text wider than the card would start at a negative x and
    // be clipped by blend.
    int nx = (W - n.mask.w) / 2, ny = BAND_TOP + 8;
    // The shadow goes down first, two pixels right and down, so that the name covers most of it.
    draw_mask(img, n.mask, nx + 2, ny + 2, Rgb{0, 0, 0}, 0.7);
    draw_mask(img, n.mask, nx, ny, Rgb{250, 248, 240});
    Text r = render_text(role, 15, 1);
    // Placed from the height of the rendered name, so the two lines keep their gap whatever
    // letters the name has.
    int rx = (W - r.mask.w) / 2, ry = ny + n.mask.h + 7;
    draw_mask(img, r.mask, rx, ry, accent);
}

void frame(RgbImage &img)
{
    // Writes the colour outright, without blending, so that these pixels match the background
    // colour exactly when quantize looks for it.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (x < 4 || y < 4 || x >= W - 4 || y >= H - 4)
                img.at(x, y) = FRAME;
}

bool save(const std::string &name, RgbImage &img)
{
    frame(img);
    Indexed out = quantize(img, &FRAME);
    // The palette is written only if the picture was.
    return save_image(name + ".img", out.pic) && save_palette(name + ".pal", out.pal);
}

// Code: lines of a program scrolling behind, glasses.
bool morvane()
{
    RgbImage img(W, H);
    gradient(img, Rgb{8, 22, 40}, Rgb{18, 56, 72});
    // The fixed seed makes the backdrop the same on every run. All choices below draw from it in
    // turn, so one more or one fewer draw changes every line after it.
    Rng rng(301);
    for (int row = 0; row < 20; row++) {
        // Rows start at one of four indents, 14, 26, 38 or 50, like nested code.
        int y = 12 + row * 9, x = 14 + 12 * rng.below(4);
        while (x < W - 20) {
            int len = 6 + rng.below(40);
            // Two in three pieces are green, the rest blue.
            Rgb c = rng.below(3) ? Rgb{90, 220, 170} : Rgb{120, 180, 250};
            // The end is held 14 pixels from the right edge. As x is below 300 here and a piece is
            // at least 6 long, the box never has a negative width.
            double x0 = x, x1 = std::min(x + len, W - 14);
            fill(
                img,
                [=](double px, double py) { return sd_box(px, py, (x0 + x1) / 2, y, (x1 - x0) / 2, 2, 1.5); },
                c, 0.28);
            x += len + 6 + rng.below(10);
            // Ends one line in four after any piece, which leaves the right side ragged.
            if (rng.below(4) == 0)
                break;
        }
    }
    fill(
        img, [](double x, double y) { return sd_circle(x, y, 160, 82, 66); }, Rgb{50, 110, 130}, 0.5);
    Figure f{160, 78, 1.0, {232, 186, 150}, {52, 34, 26}, {214, 176, 64}};
    figure(img, f);
    face(img, f, f.hair);
    short_hair(img, f);
    glasses(img, f, Rgb{20, 24, 30});
    lettering(img, "Morvane", "code", Rgb{110, 230, 180});
    return save("morvane", img);
}

// Music: sound rings spreading behind, long hair and headphones.
bool quendle()
{
    RgbImage img(W, H);
    gradient(img, Rgb{34, 8, 58}, Rgb{120, 28, 92});
    // Eight rings with radii from 61 to 180, fading from 0.38 to 0.10 as they grow.
    for (int k = 1; k < 9; k++) {
        double r = 44 + k * 17;
        fill(
            img, [=](double x, double y) { return std::fabs(sd_circle(x, y, 160, 80, r)) - 1.6; },
            Rgb{250, 140, 220}, 0.42 - 0.04 * k);
    }
    // Bars that stand on the lettering band. The two sines keep their heights between 20 and 80,
    // so they vary without a random generator.
    for (int k = 0; k < 14; k++) {
        double x = 20 + k * 21.5,
               hgt = 20 + 60 * (0.5 + 0.5 * dsin(k * 1.3)) * (0.6 + 0.4 * dsin(k * 0.7 + 1));
        fill(
            img, [=](double px, double py) { return sd_box(px, py, x, BAND_TOP - hgt / 2, 7, hgt / 2, 2); },
            Rgb{255, 190, 120}, 0.3);
    }
    Figure f{160, 80, 1.0, {196, 140, 108}, {120, 40, 30}, {200, 60, 110}};
    // Long hair falls behind the shoulders.
    fill(
        img,
        [=](double x, double y) {
            return sd_union(sd_ellipse(x, y, f.x, f.y + 6, 36, 46), sd_box(x, y, f.x, f.y + 34, 34, 26, 12));
        },
        f.hair);
    // Comes after the long hair, so that head and shoulders cover its middle. The hair over the
    // forehead has to follow the face instead.
    figure(img, f);
    face(img, f, f.hair);
    fill(
        img,
        [=](double x, double y) {
            double cap = sd_ellipse(x, y, f.x, f.y - 10, 29, 24);
            // The lower edge of the fringe is a sine wave, 7 pixels up and down, in place of the
            // slanted line of short_hair.
            return sd_and(cap, above(y, f.y - 12 + 7 * dsin((x - f.x) / 9)));
        },
        f.hair);
    // Headphones: a band over the head and two cups.
    fill(
        img,
        [=](double x, double y) {
            return sd_and(std::fabs(sd_circle(x, y, f.x, f.y + 2, 34)) - 3.2, above(y, f.y + 2));
        },
        Rgb{30, 30, 40});
    // The cups come after the band and the hair so that they cover the band's ends; k mirrors them
    // 30 pixels either side of the head.
    for (int k = -1; k <= 1; k += 2)
        fill(
            img, [=](double x, double y) { return sd_box(x, y, f.x + k * 30, f.y + 6, 7, 13, 5); },
            Rgb{40, 38, 52});
    // Only the left cup, on the lit side, gets the bright strip.
    fill(
        img, [=](double x, double y) { return sd_box(x, y, f.x - 31, f.y + 4, 2.5, 8, 2); },
        Rgb{250, 140, 220});
    lettering(img, "Quendle", "music", Rgb{255, 160, 230});
    return save("quendle-photo", img);
}

// Pictures: splashes of paint and a beret.
bool ibrant()
{
    RgbImage img(W, H);
    gradient(img, Rgb{252, 170, 92}, Rgb{130, 46, 100});
    const Rgb paints[] = {{250, 220, 60}, {60, 190, 220}, {240, 70, 80}, {110, 210, 110}, {160, 100, 230}};
    Rng rng(401);
    for (int k = 0; k < 22; k++) {
        double x = rng.range(14, W - 14), y = rng.range(14, BAND_TOP - 4), r = rng.range(5, 15);
        // Leaves the space behind the figure free. The position and size have been drawn by then,
        // so a skipped splash does not shift the random numbers of the later ones, and colours go
        // by k.
        if (std::fabs(x - 160) < 80 && y > 30)
            continue;
        fill(
            img, [=](double px, double py) { return sd_circle(px, py, x, y, r); }, paints[k % 5], 0.85);
    }
    // A brush stroke across the back.
    fill(
        img,
        [](double x, double y) { return std::fabs(y - (60 + 26 * dsin(x / 52))) - (10 + 4 * dsin(x / 17)); },
        Rgb{255, 236, 200}, 0.35);
    Figure f{160, 80, 1.0, {150, 100, 72}, {24, 20, 20}, {40, 44, 60}};
    figure(img, f);
    face(img, f, f.hair);
    short_hair(img, f);
    // A beret, tilted.
    fill(
        img,
        [=](double x, double y) {
            // Turns the pixel into the beret's own tilted axes; 0.96 and 0.28 are the cosine and
            // sine of one angle, as their squares add up to 1, so nothing is stretched. The
            // ellipse and its stalk can then be given upright.
            double u = (x - f.x) * 0.96 + (y - f.y) * 0.28, v = -(x - f.x) * 0.28 + (y - f.y) * 0.96;
            return sd_union(sd_ellipse(u, v, 2, -26, 33, 11), sd_circle(u, v, 6, -38, 3));
        },
        Rgb{200, 30, 50});
    // A scarf.
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x, f.y + 50, 26, 9); }, Rgb{250, 210, 60});
    lettering(img, "Ibrant", "graphics", Rgb{255, 220, 90});
    return save("ibrant-photo", img);
}

// Design: figures of geometry, a beanie and a beard.
bool grusk()
{
    RgbImage img(W, H);
    gradient(img, Rgb{8, 56, 64}, Rgb{18, 104, 104});
    const Rgb pale{250, 230, 150};
    // Taking the absolute distance less 2 leaves an outline 4 pixels wide, here and for the
    // square.
    fill(
        img, [](double x, double y) { return std::fabs(sd_circle(x, y, 58, 60, 34)) - 2; }, pale, 0.6);
    fill(
        img, [](double x, double y) { return std::fabs(sd_box(x, y, 262, 70, 30, 30, 2)) - 2; }, pale, 0.6);
    fill(
        img,
        [](double x, double y) {
            // A triangle outline from three strokes.
            double a = sd_segment(x, y, 40, 160, 84, 160, 2);
            // The strokes share their end points, so the round caps close the corners.
            a = sd_union(a, sd_segment(x, y, 84, 160, 62, 122, 2));
            return sd_union(a, sd_segment(x, y, 62, 122, 40, 160, 2));
        },
        pale, 0.6);
    // Six dots in two rows of three, 16 pixels apart: k = 4 is column 1, row 1, at (252, 146).
    for (int k = 0; k < 6; k++) {
        // NOLINTBEGIN(bugprone-integer-division): a grid of whole cells
        fill(
            img,
            [=](double x, double y) { return sd_circle(x, y, 236 + (k % 3) * 16, 130 + (k / 3) * 16, 3.5); },
            pale, 0.6);
        // NOLINTEND(bugprone-integer-division)
    }
    Figure f{160, 80, 1.0, {226, 176, 140}, {110, 70, 40}, {230, 120, 40}};
    figure(img, f);
    // The smile painted here disappears under the beard, which covers the face from 9 below the
    // centre; a mouth is put back on top afterwards.
    face(img, f, f.hair);
    // Beard.
    fill(
        img,
        [=](double x, double y) {
            return sd_and(sd_ellipse(x, y, f.x, f.y + 12, 25, 24), below(y, f.y + 9));
        },
        f.hair);
    fill(
        img, [=](double x, double y) { return sd_ellipse(x, y, f.x, f.y + 14, 7, 2.5); },
        darker(f.skin, 0.7));
    // Beanie with a turned-up rim.
    fill(
        img,
        [=](double x, double y) {
            return sd_and(sd_ellipse(x, y, f.x, f.y - 14, 28, 28), above(y, f.y - 14));
        },
        Rgb{40, 50, 70});
    // Wider than the dome and laid across its straight lower edge, so the cut does not show.
    fill(
        img, [=](double x, double y) { return sd_box(x, y, f.x, f.y - 15, 29, 5, 3); }, Rgb{60, 72, 96});
    lettering(img, "Grusk", "design", pale);
    return save("grusk-photo", img);
}

// The group: four figures under a night sky.
bool qev()
{
    RgbImage img(W, H);
    gradient(img, Rgb{6, 8, 28}, Rgb{52, 34, 92});
    Rng rng(501);
    for (int k = 0; k < 90; k++) {
        // Single pixels with x in 6..313 and y in 6..119, which keeps them clear of the frame and
        // the lettering.
        int x = 6 + rng.below(W - 12), y = 6 + rng.below(BAND_TOP - 60);
        double b = rng.range(0.3, 1.0);
        blend(img, x, y, Rgb{255, 250, 235}, b);
    }
    // A crescent: the second circle is shifted up and to the right, and what it covers is taken
    // out of the first.
    fill(
        img,
        [](double x, double y) { return sd_cut(sd_circle(x, y, 272, 40, 20), sd_circle(x, y, 282, 34, 17)); },
        Rgb{255, 240, 200});
    // Smaller copies in the colours of the single cards. Shoulders are wider than the spacing, so
    // each figure overlaps the one before it in this list.
    const Figure group[] = {
        {82, 112, 0.62, {232, 186, 150}, {52, 34, 26}, {214, 176, 64}},
        {134, 104, 0.66, {196, 140, 108}, {120, 40, 30}, {200, 60, 110}},
        {186, 106, 0.66, {150, 100, 72}, {24, 20, 20}, {40, 44, 60}},
        {238, 112, 0.62, {226, 176, 140}, {110, 70, 40}, {230, 120, 40}},
    };
    for (const Figure &f : group) {
        figure(img, f);
        face(img, f, f.hair);
        short_hair(img, f);
    }
    // Has to follow the figures, whose shoulders reach below the top of the band and must be
    // darkened by it.
    lettering(img, "qev", "thanks for watching", Rgb{180, 170, 255});
    return save("qev1", img);
}

} // namespace

bool make_credits()
{
    // Stops at the first card that fails; cards saved before it stay on disk.
    return morvane() && quendle() && ibrant() && grusk() && qev();
}

// The spiral and the point plotter: positions, strict clipping, colours.
#include "effects/spiral.h"
#include "effects/tables.h"
#include "frame_buffer.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>

namespace {

const double kPi = 3.14159265358979323846;

int lit_pixels(FrameBuffer &f)
{
    int n = 0;
    for (int i = 0; i < FrameBuffer::kPixels; i++)
        n += f.pixels()[i] != 0;
    return n;
}

TEST(Spiral, NoPointsStillSetsTheClip)
{
    FrameBuffer f;
    swidth = sheight = 0;
    spiral(f.pixels(), 0, 0.0, 0.1, 10.0, 1.0, 320, 240, 160, 120);
    EXPECT_EQ(swidth, 320);
    EXPECT_EQ(sheight, 240);
    EXPECT_EQ(lit_pixels(f), 0);
}

TEST(Spiral, SinglePointsAndStrictClip)
{
    struct Case {
        double angle, radius;
        int cx, cy;
        int x, y;
    }; // x < 0: nothing drawn
    const Case cases[] = {
        {0.0, 10.0, 160, 120, 170, 120},     {kPi, 10.0, 160, 120, 150, 120},
        {kPi, 0.5, 160, 120, 160, 120},      {0.0, 0.9, 160, 120, 160, 120},
        {0.0, 10.0, 309, 120, 319, 120},     {0.0, 10.0, 310, 120, -1, 0},
        {kPi, 10.0, 10, 120, -1, 0},         {kPi, 10.0, 11, 120, 1, 120},
        {-kPi / 2, 10.0, 160, 10, -1, 0},    {-kPi / 2, 10.0, 160, 11, 160, 1},
        {kPi / 2, 10.0, 160, 229, 160, 239}, {kPi / 2, 10.0, 160, 230, -1, 0},
        {0.0, 1e30, 160, 120, -1, 0},        {0.0, -1e30, 160, 120, -1, 0},
    };
    for (const Case &c : cases) {
        FrameBuffer f;
        spiral(f.pixels(), 1, c.angle, 0.0, c.radius, 0.0, 320, 240, c.cx, c.cy);
        if (c.x < 0) {
            EXPECT_EQ(lit_pixels(f), 0) << c.angle << " " << c.radius << " " << c.cx << "," << c.cy;
        } else {
            EXPECT_EQ(lit_pixels(f), 1) << c.angle << " " << c.radius;
            EXPECT_EQ(f.at(c.x, c.y), 255) << c.x << "," << c.y;
        }
        EXPECT_TRUE(f.margins_clear());
    }
}

TEST(Spiral, StepsAdvanceForSkippedPointsToo)
{
    // Half a turn per point: the points alternate sides of a centre near
    // the left edge, and the skipped ones still advance the radius.
    FrameBuffer f;
    spiral(f.pixels(), 3, kPi, kPi, 20.0, 5.0, 320, 240, 10, 100);
    EXPECT_EQ(f.at(35, 100), 255); // the second point, at radius 25
    EXPECT_EQ(lit_pixels(f), 1);

    // A quarter turn per point with a growing radius draws a square spiral.
    FrameBuffer g;
    spiral(g.pixels(), 4, 0.0, kPi / 2, 10.0, 10.0, 320, 240, 160, 120);
    EXPECT_EQ(g.at(170, 120), 255);
    EXPECT_EQ(g.at(160, 140), 255); // 20 * cos(pi/2) truncates to 0
    EXPECT_EQ(g.at(130, 120), 255); // 30 * sin(pi) is a tiny positive number
    EXPECT_EQ(g.at(160, 80), 255);
    EXPECT_EQ(lit_pixels(g), 4);
}

TEST(Spiral, PlotPointClipsAgainstTheLastSpiral)
{
    FrameBuffer f;
    swidth = sheight = 0;
    plot_point(5.0, 5.0, 255, f.pixels(), 10, 10);
    EXPECT_EQ(lit_pixels(f), 0);

    spiral(f.pixels(), 0, 0.0, 0.0, 0.0, 0.0, 320, 240, 0, 0);
    plot_point(5.7, 6.9, 300, f.pixels(), 10, 20);
    EXPECT_EQ(f.at(15, 26), 44);
    plot_point(-0.5, 3.0, 7, f.pixels(), 1, 1); // truncates to column 1
    EXPECT_EQ(f.at(1, 4), 7);
    plot_point(-1.0, 3.0, 7, f.pixels(), 1, 1);  // column 0
    plot_point(3.0, 0.0, 7, f.pixels(), 1, 240); // row 240
    plot_point(1e300, 3.0, 7, f.pixels(), 0, 1);
    EXPECT_EQ(lit_pixels(f), 2);
    EXPECT_TRUE(f.margins_clear());
}

// The compiler may turn the spiral's cos and sin of one angle into one
// sincos call. The points must be those of the two separate calls, made
// here through pointers the compiler cannot see through, for the angles,
// steps and radii the psychadelic scene reaches and beyond.
TEST(Spiral, PointsEqualThoseOfSeparateSineAndCosine)
{
    double (*volatile cosine)(double) = cos;
    double (*volatile sine)(double) = sin;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> angles(-4000.0, 4000.0), steps(-3.0, 3.0), radii(0.0, 1.0);
    for (int round = 0; round < 400; round++) {
        const double angle0 = angles(rng), step = steps(rng), radius0 = radii(rng);
        FrameBuffer fast, want;
        spiral(fast.pixels(), 360, angle0, step, radius0, radius0, 320, 240, 160, 120);
        double angle = angle0, radius = radius0;
        for (int k = 0; k < 360; k++) {
            const double x = radius * cosine(angle), y = radius * sine(angle);
            const int64_t px = 160 + static_cast<int64_t>(x), py = 120 + static_cast<int64_t>(y);
            if (px > 0 && px < 320 && py > 0 && py < 240)
                want.at(static_cast<int>(px), static_cast<int>(py)) = 255;
            radius += radius0;
            angle += step;
        }
        ASSERT_EQ(fast.block, want.block) << round;
    }
}

} // namespace

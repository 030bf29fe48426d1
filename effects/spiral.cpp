// The spiral of points and the single point plotter.
#include "effects/spiral.h"

#include "effects/tables.h"

#include <cmath>
#include <cstdint>

// Truncates toward zero. Values beyond the 64-bit range (and NaN) come out
// far outside any clip area, so the clip tests reject them.
static int64_t truncate(double z)
{
    if (!(z > -9.0e18 && z < 9.0e18))
        return INT64_MIN / 2;
    return static_cast<int64_t>(z);
}

static bool inside(int64_t v, int limit)
{
    return v > 0 && v < limit;
}

void spiral(uint8_t *buffer, int count, double angle, double angle_step, double radius, double radius_step,
            int width, int height, int centre_x, int centre_y)
{
    swidth = width;
    sheight = height;
    for (int k = 0; k < count; k++) {
        int64_t x = centre_x + truncate(radius * cos(angle));
        if (inside(x, swidth)) {
            int64_t y = centre_y + truncate(radius * sin(angle));
            if (inside(y, sheight))
                buffer[x + y * swidth] = 255;
        }
        radius += radius_step;
        angle += angle_step;
    }
}

void plot_point(double x, double y, int colour, uint8_t *buffer, int offset_x, int offset_y)
{
    int64_t px = truncate(x) + offset_x;
    if (!inside(px, swidth))
        return;
    int64_t py = truncate(y) + offset_y;
    if (!inside(py, sheight))
        return;
    buffer[px + py * swidth] = static_cast<uint8_t>(colour);
}

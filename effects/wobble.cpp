// The cosine wobble, in double precision.
#include "effects/wobble.h"

#include <cmath>
#include <cstddef>

// Truncation toward zero gives at least 1 and less than limit exactly when
// the value itself lies in [1, limit); NaN fails both tests.
static bool in_range(double z, int limit)
{
    return z >= 1.0 && z < limit;
}

void wobble(const uint8_t *source, uint8_t *destination, double amplitude, double phase, double step,
            int width, int height)
{
    if (height <= 0)
        return;
    double row_phase = 0.0;
    double pixel_phase = 0.0;
    for (int i = 0; i < height; i++) {
        if (i != 0)
            row_phase += step;
        const double u = static_cast<double>(i) + amplitude * cos(row_phase + phase);
        if (width <= 0)
            continue;
        if (!in_range(u, height)) {
            for (int j = 0; j < width; j++)
                pixel_phase += step;
            continue;
        }
        const uint8_t *row = source + static_cast<ptrdiff_t>(static_cast<int>(u)) * width;
        uint8_t *out = destination + static_cast<ptrdiff_t>(i) * width;
        for (int j = 0; j < width; j++) {
            const double x = static_cast<double>(j) + amplitude * cos(pixel_phase + phase);
            if (in_range(x, width))
                out[j] = row[static_cast<int>(x)];
            pixel_phase += step;
        }
    }
}

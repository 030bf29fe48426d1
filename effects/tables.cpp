// Builds the trigonometric tables once at start-up.
#include "effects/tables.h"

#include <cmath>
#include <cstdlib>

int32_t *costable = nullptr;
int32_t *sintable = nullptr;
int swidth = 0;
int sheight = 0;

int init_math()
{
    // Built again for every show (a looping show runs several).
    free(costable);
    costable = sintable = nullptr;
    int32_t *block = static_cast<int32_t *>(calloc(512, sizeof(int32_t)));
    if (!block) {
        costable = nullptr;
        return 0;
    }
    costable = block;
    sintable = block + 256;
    const double step = 0.02454369260617026; // pi / 128
    for (int i = 0; i < 256; i++) {
        double a = i * step;
        costable[i] = static_cast<int32_t>(cos(a) * 256.0);
        sintable[i] = static_cast<int32_t>(sin(a) * 256.0);
    }
    return 1;
}

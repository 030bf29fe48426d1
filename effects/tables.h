// Sine and cosine tables in 8.8 fixed point, 256 steps per turn, and the
// clip size of the point plotters.
#pragma once
#include <cstdint>

extern int32_t *costable;
extern int32_t *sintable;
extern int swidth;
extern int sheight;

// Builds both tables in one block. Returns 1, or 0 when allocation fails.
int init_math();

// Any integer angle is valid: only its low eight bits are used.
inline int cos_lookup(int angle)
{
    return costable[angle & 255];
}
inline int sin_lookup(int angle)
{
    return sintable[angle & 255];
}

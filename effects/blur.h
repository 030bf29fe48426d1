// Averaging filters over 8-bit frame buffers. Neighbours are addressed by
// linear offset, so the caller provides readable memory around the area.
#pragma once
#include <cstdint>

// Each pixel of a 320 x 240 frame becomes the mean of its eight neighbours
// (centre excluded), truncated. Reads the guard rows and the spare byte
// before and after them.
void blur_opt(const uint8_t *source, uint8_t *destination);

// Mean of the four neighbours at p +- dx and p +- dy rows.
void blur_cross(const uint8_t *source, uint8_t *destination, int width, int height, int dx, int dy);

// Mean of the eight points on the ring of the rectangle 2*dx by 2*dy around p.
void blur_ring(const uint8_t *source, uint8_t *destination, int width, int height, int dx, int dy);

// One pixel at a time, for any target; blur_opt uses a vector path where the
// target has one and gives the same bytes.
void blur_opt_plain(const uint8_t *source, uint8_t *destination);

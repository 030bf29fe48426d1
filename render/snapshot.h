// One frame of a rendering saved as a picture.
#pragma once
#include <cstdint>
#include <string>

// Writes 320 x 240 palette indices in their 256 RGB colours to path as a
// binary PPM; false with a one-line message in error when it cannot.
bool save_picture(const std::string &path, const uint8_t *pixels, const uint8_t *colours, std::string &error);

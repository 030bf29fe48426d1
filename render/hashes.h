// The hash list of a rendering: a hash of every frame (its pixels and
// colours) and of every second of sound, for checking the show frame by frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Opens the list at path, called name in messages; false with a one-line
// message in error.
bool hashes_open(const std::string &path, const std::string &name, std::string &error);
bool hashes_open_now();
// Frame number `frame` of scene, 76800 palette indices and 768 colour bytes.
// False with a one-line message in error when the list cannot be written.
bool hashes_frame(long frame, const uint8_t *pixels, const uint8_t *colours, const char *scene,
                  std::string &error);
// Stereo samples of 16 bits as mixed; their hashes are kept a second at a time.
void hashes_sound(const int16_t *samples, size_t count);
// Writes the seconds' hashes and closes the list; false with a one-line
// message in error when any of it could not be written.
bool hashes_close(std::string &error);

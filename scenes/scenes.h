// The eight scenes of the show, called in this order by the show thread, and
// the palettes they build for themselves.
#pragma once
#include <cstdint>

struct Palette;

void intro(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void psychadelic(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void jupiter(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void bump(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void rotozoom(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void fuse(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void rain(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void credits(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);

// Fills the palette's count colours from three sine waves: component angle
// start + j * (start >> 1) for colour j, byte |(sine * 65280) >> 16|.
// Does nothing for a null palette or one without colours.
void make_sine_palette(Palette *palette, int red_start, int green_start, int blue_start);

// Sets the bump scene's warm palette on the screen at once: colour i is
// red i, green i / 3, blue i / 5.
void set_bump_palette();

// Writes the rain's 256 blues into colours (768 bytes): colour i is
// red i >> 1, green (2 * i) / 3, blue i.
void make_rain_palette(uint8_t *colours);

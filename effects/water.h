// A water surface: two pages of signed 16-bit heights that take turns, each
// step computing one page from the other with damping.
#pragma once
#include <cstdint>

struct Water {
    int width;
    int height;
    int current;    // page that water_page returns: 0 or 1
    int16_t *page0; // row 0 of page 0; a zero guard row lies above and below
    int16_t *page1;
};

// A zero-filled width x height water with current 0, or null after a message.
Water *new_water(int width, int height);
// The current page, or null after a message when current is not 0 or 1.
int16_t *water_page(Water *water);
// One step with the given damping shift (0 to 31). Returns 1, or 0 after a
// message when water is null or its current page is not 0 or 1.
int move_water(Water *water, int damping);
// Releases both pages and the record. Returns 1, or 0 for null.
int del_water(Water *water);
// Sets the 3 x 3 block with top-left (x, y) of the current page to 256, when
// 3 <= x <= width - 3 and 3 <= y <= height - 3.
void splash_water(Water *water, int x, int y);
// Writes the low eight bits of |height| of every value of the current page.
void draw_water(Water *water, uint8_t *destination);

// One value at a time, for any target; move_water and draw_water use vector
// paths where the target has them and give the same values.
int move_water_plain(Water *water, int damping);
void draw_water_plain(Water *water, uint8_t *destination);

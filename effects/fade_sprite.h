// Step-by-step fades of palette indices on a canvas sprite: a picture rising
// out of the canvas, and the canvas returning to a background under a mask.
#pragma once
#include "image/sprite.h"

#include <cstdint>

// Under the picture's non-key pixels placed at (x, y), canvas pixels below the
// picture's value climb toward it by at most step. type must be 1, 2 or 3.
// Returns 1 if any canvas pixel changed. The area is clipped to the canvas.
int fade_sprite_in(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type);
// The same with the picture centred on the canvas.
int fade_sprite_center_in(Sprite canvas, Sprite picture, int step, unsigned type);

// Under the mask's non-key pixels placed at (x, y), canvas pixels move toward
// the background pixel at the same canvas position by at most step. The area
// is clipped to the canvas and to the background.
int fade_sprite_out(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step, unsigned type);
// The same with the mask centred on the canvas.
int fade_sprite_center_out(Sprite canvas, Sprite background, Sprite mask, int step, unsigned type);

// One pixel at a time, for any target; the forms above use a vector path
// where the target has one and give the same result.
int fade_sprite_in_plain(Sprite canvas, Sprite picture, int x, int y, int step, unsigned type);
int fade_sprite_out_plain(Sprite canvas, Sprite background, Sprite mask, int x, int y, int step,
                          unsigned type);

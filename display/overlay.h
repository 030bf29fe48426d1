// The indicator over the window's picture: drawn into the window's surface
// for a present and taken away after it, so that no frame told to the layer
// above, recorded or hashed holds it.
#pragma once

struct SDL_Color;

// For about a second from the next live present (and for as long as the show
// is held paused), a small box at the picture's top left corner shows text
// (capitals, digits and the signs of display/indicator.h) and, when levels > 0,
// a bar of `level` lit cells of `levels`.
void gfx_indicate(const char *text, int level, int levels);
// Counts the changes of what the indicator shows (to present it again while
// the picture is held).
unsigned gfx_indicator_changes();
// Draws the indicator into the window's surface for the present about to be
// made (colours: those the present gives over the surface's own, count of
// them), and takes it away again after it.
void overlay_before_present(const SDL_Color *colours, int count);
void overlay_before_present();
void overlay_after_present();

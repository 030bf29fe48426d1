// The display the window is to open on, before SDL opens it: whether
// anything answers there, and how the show ends should its X server go away.
#pragma once

// When the show is to open a window on X or Wayland (DISPLAY or
// WAYLAND_DISPLAY set, and no other video driver chosen through
// SDL_VIDEODRIVER): true when one of them answers, else false with a line
// that says so (SDL would otherwise fall back to no picture at all). Where
// the X server answers, its loss later ends the program with a line of its
// own and status 4 (see display_lost). True at once in a browser tab.
bool display_answers();

// The viewer's input: the keys, clicks and window events read from the
// window, reported as keys; the display decides nothing about the show.
#pragma once

// Space, Right or Page Down, Left or Page Up, Home, Escape or Q (their
// release) or the window's close button as stop, F, F11 or a double click
// as fullscreen (not in a browser tab, where the page owns fullscreen), M as
// mute, + (or =) and - (also the keypad's) as louder and softer.
enum class ShowKey { pause, next, previous, start, stop, fullscreen, mute, louder, softer };
// Reads the window's pending events: each key to `key`, in order; a new
// window size, or a part of the window shown again, presents the picture
// again. Does nothing without a window.
void gfx_read_input(void (*key)(ShowKey));

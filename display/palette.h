// Display palettes: making, loading, capturing and releasing them, loading
// one into the screen's colour map, and stepping one toward another.
#pragma once
#include <cstdint>

struct Palette {
    uint8_t *colors; // count RGB triplets, 0..255 each; owned
    uint16_t first;  // first colour index the entries are meant for
    uint16_t count;  // number of colours
    uint8_t type;    // 0: RGB triplets; 1..3 recognised, no effect; others rejected
};

// A zero-filled palette (no colours), or null.
Palette *new_palette_struct();
// Releases the colours and the record; null prints a message.
void unload_palette(Palette *palette);
// Loads a .pal file; the palette takes over the file's colour block. Null on failure.
Palette *load_palette(const char *path);
// A new palette holding the 256 colours the screen shows now, or null.
Palette *get_palette();
// Loads the palette's colours (at most 256) into the screen's colour map
// from colour 0 on.
void set_palette(const Palette *palette);
// Moves each of the 3 * count bytes of current toward target by at most
// step, landing exactly on it. Returns 1 if any byte differed, else 0.
int fade_pal(uint8_t *current, const uint8_t *target, int count, int step);

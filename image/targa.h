// Targa (TGA) pictures: read and written as they stand (header,
// identification field, colour map, pixel block), and wrapped in sprites.
#pragma once
#include <cstdint>

struct Sprite;

struct Targa {
    uint8_t id_length;
    uint8_t colormap_type;
    uint8_t image_type;
    uint16_t colormap_first;
    uint16_t colormap_length;
    uint8_t colormap_bits;
    uint16_t x_origin;
    uint16_t y_origin;
    uint16_t width;
    uint16_t height;
    uint8_t bits;
    uint8_t descriptor;
    uint8_t *ident;    // id_length bytes; owned
    uint8_t *colormap; // colormap_length entries of (colormap_bits + 7) / 8 bytes; owned
    uint8_t *data;     // width * height pixels of (bits + 7) / 8 bytes; owned
};

// Reads a Targa file without interpreting it; a short file leaves its
// missing bytes 0. Null on failure.
Targa *load_targa(const char *path);
// Writes the record: 1 when the file was opened and written, else 0. An
// existing file is overwritten from its start and not truncated.
int save_targa(const Targa *targa, const char *path);
// A sprite (key 0) sharing the record's pixel block, or null: the block is
// then released exactly once, through the record or the sprite.
Sprite *sprite_from_targa(const Targa *targa);
// Releases the three blocks and the record; null prints a message.
void unload_targa(Targa *targa);

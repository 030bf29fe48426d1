// Picture (.img) and palette (.pal) files: the in-memory records and the
// operations that read, write, make and release them.
#pragma once
#include <cstdint>

// A .img file in memory: width x height palette indices, top row first.
struct Image {
    uint16_t width;
    uint16_t height;
    uint8_t *pixels; // owned; null in a new record or once taken over
};

// A .pal file in memory: count RGB triplets meant for colours from first on.
struct ImagePalette {
    uint8_t first;
    uint16_t count;
    uint8_t *colors; // count * 3 bytes; owned; null in a new record or once taken over
};

// Readers: a new record, or null (a message is printed unless the magic is wrong).
// A file cut short loads with its missing bytes 0. A picture with width or
// height 0, or a palette with count 0, loads as an empty record.
Image *imload_image(const char *path);
ImagePalette *imload_palette(const char *path);

// Release the record and its block (if any). The record must not be null.
void imfree_image(Image *image);
void imfree_palette(ImagePalette *palette);

// Zero-filled records with no block, or null.
Image *imnew_image();
ImagePalette *imnew_palette();

// Writers: 1 when the file was opened and written, else 0. An existing file
// is overwritten from its start and not truncated.
int imsave_image(const Image *image, const char *path);
int imsave_palette(const ImagePalette *palette, const char *path);

// Reading and writing the .img picture and .pal palette files with
// unbuffered file access; all numbers in the files are little-endian.
#include "image/imgfile.h"

#include "image/fileio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A file that ends inside the number leaves the missing bytes 0, so the result is still defined.
// The bytes 0x40 0x01 give 0x40 + 0x01 * 256 = 320; if only the first arrives, the result is 64.
uint16_t read_u16(int fd)
{
    uint8_t b[2] = {0, 0};
    read_full(fd, b, 2);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Splitting the value by shifts puts the low byte first whatever the byte order of the machine:
// 320 goes out as 0x40, 0x01, which read_u16 joins again.
void write_u16(int fd, uint16_t v)
{
    uint8_t b[2] = {static_cast<uint8_t>(v & 0xff), static_cast<uint8_t>(v >> 8)};
    write_full(fd, b, 2);
}

// A zero-filled block of size bytes; a size of 0 still gets a (1-byte)
// block so that a loaded record always has one.
uint8_t *alloc_block(size_t size)
{
    return static_cast<uint8_t *>(calloc(size ? size : 1, 1));
}

// Reads the magic and tells whether all of it arrived and matches.
bool read_magic(int fd, const char *magic, size_t len)
{
    // Holds the longest magic the loaders pass, 5 bytes; len must not exceed 8.
    char got[8] = {};
    return read_full(fd, got, len) == len && memcmp(got, magic, len) == 0;
}

int create_file(const char *path)
{
    // Without O_TRUNC a longer old file keeps its tail. The loaders don't notice, since they read
    // only as many bytes as the header's sizes call for.
    int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        printf("Error creating file: %s\n", path);
    return fd;
}

} // namespace

Image *imnew_image()
{
    // The zeroed record has a null block pointer, which lets imfree_image release it at any stage
    // of a failed load.
    Image *image = static_cast<Image *>(calloc(1, sizeof(Image)));
    if (!image)
        printf("Error allocating %zu bytes for image structure\n", sizeof(Image));
    return image;
}

ImagePalette *imnew_palette()
{
    ImagePalette *palette = static_cast<ImagePalette *>(calloc(1, sizeof(ImagePalette)));
    if (!palette)
        printf("Error allocating %zu bytes for palette structure\n", sizeof(ImagePalette));
    return palette;
}

void imfree_image(Image *image)
{
    free(image->pixels);
    free(image);
}

void imfree_palette(ImagePalette *palette)
{
    free(palette->colors);
    free(palette);
}

Image *imload_image(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        printf("Error opening image: %s\n", path);
        return nullptr;
    }
    Image *image = imnew_image();
    if (!image) {
        close(fd);
        return nullptr;
    }
    // A file shorter than the magic is refused here too, while one cut off later still loads.
    if (!read_magic(fd, "IMAGE", 5)) {
        imfree_image(image);
        close(fd);
        return nullptr;
    }
    image->width = read_u16(fd);
    image->height = read_u16(fd);
    // The cast comes before the multiplication because two 16-bit factors would be multiplied as
    // int, and 65535 * 65535 = 4294836225 doesn't fit in one.
    size_t size = size_t(image->width) * image->height;
    image->pixels = alloc_block(size);
    if (!image->pixels) {
        printf("Error allocating %zu bytes for image data\n", size);
        imfree_image(image);
        close(fd);
        return nullptr;
    }
    // The count read is ignored: pixels that didn't arrive keep the zeros from alloc_block.
    read_full(fd, image->pixels, size);
    close(fd);
    return image;
}

ImagePalette *imload_palette(const char *path)
{
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        printf("Error opening palette: %s\n", path);
        return nullptr;
    }
    ImagePalette *palette = imnew_palette();
    if (!palette) {
        close(fd);
        return nullptr;
    }
    if (!read_magic(fd, "PAL", 3)) {
        imfree_palette(palette);
        close(fd);
        return nullptr;
    }
    // If the file ends here, first keeps the 0 from the zeroed record and count becomes 0.
    read_full(fd, &palette->first, 1);
    palette->count = read_u16(fd);
    size_t size = size_t(palette->count) * 3;
    palette->colors = alloc_block(size);
    if (!palette->colors) {
        printf("Error allocating %zu bytes for palette data\n", size);
        imfree_palette(palette);
        close(fd);
        return nullptr;
    }
    read_full(fd, palette->colors, size);
    close(fd);
    return palette;
}

int imsave_image(const Image *image, const char *path)
{
    if (!image) {
        printf("Invalid image data\n");
        return 0;
    }
    int fd = create_file(path);
    if (fd < 0)
        return 0;
    write_full(fd, "IMAGE", 5);
    write_u16(fd, image->width);
    write_u16(fd, image->height);
    size_t size = size_t(image->width) * image->height;
    // A record without a block writes just its 9 header bytes.
    if (image->pixels)
        write_full(fd, image->pixels, size);
    close(fd);
    return 1;
}

int imsave_palette(const ImagePalette *palette, const char *path)
{
    if (!palette) {
        printf("Invalid palette data\n");
        return 0;
    }
    int fd = create_file(path);
    if (fd < 0)
        return 0;
    // The order must match imload_palette: magic, first, count, then the triplets from byte 6 on.
    write_full(fd, "PAL", 3);
    write_full(fd, &palette->first, 1);
    write_u16(fd, palette->count);
    size_t size = size_t(palette->count) * 3;
    if (palette->colors)
        write_full(fd, palette->colors, size);
    close(fd);
    return 1;
}

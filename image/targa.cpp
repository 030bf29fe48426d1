// Targa import and export: the 18-byte little-endian header, then the
// identification field, the colour map and the pixel block, copied as they
// stand; nothing is decoded or converted.
#include "image/targa.h"

#include "image/fileio.h"
#include "image/sprite.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes taken by an entry of the given number of bits; a remainder counts
// as one more byte.
size_t entry_bytes(uint8_t bits)
{
    return (size_t(bits) + 7) / 8;
}

size_t colormap_size(const Targa *t)
{
    return size_t(t->colormap_length) * entry_bytes(t->colormap_bits);
}

size_t data_size(const Targa *t)
{
    return size_t(t->width) * t->height * entry_bytes(t->bits);
}

uint16_t get_u16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put_u16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Allocates a zero-filled block of size bytes (a 1-byte one for size 0) and
// fills it from the file. Null, with the message, when it cannot be had.
uint8_t *read_block(int fd, size_t size)
{
    uint8_t *block = static_cast<uint8_t *>(calloc(size ? size : 1, 1));
    if (!block) {
        printf("Error allocating %zu bytes for newfile->ident.\n", size);
        return nullptr;
    }
    read_full(fd, block, size);
    return block;
}

} // namespace

Targa *load_targa(const char *path)
{
    Targa *t = static_cast<Targa *>(calloc(1, sizeof(Targa)));
    if (!t) {
        printf("Error allocating %zu bytes for newfile.\n", sizeof(Targa));
        return nullptr;
    }
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        printf("Error loading targa: %s \n", path);
        free(t);
        return nullptr;
    }
    uint8_t h[18] = {};
    read_full(fd, h, sizeof h);
    t->id_length = h[0];
    t->colormap_type = h[1];
    t->image_type = h[2];
    t->colormap_first = get_u16(h + 3);
    t->colormap_length = get_u16(h + 5);
    t->colormap_bits = h[7];
    t->x_origin = get_u16(h + 8);
    t->y_origin = get_u16(h + 10);
    t->width = get_u16(h + 12);
    t->height = get_u16(h + 14);
    t->bits = h[16];
    t->descriptor = h[17];

    if (!(t->ident = read_block(fd, t->id_length)) || !(t->colormap = read_block(fd, colormap_size(t))) ||
        !(t->data = read_block(fd, data_size(t)))) {
        close(fd);
        unload_targa(t);
        return nullptr;
    }
    close(fd);
    return t;
}

int save_targa(const Targa *t, const char *path)
{
    if (!t) {
        printf("Invalid data for saving.\n");
        return 0;
    }
    int fd = open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        printf("Error creating file: %s \n", path);
        return 0;
    }
    uint8_t h[18];
    h[0] = t->id_length;
    h[1] = t->colormap_type;
    h[2] = t->image_type;
    put_u16(h + 3, t->colormap_first);
    put_u16(h + 5, t->colormap_length);
    h[7] = t->colormap_bits;
    put_u16(h + 8, t->x_origin);
    put_u16(h + 10, t->y_origin);
    put_u16(h + 12, t->width);
    put_u16(h + 14, t->height);
    h[16] = t->bits;
    h[17] = t->descriptor;
    write_full(fd, h, sizeof h);
    if (t->ident)
        write_full(fd, t->ident, t->id_length);
    if (t->colormap)
        write_full(fd, t->colormap, colormap_size(t));
    if (t->data)
        write_full(fd, t->data, data_size(t));
    close(fd);
    return 1;
}

Sprite *sprite_from_targa(const Targa *t)
{
    if (!t) {
        printf("Invalid data supplied to function sprite_from_targa()\n");
        return nullptr;
    }
    Sprite *sprite = new_sprite_struct();
    if (!sprite)
        return nullptr;
    sprite->pixels = t->data;
    sprite->width = t->width;
    sprite->height = t->height;
    sprite->key = 0;
    return sprite;
}

void unload_targa(Targa *t)
{
    if (!t) {
        printf("Cannot unload NULL targa\n");
        return;
    }
    free(t->ident);
    free(t->colormap);
    free(t->data);
    free(t);
}

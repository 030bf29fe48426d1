// Making and releasing sprites: empty, loaded from a picture file, wrapped
// around a pixel block or around an image's pixels.
#include "image/sprite.h"

#include "image/imgfile.h"

#include <cstdio>
#include <cstdlib>

Sprite *new_sprite_struct()
{
    Sprite *sprite = static_cast<Sprite *>(calloc(1, sizeof(Sprite)));
    if (!sprite)
        printf("Error allocating %zu bytes for sprite structure.\n", sizeof(Sprite));
    return sprite;
}

Sprite *load_sprite(const char *path)
{
    Image *image = imload_image(path);
    if (!image)
        return nullptr;
    Sprite *sprite = new_sprite_struct();
    if (!sprite) {
        // The image still owns its pixels at this point, so this releases the record and the block
        // together.
        imfree_image(image);
        return nullptr;
    }
    sprite->pixels = image->pixels;
    // Ownership has moved to the sprite. Without this line imfree_image below would free the block
    // the sprite now points to.
    image->pixels = nullptr;
    sprite->width = image->width;
    sprite->height = image->height;
    sprite->key = 0;
    imfree_image(image);
    return sprite;
}

void unload_sprite(Sprite *sprite)
{
    if (!sprite) {
        printf("Cannot unload NULL sprite\n");
        return;
    }
    // The block must come from malloc or calloc, or be null.
    free(sprite->pixels);
    free(sprite);
}

Sprite *new_sprite(uint8_t *pixels, uint32_t width, uint32_t height, uint8_t key)
{
    // On failure pixels is neither stored nor freed, so the caller still has to release it.
    Sprite *sprite = new_sprite_struct();
    if (!sprite)
        return nullptr;
    sprite->pixels = pixels;
    sprite->width = width;
    sprite->height = height;
    sprite->key = key;
    return sprite;
}

Sprite *sprite_from_image(const Image *image)
{
    if (!image) {
        printf("Invalid data supplied to function sprite_from_image()\n");
        return nullptr;
    }
    Sprite *sprite = new_sprite_struct();
    if (!sprite)
        return nullptr;
    // Only the pointer is copied, and the image keeps its own. Calling both imfree_image and
    // unload_sprite would free the block twice.
    sprite->pixels = image->pixels;
    sprite->width = image->width;
    sprite->height = image->height;
    sprite->key = 0;
    return sprite;
}

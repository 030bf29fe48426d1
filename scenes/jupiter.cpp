// The jupiter scene, and the still-picture sequence it shares with fuse: one
// picture presented once, then only palette fades around a hold that lasts
// until the music's next marker.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "image/blit.h"
#include "image/sprite.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstdlib>
#include <cstring>

void still_picture(uint8_t *screen_buffer, const char *picture_path, const char *palette_path)
{
    noexit.store(1, std::memory_order_relaxed);

    Palette *current = get_palette();
    Sprite *picture = load_sprite(picture_path);
    Palette *picture_palette = load_palette(palette_path);
    uint8_t *black = static_cast<uint8_t *>(calloc(768, 1));
    const uint8_t *to_black = black ? black : no_colours;

    // The fade in covers 256 colours whatever the file holds.
    uint8_t target[768];
    fill_fade_target(picture_palette, target);

    fade_fully(current, to_black, 256, 20, 1);

    show_picture_once(picture, screen_buffer);

    while (fade_step(current, target, 256, 20))
        show_wait(1);
    if (picture_palette)
        unload_palette(picture_palette);

    show_wait(1);
    while (noexit.load(std::memory_order_relaxed))
        show_wait(10);

    fade_fully(current, to_black, 256, 10, 1);

    free(black);
    if (current)
        unload_palette(current);
}

void jupiter(uint8_t *screen_buffer, uint8_t *, uint8_t *)
{
    still_picture(screen_buffer, "data/jupiter.img", "data/jupiter.pal");
}

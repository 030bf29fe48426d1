// The credits: five still pictures, each brought in by a fade to black, one
// presentation and a fade in of its own palette, held until the music's next
// marker; then a slow fade to black.
#include "scenes/scenes.h"

#include "display/palette.h"
#include "display/present.h"
#include "image/blit.h"
#include "image/sprite.h"
#include "scenes/common.h"
#include "sync/flags.h"

#include <cstdlib>
#include <cstring>

void credits(uint8_t *screen_buffer, uint8_t *, uint8_t *)
{
    static const char *const picture_paths[5] = {
        "data/morvane.img",     "data/quendle-photo.img", "data/ibrant-photo.img",
        "data/grusk-photo.img", "data/qev1.img",
    };
    static const char *const palette_paths[5] = {
        "data/morvane.pal",     "data/quendle-photo.pal", "data/ibrant-photo.pal",
        "data/grusk-photo.pal", "data/qev1.pal",
    };

    noexit.store(1, std::memory_order_relaxed);

    Palette *current = get_palette();
    uint8_t *black = static_cast<uint8_t *>(calloc(768, 1));
    const uint8_t *to_black = black ? black : no_colours;
    Palette *palette = load_palette(palette_paths[0]);
    Sprite *picture = load_sprite(picture_paths[0]);

    for (int i = 0; i < 5; i++) {
        fade_fully(current, to_black, 256, 10, 1);

        show_picture_once(picture, screen_buffer);
        picture = nullptr;

        fade_fully(current, fade_colours(palette), fade_count(palette), 10, 1);
        if (palette)
            unload_palette(palette);
        palette = nullptr;

        // The next pair loads while this picture is held.
        if (i < 4) {
            picture = load_sprite(picture_paths[i + 1]);
            palette = load_palette(palette_paths[i + 1]);
        }

        while (noexit.load(std::memory_order_relaxed))
            show_wait(100);
        noexit.store(1, std::memory_order_relaxed);
    }

    fade_fully(current, to_black, 256, 2, 2);

    if (current)
        unload_palette(current);
    free(black);
}

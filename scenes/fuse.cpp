// The fuse scene: a still picture faded in and out through the palette, held
// until the music's next marker.
#include "scenes/scenes.h"

#include "scenes/common.h"

void fuse(uint8_t *screen_buffer, uint8_t *, uint8_t *)
{
    still_picture(screen_buffer, "data/fused.img", "data/fused.pal");
}

// The fuse scene (not drawn yet).
#include "scenes/scenes.h"

void fuse(uint8_t *, uint8_t *, uint8_t *) {}

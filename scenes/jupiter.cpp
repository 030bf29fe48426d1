// The jupiter scene (not drawn yet).
#include "scenes/scenes.h"

void jupiter(uint8_t *, uint8_t *, uint8_t *) {}

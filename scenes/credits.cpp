// The credits scene (not drawn yet).
#include "scenes/scenes.h"

void credits(uint8_t *, uint8_t *, uint8_t *) {}

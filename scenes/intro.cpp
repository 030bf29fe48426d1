// The intro scene (not drawn yet).
#include "scenes/scenes.h"

void intro(uint8_t *, uint8_t *, uint8_t *) {}

// The rotozoom scene (not drawn yet).
#include "scenes/scenes.h"

void rotozoom(uint8_t *, uint8_t *, uint8_t *) {}

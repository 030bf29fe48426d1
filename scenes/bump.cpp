// The bump scene (not drawn yet).
#include "scenes/scenes.h"

void bump(uint8_t *, uint8_t *, uint8_t *) {}

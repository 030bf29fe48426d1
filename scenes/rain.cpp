// The rain scene (not drawn yet).
#include "scenes/scenes.h"

void rain(uint8_t *, uint8_t *, uint8_t *) {}

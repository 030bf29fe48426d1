// The psychadelic scene (not drawn yet).
#include "scenes/scenes.h"

void psychadelic(uint8_t *, uint8_t *, uint8_t *) {}

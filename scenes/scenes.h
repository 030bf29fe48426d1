// The eight scenes of the show, called in this order by the show thread.
#pragma once
#include <cstdint>

void intro(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void psychadelic(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void jupiter(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void bump(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void rotozoom(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void fuse(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void rain(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);
void credits(uint8_t *screen_buffer, uint8_t *temp1_buffer, uint8_t *temp2_buffer);

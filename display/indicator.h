// The small sign over the window's picture after a key (pause, the scene
// jumped to, the volume): drawn into the presented picture and taken away
// again, in a bitmap face of this program's own.
#pragma once
#include <cstdint>

// Signs that the indicator's text may hold besides capitals, digits and spaces.
inline constexpr char sign_pause = '\x01';
inline constexpr char sign_play = '\x02';
inline constexpr char sign_speaker = '\x03';

// The part of the picture the indicator covers.
struct IndicatorArea {
    int x, y, width, height;
};

// Draws the text (5 x 7 glyphs; anything else than capitals, digits and the
// signs is a space) and, when levels > 0, a bar of `level` lit cells of
// `levels`, on a dark box at the top left corner of a 320 x 240 picture of
// palette indices whose rows are `pitch` bytes apart. The glyphs take the
// lightest of the 256 colours (768 bytes of RGB), the box the darkest. What
// the box covers is copied into `saved` (320 x 240 bytes) first.
IndicatorArea draw_indicator(uint8_t *pixels, int pitch, const uint8_t *colours, const char *text, int level,
                             int levels, uint8_t *saved);
// Puts back what draw_indicator covered.
void restore_indicator(uint8_t *pixels, int pitch, IndicatorArea area, const uint8_t *saved);

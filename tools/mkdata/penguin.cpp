// The rotozoom texture: a 64 x 64 pixel-art penguin on an ice floe, on a
// snowy background that repeats seamlessly in both directions.
#include "tools/mkdata/gen.h"

namespace {

// The values serve both as the pixel values stored in the picture and as row numbers in colours,
// so the two lists must keep the same order. SKY has to stay 0 because a new Gray is zero-filled,
// and that fill is the background.
enum Colour {
    SKY,
    FLAKE,
    OUTLINE,
    BODY,
    BODY_LIGHT,
    BELLY,
    BELLY_SHADE,
    ORANGE,
    ORANGE_SHADE,
    EYE,
    PUPIL,
    CHEEK,
    FLOE,
    FLOE_SHADE,
    COLOURS
};

const uint8_t colours[COLOURS][3] = {
    {120, 176, 222}, {196, 228, 248}, {14, 18, 40},    {34, 40, 66},    {70, 82, 122},
    {246, 246, 250}, {198, 208, 226}, {252, 158, 36},  {206, 104, 22},  {255, 255, 255},
    {8, 8, 16},      {250, 146, 160}, {226, 242, 255}, {150, 196, 230},
};

// Tests the pixel's centre, hence the 0.5, so an ellipse with cx 32 is symmetric about the line
// between columns 31 and 32.
bool in_ellipse(int x, int y, double cx, double cy, double rx, double ry)
{
    double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
    return u * u + v * v <= 1;
}

} // namespace

bool make_penguin()
{
    const int N = 64;
    Gray pic(N, N);
    // Background: small snowflakes placed so that they wrap around the edges.
    const int flakes[][2] = {{4, 6}, {22, 2}, {46, 9}, {59, 27}, {3, 40}, {60, 47}, {12, 63}};
    for (const auto &f : flakes) {
        const int d[5][2] = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        // The modulo carries an arm over the edge: the flake at (12, 63) puts its lower arm in row
        // 0. Adding N first keeps the left operand from going negative for a flake at 0.
        for (const auto &o : d)
            pic.at((f[0] + o[0] + N) % N, (f[1] + o[1] + N) % N) = FLAKE;
    }
    // The floe.
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            // The inner ellipse is smaller and one pixel higher, so the shade shows mostly below:
            // in column 32 it fills rows 59 and 60 and none at the top.
            if (in_ellipse(x, y, 32, 55.5, 25, 6))
                pic.at(x, y) = in_ellipse(x, y, 32, 54.5, 24, 4.6) ? FLOE : FLOE_SHADE;
        }
    // The penguin, then its outline.
    Gray shape(N, N);
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            bool foot = in_ellipse(x, y, 26, 52.5, 5, 2.5) || in_ellipse(x, y, 38, 52.5, 5, 2.5);
            bool body = in_ellipse(x, y, 32, 35, 14, 18) || in_ellipse(x, y, 32, 19, 11, 11);
            bool flipper = in_ellipse(x, y, 18.5, 36, 3.5, 10) || in_ellipse(x, y, 45.5, 36, 3.5, 10);
            bool belly = in_ellipse(x, y, 32, 38, 9.5, 13.5) || in_ellipse(x, y, 32, 22.5, 8, 6);
            // Later parts override earlier ones: feet, then body and flippers, then belly. No part
            // is marked by -1, as 0 is already SKY.
            int c = -1;
            if (foot)
                c = y >= 53 ? ORANGE_SHADE : ORANGE;
            if (body || flipper) {
                c = BODY;
                if (in_ellipse(x, y, 26, 13, 5, 4) || (flipper && x < 20 && y < 34))
                    c = BODY_LIGHT;
            }
            if (belly)
                c = (x >= 38 || y >= 47) ? BELLY_SHADE : BELLY;
            if (c >= 0) {
                pic.at(x, y) = uint8_t(c);
                // The silhouette is kept apart from the colours so that the outline pass can tell
                // penguin from floe.
                shape.at(x, y) = 1;
            }
        }
    // Eyes, beak and cheeks, placed by hand.
    const int eyes[][2] = {{28, 19}, {35, 19}};
    for (const auto &e : eyes) {
        pic.at(e[0], e[1]) = EYE;
        pic.at(e[0] + 1, e[1]) = EYE;
        pic.at(e[0], e[1] + 1) = PUPIL;
        pic.at(e[0] + 1, e[1] + 1) = PUPIL;
        pic.at(e[0], e[1] + 2) = PUPIL;
        pic.at(e[0] + 1, e[1] + 2) = PUPIL;
    }
    for (int x = 29; x <= 35; x++)
        pic.at(x, 23) = ORANGE;
    for (int x = 30; x <= 34; x++)
        pic.at(x, 24) = x == 34 ? ORANGE_SHADE : ORANGE;
    for (int x = 31; x <= 33; x++)
        pic.at(x, 25) = ORANGE_SHADE;
    pic.at(26, 23) = CHEEK;
    pic.at(38, 23) = CHEEK;
    for (int y = 0; y < N; y++)
        for (int x = 0; x < N; x++) {
            if (shape.at(x, y))
                continue;
            // Reads only shape and writes only pic, so the outline stays one pixel wide instead of
            // growing from its own pixels.
            bool edge = (x > 0 && shape.at(x - 1, y)) || (x < N - 1 && shape.at(x + 1, y)) ||
                        (y > 0 && shape.at(x, y - 1)) || (y < N - 1 && shape.at(x, y + 1));
            if (edge)
                pic.at(x, y) = OUTLINE;
        }
    // Entries from COLOURS up to 255 stay black.
    std::vector<uint8_t> pal(768, 0);
    for (int i = 0; i < COLOURS; i++)
        for (int c = 0; c < 3; c++)
            pal[3 * i + c] = colours[i][c];
    return save_image("penguin.img", pic) && save_palette("penguin.pal", pal);
}

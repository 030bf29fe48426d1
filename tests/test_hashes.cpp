// The hash list's lines for known frames and sound: the same on every
// machine, whatever its byte order (the golden list depends on it).
#include "render/hashes.h"
#include "tests/helpers.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// One frame of every palette index in turn and falling colours, then 44103
// stereo samples (a second and 3 more) of a spread of positive and
// negative values, handed over in the pieces given.
std::string list_of(const std::vector<size_t> &pieces)
{
    TempDir dir;
    std::string error;
    EXPECT_TRUE(hashes_open(dir.file("list.txt"), "list.txt", error)) << error;
    std::vector<uint8_t> pixels(76800), colours(768);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = static_cast<uint8_t>(i * 31 + i / 320);
    for (size_t i = 0; i < colours.size(); i++)
        colours[i] = static_cast<uint8_t>(255 - i);
    EXPECT_TRUE(hashes_frame(0, pixels.data(), colours.data(), "intro", error)) << error;
    std::vector<int16_t> samples(size_t{2} * 44103);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<int16_t>(i * 2654435761u >> 7);
    const int16_t *next = samples.data();
    for (size_t piece : pieces) {
        hashes_sound(next, piece);
        next += 2 * piece;
    }
    EXPECT_TRUE(hashes_close(error)) << error;
    std::vector<uint8_t> bytes = read_file(dir.file("list.txt"));
    return std::string(bytes.begin(), bytes.end());
}

TEST(HashList, LinesAreTheSameOnEveryMachine)
{
    struct Case {
        const char *name;
        std::vector<size_t> pieces;
        const char *second_0;
    };
    // Pieces of an odd number of stereo samples leave 4 bytes that are
    // hashed one by one, so the first second's hash depends on them.
    const std::vector<size_t> odd(44, 1001);
    std::vector<size_t> odd_then_rest = odd;
    odd_then_rest.push_back(59);
    const Case cases[] = {
        {"in one piece", {44103}, "2f0776e0252e2bfe"},
        {"in pieces of 1001", odd_then_rest, "3d6f4c2ef472ba99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list_of(c.pieces), std::string("frame 0 c2a4391fb2a33145 intro\n") + "second 0 " +
                                         c.second_0 + "\nsecond 1 4032840535c0375f\n");
    }
}

} // namespace

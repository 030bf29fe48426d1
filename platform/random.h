// The C library's random numbers, which the scenes and the music library draw
// from in turn: seeding them, and saving and restoring where they stand.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the generator stands: its table of 32 words, the first telling the
// generator's kind and its position in the rest. Known only where the C
// library keeps its state in a table the program gives it (the GNU C
// library); elsewhere `known` is false.
constexpr size_t random_state_words = 32;
struct RandomState {
    bool known;
    uint32_t words[random_state_words];
};

// Seeds the generator that rand() and random() draw from, as srand(seed)
// does: the numbers that follow are the same.
void random_seed(unsigned seed);
// Where the generator stands now; false (state.known false) where that
// cannot be known, or before random_seed.
bool random_save(RandomState &state);
// True where a saved state can be restored here (state.known, and the C
// library keeps its state as random_save saw it).
bool random_restorable(const RandomState &state);
// Sets the generator where state says; false where that cannot be done.
bool random_restore(const RandomState &state);

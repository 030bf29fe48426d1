// The C library's random numbers: seeded into a table of the program's own
// where the library allows it, so that where they stand can be saved.
#include "platform/random.h"

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
namespace {

// The generator's table while seeded here (128 bytes: the same kind of
// generator as the library's default), and a second one to switch to, so
// that switching away writes the first one's position into its first word.
alignas(4) char table[random_state_words * 4];
alignas(4) char spare[random_state_words * 4];
bool seeded = false;
bool spare_ready = false;

void use_spare()
{
    if (!spare_ready) {
        initstate(1, spare, sizeof spare);
        spare_ready = true;
        return;
    }
    setstate(spare);
}

} // namespace

void random_seed(unsigned seed)
{
    initstate(seed, table, sizeof table);
    seeded = true;
}

bool random_save(RandomState &state)
{
    state.known = false;
    if (!seeded)
        return false;
    use_spare();
    memcpy(state.words, table, sizeof table);
    setstate(table);
    state.known = true;
    return true;
}

bool random_restorable(const RandomState &state)
{
    return state.known;
}

bool random_restore(const RandomState &state)
{
    if (!state.known)
        return false;
    use_spare();
    memcpy(table, state.words, sizeof table);
    setstate(table);
    seeded = true;
    return true;
}

#else

void random_seed(unsigned seed)
{
    srand(seed);
}

bool random_save(RandomState &state)
{
    state.known = false;
    return false;
}

bool random_restorable(const RandomState &)
{
    return false;
}

bool random_restore(const RandomState &)
{
    return false;
}

#endif

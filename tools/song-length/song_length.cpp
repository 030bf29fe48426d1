// Prints how long the module plays, in seconds with three decimals: the
// show's module, or the one named (the page's timeline spans it).
//   song-length [MODULE]
#include "music/clock.h"
#include "music/music.h"

#include <cstdint>
#include <cstdio>

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : music_path;
    int64_t samples = song_length(path);
    if (samples <= 0) {
        fprintf(stderr, "song-length: cannot play %s\n", path);
        return 1;
    }
    printf("%.3f\n", static_cast<double>(samples) / CLOCK_RATE);
    return 0;
}

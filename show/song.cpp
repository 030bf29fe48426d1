// Loading the show's module to be played once through.
#include "show/song.h"

#include "show/clock.h"
#include "show/sync.h"

#include <mikmod.h>
#include <cstdio>

// Sets up the library's mixer, then loads a module and reports the outcome through song_state, on
// which run_show waits before its first scene.
void set_output_settings()
{
    md_mixfreq = CLOCK_RATE;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    // Zero lets the library detect a driver itself.
    md_device = 0;
    md_volume = 128;
    md_musicvolume = 128;
    md_sndfxvolume = 128;
    md_pansep = 128;
    md_reverb = 0;
}

MODULE *load_song(const char *path, bool quiet)
{
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
    // At most 32 channels; the final 0 leaves hidden patterns past the song's end unsearched.
    MODULE *module = Player_Load(const_cast<CHAR *>(path), 32, 0);
    if (!module) {
        if (!quiet) {
            printf("Error loading song: %s\n", path);
            fflush(stdout);
        }
        // A failure must leave SONG_LOADING too, or run_show would wait on until stopped.
        song_state.store(SONG_FAILED, std::memory_order_relaxed);
        clock_mixed(0, true);
        return nullptr;
    }
    song_state.store(SONG_PLAYING, std::memory_order_relaxed);
    module->extspd = 1;
    module->panflag = 1;
    module->wrap = 0;
    module->loop = 0;
    module->fadeout = 0;
    return module;
}

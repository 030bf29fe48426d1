// Music playback through libmikmod, with the marker check wrapped around the
// drivers' voice-play operation so that every voice start is seen once.
#include "show/sync.h"

#include <mikmod.h>
#include <cstdio>
#include <unistd.h>

namespace {

// The drivers' original voice-play operation (the software mixer's).
void (*original_voice_play)(UBYTE, SWORD, ULONG, ULONG, ULONG, ULONG, UWORD);

void sync_voice_play(UBYTE voice, SWORD handle, ULONG start, ULONG size,
                     ULONG reppos, ULONG repend, UWORD flags)
{
    mixer_sync_hook(handle);
    original_voice_play(voice, handle, start, size, reppos, repend, flags);
}

void attach_marker_check(MDRIVER *driver)
{
    if (driver->VoicePlay != sync_voice_play) {
        original_voice_play = driver->VoicePlay;
        driver->VoicePlay = sync_voice_play;
    }
}

bool registered = false;

} // namespace

void playsong(const char *path)
{
    md_mixfreq = 44100;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_device = 0;
    md_volume = 128;
    md_musicvolume = 128;
    md_sndfxvolume = 128;
    md_pansep = 128;
    md_reverb = 0;

    if (!registered) {
        // Only the IT loader, then OSS and no-sound, in that order.
        MikMod_RegisterLoader(&load_it);
        attach_marker_check(&drv_oss);
        attach_marker_check(&drv_nos);
        MikMod_RegisterDriver(&drv_oss);
        MikMod_RegisterDriver(&drv_nos);
        registered = true;
    }

    if (MikMod_Init("")) {
        // OSS said it was there but could not be opened: play without sound,
        // so that the markers still arrive.
        printf("Could not open the sound device (%s), playing without sound.\n",
               MikMod_strerror(MikMod_errno));
        fflush(stdout);
        md_device = MikMod_DriverFromAlias(const_cast<CHAR *>("nosound"));
        MikMod_Init("");
    }

    MODULE *module = Player_Load(path, 32, 0);
    if (!module) {
        printf("Error loading song: %s\n", path);
        fflush(stdout);
        return;
    }
    module->extspd = 1;
    module->panflag = 1;
    module->wrap = 0;
    module->loop = 0;
    module->fadeout = 0;

    Player_Start(module);
    while (Player_Active() && !premature.load(std::memory_order_relaxed)) {
        MikMod_Update();
        usleep(1);
    }
    Player_Stop();
    Player_Free(module);
}

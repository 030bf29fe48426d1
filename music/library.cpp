// The music library's shared side: output settings, the marker check wrapped
// around the drivers' voice-play operation so that every voice start is seen
// once, the module's loading and the count of what has been mixed.
#include "music/library.h"

#include "music/clock.h"
#include "music/music.h"
#include "platform/time.h"
#include "sync/flags.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mikmod.h>
#include <sys/stat.h>
#include <vector>

namespace {

using VoicePlayFn = void (*)(UBYTE, SWORD, ULONG, ULONG, ULONG, ULONG, UWORD);

// Each driver's own voice-play operation (the software mixer's): 0 for the
// no-sound driver, 1 for the sound device's.
VoicePlayFn voice_play[2];

// Samples of the output stream mixed since the module started; the mixer
// reports every portion it mixes, and a player tick always begins a portion,
// so during a tick this is the tick's position in the stream.
int64_t mixed = 0;

void count_mixed(unsigned char *, size_t samples)
{
    mixed += static_cast<int64_t>(samples);
}

template <int driver>
void sync_voice_play(UBYTE voice, SWORD handle, ULONG start, ULONG size, ULONG reppos, ULONG repend,
                     UWORD flags)
{
    clock_set_tick_position(mixed);
    mixer_sync_hook(handle);
    voice_play[driver](voice, handle, start, size, reppos, repend, flags);
}

bool registered = false;
void (*nos_update)(void);

// Where mixed blocks go when the no-sound driver mixes into a sink.
SoundSink sound_sink = nullptr;
size_t sink_block = 4096;

void sink_update()
{
    static int16_t block[4096 * 2];
    ULONG bytes = VC_WriteBytes(reinterpret_cast<SBYTE *>(block), static_cast<ULONG>(sink_block * 4));
    if (sound_sink)
        sound_sink(block, bytes / 4);
}

} // namespace

void mixer_sync_hook(int16_t handle)
{
    // Stored at once, or when the marker is heard: see music/clock.h.
    clock_marker(handle);
}

void set_output_settings()
{
    md_mixfreq = CLOCK_RATE;
    md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC;
    md_device = 0;
    md_volume = 128;
    md_musicvolume = 128;
    md_sndfxvolume = 128;
    md_pansep = 128;
    md_reverb = 0;
}

void register_drivers(MDRIVER *device)
{
    if (registered)
        return;
    MikMod_RegisterLoader(&load_it);
    voice_play[0] = drv_nos.VoicePlay;
    drv_nos.VoicePlay = sync_voice_play<0>;
    nos_update = drv_nos.Update;
    if (device) {
        voice_play[1] = device->VoicePlay;
        device->VoicePlay = sync_voice_play<1>;
        MikMod_RegisterDriver(device);
    }
    MikMod_RegisterDriver(&drv_nos);
    registered = true;
}

SoundSink set_sound_sink(SoundSink sink)
{
    SoundSink before = sound_sink;
    sound_sink = sink;
    return before;
}

void end_of_sound()
{
    if (sound_sink)
        sound_sink(nullptr, 0);
}

void mix_into_sink(bool on, size_t block_samples)
{
    sink_block_size(block_samples);
    drv_nos.Update = on ? sink_update : nos_update;
}

void sink_block_size(size_t block_samples)
{
    sink_block = block_samples < 4096 ? block_samples : 4096;
}

namespace {

// A module about to load: a new stream, the song loading.
void begin_loading()
{
    clock_start_stream();
    song_state.store(SONG_LOADING, std::memory_order_relaxed);
}

// The module loaded (or null): the song's state, and the module set to play
// once through.
MODULE *end_loading(MODULE *module, const char *path, bool quiet)
{
    if (!module) {
        if (!quiet) {
            printf("Error loading song: %s\n", path);
            fflush(stdout);
        }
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

} // namespace

MODULE *load_song(const char *path, bool quiet)
{
    begin_loading();
    return end_loading(Player_Load(const_cast<CHAR *>(path), 32, 0), path, quiet);
}

MODULE *load_song_from(const char *path, const char *bytes, size_t size, bool quiet)
{
    begin_loading();
    MODULE *module = size <= INT_MAX ? Player_LoadMem(bytes, static_cast<int>(size), 32, 0) : nullptr;
    return end_loading(module, path, quiet);
}

namespace {
MusicStart next_start{0, 0, 0};
MusicStart taken_start{0, 0, 0};
} // namespace

void music_start_at(const MusicStart &start)
{
    next_start = start;
}

const MusicStart *take_music_start()
{
    taken_start = next_start;
    next_start = {0, 0, 0};
    return taken_start.order > 0 || taken_start.mix_to > 0 ? &taken_start : nullptr;
}

namespace {

// The module file's bytes as last read, and the file as it was then. A
// show loads the module from them, which plays it sample for sample as a
// load from the file does, and faster (the library reads a file in small
// pieces). Kept, they stand for the file while it is there with the same
// size and time of change, so that a browser tab's next show does not read
// the file through its file system again. (The module
// itself is not kept: libmikmod's player cannot be set back to a fresh
// load's state, as each channel's effect memory outlasts a restart.)
std::vector<char> file_bytes;
struct stat file_read {};

// The bytes of the module file at path, read now unless kept; null when
// it cannot be read (its load then fails as the file's own does).
const std::vector<char> *module_bytes(const char *path, bool keep)
{
    struct stat now {};
    if (stat(path, &now) != 0) {
        file_bytes.clear();
        return nullptr;
    }
    if (keep && !file_bytes.empty() && now.st_ino == file_read.st_ino && now.st_size == file_read.st_size &&
        now.st_mtime == file_read.st_mtime)
        return &file_bytes;
    file_bytes.assign(static_cast<size_t>(now.st_size), 0);
    FILE *file = fopen(path, "rb");
    bool read = file && fread(file_bytes.data(), 1, file_bytes.size(), file) == file_bytes.size();
    if (file)
        fclose(file);
    if (!read || file_bytes.empty()) {
        file_bytes.clear();
        return nullptr;
    }
    file_read = now;
    return &file_bytes;
}

} // namespace

bool kept_file_unchanged(const char *path)
{
    struct stat now {};
    if (stat(path, &now) != 0) {
        file_bytes.clear();
        return false;
    }
    return !file_bytes.empty() && now.st_ino == file_read.st_ino && now.st_size == file_read.st_size &&
           now.st_mtime == file_read.st_mtime;
}

MODULE *reuse_song(MODULE *module)
{
    begin_loading();
    return end_loading(module, "", true);
}

MODULE *load_kept_song(const char *path, bool quiet, bool keep)
{
    const std::vector<char> *bytes = module_bytes(path, keep);
    return bytes ? load_song_from(path, bytes->data(), bytes->size(), quiet) : load_song(path, quiet);
}

void start_song(MODULE *module, const MusicStart *start, bool again)
{
    mixed = 0;
    VC_SetCallback(count_mixed);
    Player_Start(module);
    // A module played before is set back to its start (the player's state
    // as after a load) before anything is mixed.
    if (again)
        Player_SetPosition(0);
    if (!start)
        return;
    static SBYTE block[4096 * 4];
    if (start->order > 0) {
        // The first tick, at the song's tempo (the mixer's tick lasts
        // rate * 125 / (tempo * 50) samples), unheard: its first row's panning.
        ULONG tick = static_cast<ULONG>(CLOCK_RATE * 125 / (module->bpm * 50)) * 4;
        while (tick > 0) {
            ULONG size = tick < sizeof block ? tick : static_cast<ULONG>(sizeof block);
            VC_WriteBytes(block, size);
            tick -= size;
        }
        Player_SetPosition(static_cast<UWORD>(start->order));
        mixed = start->position;
    }
    // The markers the mixer meets are queued with their positions, as
    // mixed; those before the show's start are dropped by the show.
    double next_hand_back = clock_now() + 0.02;
    while (mixed < start->mix_to && Player_Active() && !premature.load(std::memory_order_relaxed)) {
        int64_t left = (start->mix_to - mixed) * 4;
        VC_WriteBytes(block,
                      static_cast<ULONG>(left < static_cast<int64_t>(sizeof block) ? left : sizeof block));
        if (clock_now() >= next_hand_back) {
            // A browser tab's thread is not held for long.
            platform_hand_back();
            next_hand_back = clock_now() + 0.02;
        }
    }
    clock_mixed(mixed, !Player_Active());
}

void stop_song(MODULE *module)
{
    Player_Stop();
    VC_SetCallback(nullptr);
    Player_Free(module);
}

int64_t mixed_samples()
{
    return mixed;
}

void scale_samples(const void *in, size_t count, int volume, int16_t *out)
{
    memcpy(out, in, count * sizeof(int16_t));
    for (size_t i = 0; i < count; i++)
        out[i] = static_cast<int16_t>(out[i] * volume / music_full_volume);
}

namespace {
std::atomic<int> volume_now{music_full_volume};
} // namespace

void music_set_volume(int volume)
{
    volume_now.store(volume < 0                   ? 0
                     : volume > music_full_volume ? music_full_volume
                                                  : volume,
                     std::memory_order_relaxed);
}

int music_volume()
{
    return volume_now.load(std::memory_order_relaxed);
}

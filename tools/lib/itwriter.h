// Writes Impulse Tracker modules in sample mode with uncompressed 16-bit mono
// samples. Used by the music generator and by tests that need small modules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ItSample {
    std::string name;            // up to 25 characters
    std::vector<int16_t> data;   // empty: the sample holds no data
    uint32_t c5speed = 44100;    // playback rate at C-5
    uint8_t default_volume = 64; // 0..64
    uint8_t global_volume = 64;  // 0..64
    bool loop = false;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0; // exclusive
    int pan = -1;          // 0..64 to apply a default pan, -1 for none
};

struct ItCell {
    int note = -1;   // 0..119 (C-5 is 60), 254 cut, 255 off, -1 none
    int sample = 0;  // 1-based, 0 none
    int volume = -1; // 0..64, or 128..192 for panning, -1 none
    int command = 0; // 1 = A ... 26 = Z, 0 none
    int param = 0;
};

struct ItPattern {
    int rows = 64;             // 32..200
    std::vector<ItCell> cells; // rows x 64 channels; empty means all empty
};

struct ItModule {
    std::string name;             // up to 25 characters
    int channels = 8;             // channels in use, 1..64
    std::vector<int> channel_pan; // per channel 0..64 (32 centre); missing ones are centred
    int speed = 6;
    int tempo = 125;
    int global_volume = 128;
    int mix_volume = 48;
    int rows_per_beat = 4;
    int rows_per_bar = 16;
    std::vector<int> orders; // pattern numbers; 255 is appended on writing
    std::vector<ItPattern> patterns;
    std::vector<ItSample> samples;
};

// Appends the show's two marker samples, silent and at volume 0: the phase
// marker, then the accent marker. After 34 samples with data they are the
// module's samples 35 and 36, which the mixer knows as handles 34 and 35.
void it_add_markers(ItModule &module);

// A pattern of the given rows with every cell empty.
ItPattern it_pattern(int rows);
// The cell at row and channel (both 0-based), making the cells if needed.
ItCell &it_cell(ItPattern &pattern, int row, int channel);
// The module's bytes.
std::vector<uint8_t> it_build(const ItModule &module);
// Writes the module to path; returns false (after saying why) on failure.
bool it_write(const ItModule &module, const char *path);

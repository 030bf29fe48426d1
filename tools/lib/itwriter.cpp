// Impulse Tracker module writer: header, orders, sample headers, packed
// patterns and sample data, little-endian and packed without padding.
#include "tools/lib/itwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

// Builds the whole module in one growing byte vector, then writes it out in a single call. The put
// helpers append little-endian values, while set32 goes back and overwrites bytes already there.
// it_build appends the header, channel settings and orders, reserves zeroed offset tables, then
// adds sample headers, patterns and sample data, patching each offset once its target's position
// is known. Offsets count from the start of the vector, so nothing may be inserted ahead of them
// afterwards.
void put8(std::vector<uint8_t> &out, unsigned v)
{
    out.push_back(static_cast<uint8_t>(v));
}
void put16(std::vector<uint8_t> &out, unsigned v)
{
    put8(out, v & 0xff);
    put8(out, (v >> 8) & 0xff);
}
void put32(std::vector<uint8_t> &out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void set32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_text(std::vector<uint8_t> &out, const std::string &text, size_t size)
{
    // Emits exactly size bytes with the last one 0, so a 26-byte field keeps at most 25 characters
    // and fills the rest with zeros.
    for (size_t i = 0; i < size; i++)
        put8(out, i < text.size() && i + 1 < size ? static_cast<uint8_t>(text[i]) : 0);
}

bool cell_empty(const ItCell &c)
{
    // The parameter is not looked at: pack_pattern writes it only together with a command, so a
    // cell with a parameter alone counts as empty.
    return c.note < 0 && c.sample == 0 && c.volume < 0 && c.command == 0;
}

std::vector<uint8_t> pack_pattern(const ItPattern &p)
{
    std::vector<uint8_t> rows;
    for (int r = 0; r < p.rows; r++) {
        if (!p.cells.empty()) {
            for (int ch = 0; ch < 64; ch++) {
                const ItCell &c = p.cells[static_cast<size_t>(r) * 64 + ch];
                if (cell_empty(c))
                    continue;
                unsigned mask = (c.note >= 0 ? 1 : 0) | (c.sample ? 2 : 0) | (c.volume >= 0 ? 4 : 0) |
                                (c.command ? 8 : 0);
                // The high bit says that a mask byte follows; it is sent for every stored cell,
                // with no reuse of the channel's previous mask. Note 60 with sample 1 on channel 0
                // becomes 0x81, 0x03, 60, 1.
                put8(rows, (ch + 1) | 0x80);
                put8(rows, mask);
                if (c.note >= 0)
                    put8(rows, c.note);
                if (c.sample)
                    put8(rows, c.sample);
                if (c.volume >= 0)
                    put8(rows, c.volume);
                if (c.command) {
                    put8(rows, c.command);
                    put8(rows, c.param);
                }
            }
        }
        // A zero byte ends the row, so a pattern without cells still packs to one byte per row.
        put8(rows, 0);
    }
    std::vector<uint8_t> out;
    // The length covers the packed rows alone, not this 8-byte header.
    put16(out, static_cast<unsigned>(rows.size()));
    put16(out, p.rows);
    put32(out, 0);
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

} // namespace

ItPattern it_pattern(int rows)
{
    ItPattern p;
    p.rows = rows;
    p.cells.assign(static_cast<size_t>(rows) * 64, ItCell{});
    return p;
}

ItCell &it_cell(ItPattern &pattern, int row, int channel)
{
    if (pattern.cells.empty())
        pattern.cells.assign(static_cast<size_t>(pattern.rows) * 64, ItCell{});
    // at() checks only the flat index, so channel itself must stay in 0..63: row 0, channel 64 is
    // the same cell as row 1, channel 0.
    return pattern.cells.at(static_cast<size_t>(row) * 64 + channel);
}

std::vector<uint8_t> it_build(const ItModule &m)
{
    std::vector<uint8_t> out;
    std::vector<int> orders = m.orders;
    orders.push_back(255);

    out.insert(out.end(), {'I', 'M', 'P', 'M'});
    put_text(out, m.name, 26);
    put8(out, m.rows_per_beat);
    put8(out, m.rows_per_bar);
    put16(out, static_cast<unsigned>(orders.size()));
    put16(out, 0);
    put16(out, static_cast<unsigned>(m.samples.size()));
    put16(out, static_cast<unsigned>(m.patterns.size()));
    put16(out, 0x0214);
    put16(out, 0x0214);
    put16(out, 0x0001 | 0x0008); // stereo, linear slides
    put16(out, 0);
    put8(out, m.global_volume);
    put8(out, m.mix_volume);
    put8(out, m.speed);
    put8(out, m.tempo);
    put8(out, 128);
    put8(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Adding 128 marks a channel as disabled.
    for (int ch = 0; ch < 64; ch++)
        put8(out, ch >= m.channels                              ? 32 + 128
                  : ch < static_cast<int>(m.channel_pan.size()) ? m.channel_pan[ch]
                                                                : 32);
    for (int ch = 0; ch < 64; ch++)
        put8(out, 64);

    for (int o : orders)
        put8(out, o);

    size_t sample_table = out.size();
    for (size_t i = 0; i < m.samples.size(); i++)
        put32(out, 0);
    size_t pattern_table = out.size();
    for (size_t i = 0; i < m.patterns.size(); i++)
        put32(out, 0);

    // One entry per sample, with or without data, so that index i matches m.samples in the last
    // loop.
    std::vector<size_t> data_fields;
    for (size_t i = 0; i < m.samples.size(); i++) {
        const ItSample &s = m.samples[i];
        set32(out, sample_table + 4 * i, static_cast<uint32_t>(out.size()));
        bool has_data = !s.data.empty();
        out.insert(out.end(), {'I', 'M', 'P', 'S'});
        put_text(out, s.name.substr(0, 12), 12);
        put8(out, 0);
        put8(out, s.global_volume);
        // Bit 0 says data is present, bit 1 that it is 16-bit, and 0x10 turns the loop on.
        put8(out, (has_data ? 0x01 | 0x02 : 0) | (has_data && s.loop ? 0x10 : 0));
        put8(out, s.default_volume);
        put_text(out, s.name, 26);
        put8(out, 0x01);
        put8(out, s.pan >= 0 ? s.pan + 128 : 32);
        put32(out, static_cast<uint32_t>(s.data.size()));
        put32(out, s.loop ? s.loop_start : 0);
        put32(out, s.loop ? s.loop_end : 0);
        put32(out, s.c5speed);
        put32(out, 0);
        put32(out, 0);
        data_fields.push_back(out.size());
        put32(out, 0);
        put32(out, 0);
    }

    for (size_t i = 0; i < m.patterns.size(); i++) {
        set32(out, pattern_table + 4 * i, static_cast<uint32_t>(out.size()));
        std::vector<uint8_t> packed = pack_pattern(m.patterns[i]);
        out.insert(out.end(), packed.begin(), packed.end());
    }

    for (size_t i = 0; i < m.samples.size(); i++) {
        const ItSample &s = m.samples[i];
        if (s.data.empty())
            continue;
        // Samples skipped above keep the data offset 0.
        set32(out, data_fields[i], static_cast<uint32_t>(out.size()));
        for (int16_t v : s.data)
            put16(out, static_cast<uint16_t>(v));
    }
    return out;
}

bool it_write(const ItModule &module, const char *path)
{
    std::vector<uint8_t> bytes = it_build(module);
    FILE *f = fopen(path, "wb");
    if (!f) {
        printf("Cannot write %s: %s\n", path, std::generic_category().message(errno).c_str());
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is evaluated first so that the file is closed even after a short write; a failed
    // final flush also counts as failure.
    ok = fclose(f) == 0 && ok;
    if (!ok)
        printf("Cannot write %s: %s\n", path, std::generic_category().message(errno).c_str());
    return ok;
}

void it_add_markers(ItModule &module)
{
    for (const char *name : {"phase marker", "accent marker"}) {
        ItSample s;
        s.name = name;
        // Sixteen zero frames rather than none, so that it_build flags the sample as holding data.
        s.data.assign(16, 0);
        s.default_volume = 0;
        module.samples.push_back(s);
    }
}

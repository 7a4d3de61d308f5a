// A SoundFont 2 reader for the tests, written from the file format alone:
// the RIFF chunks, the sample headers and every zone's generators and
// modulators, without the writer's code.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace sf2_reader {

// Turns the bytes of a SoundFont into plain structs that tests can inspect. read() maps the chunks
// by id, then follows index ranges downwards: a preset or instrument record names a run of bags,
// and a bag names runs of generators and modulators. Offsets count from the start of the whole
// file, so a generator record found by the parse can be changed in the caller's own bytes.
struct Sample {
    std::string name;
    uint32_t start, end, loop_start, loop_end, rate;
    int root, correction;
    uint16_t type;
};

struct Zone {
    std::map<int, int> gens; // operator -> amount (signed)
    int key_lo = 0, key_hi = 127;
    int mods = 0;
    std::vector<uint16_t> mod_sources;
    std::vector<int> mod_amounts;
};

struct Instrument {
    std::string name;
    std::vector<Zone> zones;
};

struct Preset {
    std::string name;
    int program, bank;
    std::vector<Zone> zones;
};

struct File {
    bool ok = false;
    std::string why;
    int major = 0, minor = 0;
    std::string name;
    std::vector<int16_t> smpl;
    std::vector<Sample> samples;
    std::vector<Instrument> instruments;
    std::vector<Preset> presets;
    // Byte offset of each igen record in the file, for tests that change them.
    std::vector<size_t> igen_at;
};

inline uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
// Two little-endian halves: bytes 78 56 34 12 give 0x5678 and 0x1234, so 0x12345678.
inline uint32_t u32(const uint8_t *p) { return uint32_t(u16(p) | uint32_t(u16(p + 2)) << 16); }

inline std::string name20(const uint8_t *p)
{
    // A name that fills all 20 bytes has no terminating zero, so the scan needs its own bound.
    size_t n = 0;
    while (n < 20 && p[n])
        n++;
    return std::string(reinterpret_cast<const char *>(p), n);
}

// Chunks of a LIST body: id -> (offset of the data, size).
inline std::map<std::string, std::pair<size_t, size_t>> chunks(const std::vector<uint8_t> &d,
                                                               size_t at, size_t end)
{
    std::map<std::string, std::pair<size_t, size_t>> out;
    while (at + 8 <= end) {
        const std::string id(reinterpret_cast<const char *>(&d[at]), 4);
        const size_t size = u32(&d[at + 4]);
        // A chunk that claims to run past the end stops the walk. Those before it are kept, and
        // read() reports a required one that was not reached.
        if (at + 8 + size > end)
            break;
        // A list is filed under its type, not under LIST: with size 100 at offset 12, the type is
        // at 20 and the body is 96 bytes from 24.
        if (id == "LIST")
            out[std::string(reinterpret_cast<const char *>(&d[at + 8]), 4)] = {at + 12, size - 4};
        else
            out[id] = {at + 8, size};
        // Chunks start on even offsets, and the pad byte is not part of the size: a size of 5
        // makes the step 14.
        at += 8 + size + (size & 1);
    }
    return out;
}

inline File read(const std::vector<uint8_t> &d)
{
    File f;
    if (d.size() < 12 || memcmp(d.data(), "RIFF", 4) != 0 || memcmp(&d[8], "sfbk", 4) != 0) {
        f.why = "not a RIFF sfbk";
        return f;
    }
    // The RIFF size leaves out its own 8-byte header, so size 100 ends at offset 108. The buffer
    // length caps it for a file that was cut short.
    const auto top = chunks(d, 12, std::min(d.size(), size_t(u32(&d[4])) + 8));
    if (!top.count("INFO") || !top.count("sdta") || !top.count("pdta")) {
        f.why = "a LIST is missing";
        return f;
    }
    const auto info = chunks(d, top.at("INFO").first, top.at("INFO").first + top.at("INFO").second);
    if (info.count("ifil")) {
        f.major = u16(&d[info.at("ifil").first]);
        f.minor = u16(&d[info.at("ifil").first + 2]);
    }
    if (info.count("INAM"))
        f.name = std::string(reinterpret_cast<const char *>(&d[info.at("INAM").first]));
    const auto sdta = chunks(d, top.at("sdta").first, top.at("sdta").first + top.at("sdta").second);
    if (sdta.count("smpl")) {
        const auto s = sdta.at("smpl");
        for (size_t i = 0; i + 1 < s.second; i += 2)
            f.smpl.push_back(int16_t(u16(&d[s.first + i])));
    }
    const auto p = chunks(d, top.at("pdta").first, top.at("pdta").first + top.at("pdta").second);
    // rec and count look tables up with at(), which throws on a missing id, so the names are
    // checked first.
    for (const char *need : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
        if (!p.count(need)) {
            f.why = std::string("no ") + need;
            return f;
        }
    auto rec = [&](const char *id, size_t size, size_t i) { return &d[p.at(id).first + i * size]; };
    auto count = [&](const char *id, size_t size) { return p.at(id).second / size; };
    // The last record of a table is a terminator, hence i + 1: 138 bytes are three records and
    // give two samples.
    for (size_t i = 0; i + 1 < count("shdr", 46); i++) {
        const uint8_t *r = rec("shdr", 46, i);
        f.samples.push_back({name20(r), u32(r + 20), u32(r + 24), u32(r + 28), u32(r + 32),
                             u32(r + 36), r[40], int(int8_t(r[41])), u16(r + 44)});
    }
    // Zones from bag ranges; each bag's generators and modulators.
    auto zones = [&](const char *bag, const char *gen, const char *mod, int first, int last,
                     bool instrument) {
        std::vector<Zone> out;
        for (int b = first; b < last; b++) {
            Zone z;
            // A bag stores only where its lists begin; the next bag's start is the end. Starts 5
            // and 9 give generators 5 to 8, and equal starts give none.
            const int g0 = u16(rec(bag, 4, size_t(b))), g1 = u16(rec(bag, 4, size_t(b) + 1));
            const int m0 = u16(rec(bag, 4, size_t(b)) + 2), m1 = u16(rec(bag, 4, size_t(b) + 1) + 2);
            for (int g = g0; g < g1; g++) {
                const uint8_t *r = rec(gen, 4, size_t(g));
                const int op = u16(r);
                if (op == 43) {
                    z.key_lo = r[2];
                    z.key_hi = r[3];
                }
                // A repeated operator keeps its last amount. A key range of 36 to 60 is stored
                // here as the packed 15396, so use key_lo and key_hi for it.
                z.gens[op] = int16_t(u16(r + 2));
                if (instrument)
                    f.igen_at.push_back(size_t(r - d.data()));
            }
            for (int m = m0; m < m1; m++) {
                const uint8_t *r = rec(mod, 10, size_t(m));
                z.mods++;
                z.mod_sources.push_back(u16(r));
                z.mod_amounts.push_back(int16_t(u16(r + 4)));
            }
            out.push_back(z);
        }
        return out;
    };
    for (size_t i = 0; i + 1 < count("inst", 22); i++) {
        const uint8_t *r = rec("inst", 22, i);
        f.instruments.push_back({name20(r), zones("ibag", "igen", "imod", u16(r + 20),
                                                  u16(rec("inst", 22, i + 1) + 20), true)});
    }
    for (size_t i = 0; i + 1 < count("phdr", 38); i++) {
        const uint8_t *r = rec("phdr", 38, i);
        f.presets.push_back({name20(r), u16(r + 20), u16(r + 22),
                             zones("pbag", "pgen", "pmod", u16(r + 24),
                                   u16(rec("phdr", 38, i + 1) + 24), false)});
    }
    // Set last, so an early return leaves ok false with the reason in why.
    f.ok = true;
    return f;
}

} // namespace sf2_reader

// Writes the fuzzers' seed inputs: the demo tune and the test fixtures for
// the driver, tagged files in every layout for the tag readers, and drops
// with time boxes for the launcher.
//   make-fuzz-seeds DEMO.spc OUTDIR
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/fixtures/notes_fixture.h"
#include "tests/fixtures/spc_fixture.h"

namespace {

bool write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::vector<uint8_t> read(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    int c;
    while ((c = fgetc(f)) != EOF)
        bytes.push_back(uint8_t(c));
    fclose(f);
    return bytes;
}

void put32(std::vector<uint8_t> &v, uint32_t x)
{
    for (int i = 0; i < 4; i++)
        v.push_back(uint8_t(x >> (8 * i)));
}

// An extended chunk: a song name, an intro length and a loop count.
std::vector<uint8_t> xid6_chunk()
{
    std::vector<uint8_t> body;
    const std::string name = "Seed Song";
    body.insert(body.end(), {0x01, 0x01, uint8_t(name.size() + 1), 0x00});
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    while (body.size() % 4)
        body.push_back(0);
    body.insert(body.end(), {0x30, 0x04, 0x04, 0x00});
    put32(body, 64000 * 3);
    body.insert(body.end(), {0x35, 0x00, 0x02, 0x00}); // loop count in the header
    std::vector<uint8_t> chunk = {'x', 'i', 'd', '6'};
    put32(chunk, uint32_t(body.size()));
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "Usage: make-fuzz-seeds DEMO.spc OUTDIR\n");
        return 1;
    }
    const std::string out = argv[2];
    for (const char *d :
         {"", "/driver", "/snapshot", "/tags", "/launcher", "/notes", "/instruments", "/options"})
        mkdir((out + d).c_str(), 0755);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> tunes;
    std::vector<uint8_t> demo = read(argv[1]);
    if (demo.size() >= fixture::SPC_SIZE)
        tunes.push_back({"demo.spc", demo});
    fixture::Spc square = fixture::square_tune();
    tunes.push_back({"square.spc", square.bytes});
    fixture::Spc echo = fixture::square_tune();
    echo.bytes[0x24] = 3;          // interpolation and echo on (bits 0 and 1)
    echo.dsp(0x6C) = 0x00;         // echo writes on
    echo.dsp(0x4D) = 0x01;         // EON
    echo.dsp(0x7D) = 0x04;         // EDL
    echo.dsp(0x6D) = 0x80;         // ESA
    echo.dsp(0x0D) = 0x40;         // EFB
    echo.dsp(0x2C) = 0x40; echo.dsp(0x3C) = 0x40;
    echo.dsp(0x0F) = 0x40; echo.dsp(0x1F) = 0x20;
    tunes.push_back({"square-echo.spc", echo.bytes});
    fixture::Spc timers = fixture::square_tune();
    timers.ram(0xF1) = 0x87;
    timers.ram(0xFA) = 0x10;
    timers.ram(0xFC) = 0x02;
    tunes.push_back({"square-timers.spc", timers.bytes});
    // Echo switched off and on in a tight loop with the longest delay.
    fixture::Spc toggler = echo;
    toggler.dsp(0x7D) = 0x0F;
    toggler.code(0x0400, {
        0x8F, 0x4C, 0xF2, // MOV $F2,#$4C (KON)
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x8F, 0x4D, 0xF2, // loop: MOV $F2,#$4D (EON)
        0x8F, 0x00, 0xF3, // MOV $F3,#$00
        0x8F, 0x01, 0xF3, // MOV $F3,#$01
        0x2F, 0xF8,       // BRA loop
    });
    tunes.push_back({"echo-toggle.spc", toggler.bytes});

    // The fuzzers read the switches from the header's version byte (30 in
    // most files): the seeds run with them off, then the same in hardware
    // timing.
    for (auto &t : tunes)
        if (t.first != "square-echo.spc" && t.first != "echo-toggle.spc")
            t.second[0x24] = uint8_t(t.second[0x24] & ~7);
    for (size_t i = 0, n = tunes.size(); i < n; i++) {
        std::vector<uint8_t> accurate = tunes[i].second;
        accurate[0x24] = uint8_t(accurate[0x24] | 4);
        tunes.push_back({"accurate-" + tunes[i].first, accurate});
    }

    bool ok = true;
    for (auto &t : tunes) {
        ok &= write(out + "/driver/" + t.first, t.second);
        std::vector<uint8_t> whole = t.second;
        whole.resize(fixture::SPC_SIZE);
        ok &= write(out + "/snapshot/" + t.first, whole);
    }
    // Notes and instruments: whole tunes run by the core (the notes tune
    // in both models), and feeds and records made up.
    for (auto &t : tunes)
        if (t.first == "demo.spc" || t.first == "square.spc" || t.first == "accurate-demo.spc") {
            std::vector<uint8_t> whole = t.second;
            whole.resize(fixture::SPC_SIZE);
            ok &= write(out + "/notes/" + t.first, whole);
            ok &= write(out + "/instruments/" + t.first, whole);
        }
    fixture::Spc notes = notes_fixture::tune();
    notes.bytes[0x24] = uint8_t(notes.bytes[0x24] & ~7);
    ok &= write(out + "/notes/notes.spc", notes.bytes);
    notes.bytes[0x24] = uint8_t(notes.bytes[0x24] | 4);
    ok &= write(out + "/notes/accurate-notes.spc", notes.bytes);
    {
        // Cap, base-note pick, 16 base notes, 128 registers, then events of
        // 4 bytes (time, time, kind and register or voice, value).
        std::vector<uint8_t> feed = {0, 3};
        for (int s = 0; s < 16; s++)
            feed.push_back(uint8_t(s == 5 ? 0xFF : 90 + s));
        for (int r = 0; r < 128; r++)
            feed.push_back(square.dsp(uint8_t(r)));
        const uint8_t events[][4] = {
            {0, 4, 0x02, 0x10},  {0, 2, 0x03, 0x20},  {0, 1, 0x40 | 0, 0x01}, // PL, PH, key-on 0
            {0, 9, 0x03, 0x24},  {0x81, 0, 0x00, 0x7F}, {0, 3, 0x13, 0x08},  // slide, volume, voice 1
            {0, 1, 0x41, 0x02},  {0, 30, 0x03, 0x30}, {0, 5, 0x80 | 0, 0x01}, // key-on 1, leap, key-off 0
            {0, 7, 0xC1, 0x00},  {0, 2, 0x3D, 0x02},  {0, 1, 0x41, 0x02},    // silent 1, NON, key-on 1
        };
        for (const auto &e : events)
            feed.insert(feed.end(), e, e + 4);
        ok &= write(out + "/notes/feed", feed);
        feed[0] = 2; // a cap of 8 events
        ok &= write(out + "/notes/feed-capped", feed);
    }
    {
        // Record count, records of 10 bytes (source, start, loop, voices,
        // noise voices, pitch, envelopes), then the RAM: the square tune's.
        std::vector<uint8_t> recs = {0x82};
        const uint8_t list[][10] = {
            {0, 0x00, 0x10, 0x00, 0x10, 1, 0, 0x00, 0x10, 0x81},
            {7, 0x00, 0x10, 0x09, 0x10, 2, 2, 0x00, 0x08, 0x02},
            {7, 0x00, 0x20, 0x00, 0x30, 4, 0, 0xFF, 0x3F, 0x00},
        };
        for (const auto &r : list)
            recs.insert(recs.end(), r, r + 10);
        recs.insert(recs.end(), square.bytes.begin() + 0x100, square.bytes.begin() + 0x10100);
        ok &= write(out + "/instruments/records", recs);
    }

    // A short file: the loader refuses it.
    ok &= write(out + "/driver/short.spc",
                std::vector<uint8_t>(square.bytes.begin(), square.bytes.begin() + 0x200));

    // Tags: text layout, binary layout, extended chunk, none.
    fixture::Spc text = fixture::square_tune();
    text.tag("Title", "Game", "Dumper", "Comment", "120");
    ok &= write(out + "/tags/text.spc", text.bytes);
    fixture::Spc binary = text;
    binary.bytes[0xA9] = 0x2C; binary.bytes[0xAA] = 0x01; binary.bytes[0xAB] = 0x00;
    binary.bytes[0x9E] = 0x01; binary.bytes[0x9F] = 0x02; // binary date bytes
    ok &= write(out + "/tags/binary.spc", binary.bytes);
    std::vector<uint8_t> extended = text.bytes;
    std::vector<uint8_t> chunk = xid6_chunk();
    extended.insert(extended.end(), chunk.begin(), chunk.end());
    ok &= write(out + "/tags/extended.spc", extended);
    fixture::Spc none = fixture::square_tune();
    none.bytes[0x23] = 27;
    ok &= write(out + "/tags/none.spc",
                std::vector<uint8_t>(none.bytes.begin(), none.bytes.begin() + 0x100));
    if (demo.size() >= fixture::SPC_SIZE)
        ok &= write(out + "/tags/demo.spc", demo);

    // Launcher: boxes byte, default time, extra time, then a uri list.
    const std::string drops[] = {
        std::string("\x1c") + "300" + '\0' + "0" + '\0' +
            "file:///music/a%20b.spc\r\nfile://localhost/music/c.spc\r\n",
        std::string("\x07") + "180" + '\0' + "-10" + '\0' +
            "# comment\r\nfile:///-dash.spc\r\nhttp://example/x.spc\r\nfile:///m%C3%BCsic/\r\n",
        std::string("\x00", 1) + '\0' + '\0' + "file:///bad%2",
    };
    int i = 0;
    for (const std::string &d : drops)
        ok &= write(out + "/launcher/drop" + std::to_string(i++),
                    std::vector<uint8_t>(d.begin(), d.end()));
    // Command lines, one argument per zero-ended piece.
    const std::vector<std::vector<std::string>> lines = {
        {"--count", "-5", "--tempo=175", "a", "--seconds", "1.5", "--fade", "2.5", "--on"},
        {"--nosound", "--novideo", "--default_t", "180", "--extra_time=-10", "--fps", "60",
         "--scale", "2", "x.spc", "--", "--help"},
        {"--tempo", " +100", "--fade", "0x10", "--seconds", "1e1", "--call", "x", "--text"},
        {"--no", "--f", "-h"},
    };
    i = 0;
    for (const std::vector<std::string> &l : lines) {
        std::vector<uint8_t> bytes;
        for (const std::string &a : l) {
            bytes.insert(bytes.end(), a.begin(), a.end());
            bytes.push_back(0);
        }
        bytes.pop_back();
        ok &= write(out + "/options/line" + std::to_string(i++), bytes);
    }
    if (!ok) {
        fprintf(stderr, "make-fuzz-seeds: cannot write the seeds under %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// The instrument study and export on any sound RAM and any record of the
// sources played: records and RAM made from the input's bytes, or, for an
// input that is a whole SPC file, the record and RAM of 20 batches of the
// tune. Each study must hold its blocks and their decoding, the table one
// line of 14 fields per source, each WAV file the decoded values with its
// loop; every few inputs the files are written too, and read back.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "dsp/brr_sample.h"
#include "spc/spc.h"
#include "spc/spc_format.h"
#include "spc/spc_instruments.h"
#include "tests/fuzz/fuzz_driver.h"
#include "tune/instrument_export.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Samples studied per input, and their length: the base-note estimate's
// cost grows with the loop's length, and a fuzzer's input must stay quick.
enum { STUDIED_MAX = 6, STUDIED_BLOCKS_MAX = 256 };

void check_wav(const instrument_study &s, const std::vector<uint8_t> &w)
{
    check(w.size() >= 12 && memcmp(w.data(), "RIFF", 4) == 0 && le32(&w[4]) == w.size() - 8 &&
          memcmp(&w[8], "WAVE", 4) == 0);
    bool fmt = false, data = false, smpl = false;
    for (size_t i = 12; i < w.size();) {
        check(i + 8 <= w.size());
        const uint32_t n = le32(&w[i + 4]);
        check(i + 8 + n <= w.size());
        const uint8_t *c = &w[i + 8];
        if (memcmp(&w[i], "fmt ", 4) == 0) {
            fmt = le16(c + 2) == 1 && le32(c + 4) == INSTRUMENT_WAV_RATE && le16(c + 14) == 16;
        } else if (memcmp(&w[i], "data", 4) == 0) {
            data = n == s.pcm.size() * 2 && memcmp(c, s.pcm.data(), n) == 0;
        } else if (memcmp(&w[i], "smpl", 4) == 0 && n >= 36) {
            const uint32_t loops = le32(c + 28);
            smpl = le32(c + 12) <= 127;
            if (s.loop_frame >= 0)
                smpl = smpl && loops == 1 && n >= 60 && le32(c + 44) == uint32_t(s.loop_frame);
            else
                smpl = smpl && loops == 0;
        }
        i += 8 + n + (n & 1);
    }
    check(fmt && data && smpl);
}

void check_study(const instrument_study &s)
{
    check(s.extent.blocks >= 1 && s.extent.blocks <= STUDIED_BLOCKS_MAX);
    check(s.bytes.size() == size_t(s.extent.blocks) * BRR_SAMPLE_BLOCK_BYTES);
    check(s.pcm.size() == size_t(s.extent.blocks) * BRR_SAMPLE_BLOCK_VALUES);
    check(s.loop_frame == -1 ||
          (s.loop_frame >= 0 && size_t(s.loop_frame) < s.pcm.size() &&
           s.loop_frame % BRR_SAMPLE_BLOCK_VALUES == 0));
    check(!s.base.found || (std::isfinite(s.base.note) && s.base.period > 0));
    const std::string stem = instrument_file_stem("fuzz", s.rec.srcn, 1 + s.rec.voices % 3);
    check(is_instrument_file_name("fuzz", stem + ".brr"));
    check(is_instrument_file_name("fuzz", stem + ".wav"));
    std::vector<uint8_t> wav;
    std::string why;
    check(instrument_wav_bytes(s, &wav, &why));
    check_wav(s, wav);
}

// A folder of the input's own for the files (libFuzzer ends without
// running exit handlers, so none is kept across inputs).
struct work_dir {
    char name[40] = "/tmp/auralens-fuzz-instruments-XXXXXX";
    bool made = mkdtemp(name) != nullptr;
    ~work_dir()
    {
        if (made)
            rmdir(name);
    }
};

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static SpcInstrumentTable table;
    static std::vector<uint8_t> ram(0x10000);
    memset(&table, 0, sizeof table);
    const bool tune = size >= spcfile::FILE_LENGTH &&
                      memcmp(data, spcfile::SIGNATURE, spcfile::SIGNATURE_LENGTH - 6) == 0;
    bool write = false;
    if (tune) {
        if (!fuzz::load_snapshot(data, size))
            return 0;
        static uint8_t buffer[fuzz::BATCH_BYTES];
        for (int b = 0; b < fuzz::BATCHES; b++)
            SPC_update(buffer);
        table = SpcInstruments;
        SPC_sample_ram_copy(ram.data());
        write = data[spcfile::DSP_OFFSET + 0x7F] & 1; // an unused DSP register
    } else {
        // Records, then the RAM: the rest of the input over and over.
        if (size < 2)
            return 0;
        write = data[0] & 0x80;
        const int n = 1 + (data[0] & 7);
        size_t at = 1;
        for (int i = 0; i < n && at + 10 <= size; i++, at += 10) {
            SpcInstrument &r = table.list[table.count++];
            const uint8_t *p = data + at;
            r.srcn = p[0];
            r.start = le16(p + 1);
            r.loop = le16(p + 3);
            r.voices = p[5];
            r.noise_voices = p[6];
            r.pitch_low = uint16_t(le16(p + 7) & 0x3FFF);
            r.pitch_high = r.pitch_low;
            r.envelope_count = p[9] % (SPC_INSTRUMENT_ENVELOPES_MAX + 1);
            for (int e = 0; e < r.envelope_count; e++)
                r.envelopes[e] = uint16_t(p[9] << 8 | p[e % 10]);
            r.more_envelopes = p[9] & 0x80;
        }
        if (at < size)
            for (size_t a = 0; a < ram.size(); a++)
                ram[a] = data[at + a % (size - at)];
        else
            std::fill(ram.begin(), ram.end(), 0);
    }

    // The samples short enough for a quick input.
    SpcInstrumentTable kept;
    kept.count = 0;
    std::vector<instrument_study> all;
    for (int i = 0; i < table.count && kept.count < STUDIED_MAX; i++) {
        const SpcInstrument &r = table.list[i];
        if (KelBrrSampleExtent(ram.data(), r.start, r.loop).blocks > STUDIED_BLOCKS_MAX)
            continue;
        kept.list[kept.count++] = r;
        all.push_back(study_instrument(r, ram.data()));
        check_study(all.back());
        check(base_note_doubt_text(all.back().doubts).find(", ,") == std::string::npos);
    }
    const std::string tsv = instruments_tsv(all);
    size_t lines = 0, tabs = 0;
    for (char c : tsv) {
        if (c == '\n') {
            check(tabs == 13);
            lines++;
            tabs = 0;
        } else if (c == '\t') {
            tabs++;
        }
    }
    check(lines == all.size() + 1 && !tsv.empty() && tsv.back() == '\n');

    if (write) {
        work_dir work;
        check(work.made);
        const std::string dir = std::string(work.name) + "/ins";
        instrument_files files;
        std::string failed, why;
        check(write_instruments(dir, "fuzz", kept, ram.data(), &files, &failed, &why));
        check(read_all(dir + "/fuzz-instruments.tsv") == tsv);
        check(files.written.size() == 2 * all.size() + 1);
        remove_instrument_files(dir, &files);
        check(access(dir.c_str(), F_OK) != 0);
    }
    return 0;
}

#include "tune/instrument_export.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spc/spc_notes.h"
#include "tune/safe_output.h"
#include "tune/tune_files.h"

instrument_study study_instrument(const SpcInstrument &rec, const uint8_t *ram)
{
    instrument_study s;
    s.rec = rec;
    s.extent = KelBrrSampleExtent(ram, rec.start, rec.loop);
    s.bytes = KelBrrSampleBytes(ram, s.extent);
    s.pcm = KelBrrDecode(s.bytes.data(), s.bytes.size());
    s.loop_frame = s.extent.loops && s.extent.loop_block >= 0
                       ? long(s.extent.loop_block) * BRR_SAMPLE_BLOCK_VALUES
                       : -1;
    s.base = KelEstimateBaseNote(s.pcm.data(), s.pcm.size(), s.loop_frame);
    s.doubts = s.base.doubts;
    if (rec.noise_voices)
        s.doubts |= BASE_NOTE_NOISY;
    return s;
}

std::string base_note_doubt_text(unsigned doubts)
{
    static const struct {
        unsigned bit;
        const char *text;
    } words[] = {
        {BASE_NOTE_SILENT, "silent"},        {BASE_NOTE_TOO_SHORT, "too short"},
        {BASE_NOTE_NO_LOOP, "no loop"},      {BASE_NOTE_SHORT_LOOP, "short loop"},
        {BASE_NOTE_NOISY, "noise"},          {BASE_NOTE_VERY_HIGH, "very high"},
    };
    std::string out;
    for (const auto &w : words)
        if (doubts & w.bit)
            out += (out.empty() ? "" : ", ") + std::string(w.text);
    return out;
}

std::string envelope_text(uint16_t e)
{
    char buf[16];
    if (e & 0x8000)
        snprintf(buf, sizeof buf, "ADSR %02X %02X", e >> 8, e & 0xFF);
    else
        snprintf(buf, sizeof buf, "GAIN %02X", e & 0xFF);
    return buf;
}

std::string instrument_file_stem(const std::string &name, uint8_t srcn, int variant)
{
    char buf[16];
    snprintf(buf, sizeof buf, "-src%02X", srcn);
    std::string stem = name + buf;
    if (variant > 1)
        stem += "-" + std::to_string(variant);
    return stem;
}

namespace {

// libsndfile writes into a byte vector.
struct memory_file {
    std::vector<uint8_t> *bytes;
    sf_count_t pos;
};

sf_count_t mem_length(void *u) { return sf_count_t(static_cast<memory_file *>(u)->bytes->size()); }

sf_count_t mem_seek(sf_count_t offset, int whence, void *u)
{
    memory_file *m = static_cast<memory_file *>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : mem_length(u);
    if (base + offset < 0)
        return -1;
    m->pos = base + offset;
    return m->pos;
}

sf_count_t mem_read(void *ptr, sf_count_t count, void *u)
{
    memory_file *m = static_cast<memory_file *>(u);
    const sf_count_t size = mem_length(u);
    if (m->pos >= size)
        return 0;
    if (count > size - m->pos)
        count = size - m->pos;
    memcpy(ptr, m->bytes->data() + m->pos, size_t(count));
    m->pos += count;
    return count;
}

sf_count_t mem_write(const void *ptr, sf_count_t count, void *u)
{
    memory_file *m = static_cast<memory_file *>(u);
    if (size_t(m->pos + count) > m->bytes->size())
        m->bytes->resize(size_t(m->pos + count));
    memcpy(m->bytes->data() + m->pos, ptr, size_t(count));
    m->pos += count;
    return count;
}

sf_count_t mem_tell(void *u) { return static_cast<memory_file *>(u)->pos; }

std::string hex4(uint32_t v)
{
    char buf[8];
    snprintf(buf, sizeof buf, "$%04X", v & 0xFFFF);
    return buf;
}

std::string voice_list(uint8_t voices)
{
    std::string out;
    for (int v = 0; v < 8; v++)
        if (voices & (1u << v))
            out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

void remove_all(std::vector<std::string> *written)
{
    for (const std::string &p : *written)
        unlink(p.c_str());
    written->clear();
}

} // namespace

bool instrument_wav_bytes(const instrument_study &s, std::vector<uint8_t> *out, std::string *why)
{
    out->clear();
    memory_file m{out, 0};
    SF_VIRTUAL_IO io = {mem_length, mem_seek, mem_read, mem_write, mem_tell};
    SF_INFO info;
    memset(&info, 0, sizeof info);
    info.samplerate = INSTRUMENT_WAV_RATE;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!f) {
        *why = sf_strerror(nullptr);
        return false;
    }
    SF_INSTRUMENT inst;
    memset(&inst, 0, sizeof inst);
    inst.gain = 1;
    inst.velocity_lo = 1;
    inst.velocity_hi = 127;
    inst.key_lo = 0;
    inst.key_hi = 127;
    // Unity note: the note the sample sounds at its own rate (60 when unknown).
    // The smpl chunk's fraction is a part of a semitone up from the unity
    // note: the note below, and the cents above it.
    int whole = 60, cents = 0;
    if (s.base.found && std::isfinite(s.base.note)) {
        const double note = SPC_fold_base_note(s.base.note);
        whole = int(std::floor(note));
        cents = int(std::lround((note - whole) * 100));
        if (cents >= 100) {
            whole++;
            cents = 0;
        }
    }
    if (whole < 0 || whole > 127) {
        whole = 60;
        cents = 0;
    }
    inst.basenote = char(whole);
    inst.detune = char(cents);
    if (s.loop_frame >= 0 && !s.pcm.empty()) {
        inst.loop_count = 1;
        inst.loops[0].mode = SF_LOOP_FORWARD;
        inst.loops[0].start = uint32_t(s.loop_frame);
        inst.loops[0].end = uint32_t(s.pcm.size());
        inst.loops[0].count = 0; // for ever
    }
    bool ok = sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE;
    if (!ok)
        *why = "the loop and note cannot be stored";
    if (ok && sf_write_short(f, s.pcm.data(), sf_count_t(s.pcm.size())) != sf_count_t(s.pcm.size())) {
        *why = sf_strerror(f);
        ok = false;
    }
    if (sf_close(f) != 0 && ok) {
        *why = "the WAV file cannot be finished";
        ok = false;
    }
    return ok;
}

std::string instruments_tsv(const std::vector<instrument_study> &all)
{
    std::string t = "source\tstart\tloop\tend\tbytes\tloops\tvoices\tfirst heard (s)\t"
                    "envelopes\tlowest pitch\thighest pitch\tbase note\tcents\tremarks\n";
    char buf[64];
    for (const instrument_study &s : all) {
        const SpcInstrument &r = s.rec;
        snprintf(buf, sizeof buf, "$%02X", r.srcn);
        t += buf;
        t += "\t" + hex4(r.start) + "\t" + hex4(r.loop);
        t += "\t" + hex4(r.start + (s.extent.blocks - 1) * BRR_SAMPLE_BLOCK_BYTES);
        t += "\t" + std::to_string(s.bytes.size());
        t += std::string("\t") + (s.extent.loops ? "yes" : "no");
        t += "\t" + voice_list(r.voices);
        snprintf(buf, sizeof buf, "\t%.2f", double(r.first_heard) / SPC_INSTRUMENT_CLOCK_RATE);
        t += buf;
        std::string env;
        for (int i = 0; i < r.envelope_count; i++)
            env += (i ? ", " : "") + envelope_text(r.envelopes[i]);
        if (r.more_envelopes)
            env += ", ...";
        t += "\t" + env;
        t += "\t" + hex4(r.pitch_low == 0xFFFF ? 0 : r.pitch_low) + "\t" + hex4(r.pitch_high);
        if (s.base.found) {
            int whole, cents;
            KelNoteSplit(s.base.note, &whole, &cents);
            char name[16];
            KelNoteText(double(whole), name, sizeof name);
            // The name without its "+0".
            std::string n = name;
            n = n.substr(0, n.find_last_of("+-"));
            snprintf(buf, sizeof buf, "\t%s\t%+d", n.c_str(), cents);
            t += buf;
        } else {
            t += "\t-\t-";
        }
        std::string remarks = base_note_doubt_text(s.doubts);
        if (!s.extent.terminated)
            remarks += (remarks.empty() ? "" : ", ") + std::string("no end block");
        if (s.extent.loops && s.loop_frame < 0)
            remarks += (remarks.empty() ? "" : ", ") + std::string("loops outside its blocks");
        t += "\t" + remarks + "\n";
    }
    return t;
}

std::string instruments_tune_name(const char *entry)
{
    std::string name = file_name_part(entry);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

bool write_instruments(const std::string &dir, const std::string &name,
                       const SpcInstrumentTable &table, const uint8_t *ram,
                       std::vector<std::string> *written, std::string *failed_path,
                       std::string *why)
{
    written->clear();
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        *failed_path = dir;
        *why = strerror(errno);
        return false;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *failed_path = dir;
        *why = "not a directory";
        return false;
    }
    std::vector<instrument_study> all;
    const int count = table.count < SPC_INSTRUMENTS_MAX ? table.count : SPC_INSTRUMENTS_MAX;
    int variants[256] = {};
    for (int i = 0; i < count; i++) {
        all.push_back(study_instrument(table.list[i], ram));
        const instrument_study &s = all.back();
        const std::string base = dir + "/" + instrument_file_stem(name, s.rec.srcn,
                                                                 ++variants[s.rec.srcn]);
        std::vector<uint8_t> wav;
        const std::string brr_path = base + ".brr", wav_path = base + ".wav";
        // Pipes and devices named like an output are refused, as for the mask.
        if (is_special_file(brr_path.c_str(), why) ||
            !write_file_safely(brr_path.c_str(), s.bytes.data(), s.bytes.size(), why)) {
            *failed_path = brr_path;
            remove_all(written);
            return false;
        }
        written->push_back(brr_path);
        if (!instrument_wav_bytes(s, &wav, why) || is_special_file(wav_path.c_str(), why) ||
            !write_file_safely(wav_path.c_str(), wav.data(), wav.size(), why)) {
            *failed_path = wav_path;
            remove_all(written);
            return false;
        }
        written->push_back(wav_path);
    }
    const std::string tsv_path = dir + "/" + name + "-instruments.tsv";
    const std::string tsv = instruments_tsv(all);
    if (is_special_file(tsv_path.c_str(), why) ||
        !write_file_safely(tsv_path.c_str(), tsv.data(), tsv.size(), why)) {
        *failed_path = tsv_path;
        remove_all(written);
        return false;
    }
    written->push_back(tsv_path);
    return true;
}

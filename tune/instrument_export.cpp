/*
 * Turns a table of instruments and the memory holding their samples into a folder with the raw
 * sample bytes and a WAV for each instrument, plus one TSV that lists them. write_instruments
 * studies the records, builds the full list of paths and checks them all before it writes the
 * first file. Files put in place are noted in instrument_files, and a later failure removes them,
 * together with the folder if this run made it. keep_instrument_files gives up that claim on the
 * folder when the set is to stay. The functions that build file names and those that recognise
 * them share one naming scheme and must change together.
 */
#include "tune/instrument_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "spc/spc_notes.h"
#include "tune/option_check.h"
#include "tune/safe_output.h"
#include "tune/tune_files.h"

instrument_study study_instrument(const SpcInstrument &rec, const uint8_t *ram)
{
    instrument_study s;
    s.rec = rec;
    s.extent = KelBrrSampleExtent(ram, rec.start, rec.loop);
    s.bytes = KelBrrSampleBytes(ram, s.extent);
    s.pcm = KelBrrDecode(s.bytes.data(), s.bytes.size());
    // -1 covers both a sample that does not loop and one whose loop has no block in the sample;
    // instruments_tsv tells them apart by looking at extent.loops as well.
    s.loop_frame = s.extent.loops && s.extent.loop_block >= 0
                       ? long(s.extent.loop_block) * BRR_SAMPLE_BLOCK_VALUES
                       : -1;
    s.base = KelEstimateBaseNote(s.pcm.data(), s.pcm.size(), s.loop_frame);
    s.doubts = s.base.doubts;
    // Noise is known from the voices and not from the waveform, so it is added to the study's own
    // doubts, while base.doubts keeps the estimate's.
    if (rec.noise_voices)
        s.doubts |= BASE_NOTE_NOISY;
    return s;
}

std::string base_note_doubt_text(unsigned doubts)
{
    // The order of this table is the order of the words in the text; a doubt without an entry here
    // would not show.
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
    // Bit 15 selects ADSR, as in the envelope model: 0x8FE0 gives "ADSR 8F E0". For GAIN only the
    // low byte is shown, so 0x007F gives "GAIN 7F".
    if (e & 0x8000)
        snprintf(buf, sizeof buf, "ADSR %02X %02X", e >> 8, e & 0xFF);
    else
        snprintf(buf, sizeof buf, "GAIN %02X", e & 0xFF);
    return buf;
}

std::string instrument_file_stem(const std::string &name, uint8_t srcn, int variant)
{
    char buf[16];
    // Always two upper-case hex digits, which is_instrument_file_name relies on. Name "tune" with
    // source 10 gives "tune-src0A", and its second variant "tune-src0A-2".
    snprintf(buf, sizeof buf, "-src%02X", srcn);
    std::string stem = name + buf;
    if (variant > 1)
        stem += "-" + std::to_string(variant);
    return stem;
}

namespace {

// libsndfile writes into a byte vector.
struct memory_file {
    // Borrowed, not owned: it must outlive the libsndfile handle, which still writes through it
    // while closing.
    std::vector<uint8_t> *bytes;
    // May lie past the end after a seek. A read there delivers nothing, and a write fills the gap
    // with zeros as the vector grows.
    sf_count_t pos;
};

sf_count_t mem_length(void *u) { return sf_count_t(static_cast<memory_file *>(u)->bytes->size()); }

sf_count_t mem_seek(sf_count_t offset, int whence, void *u)
{
    memory_file *m = static_cast<memory_file *>(u);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : mem_length(u);
    // A position before the start is refused and the old one kept.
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
    // Grows the vector but never shrinks it: when the library goes back to complete the header,
    // the audio behind it must stay.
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
    // The mask keeps the result to four digits, so it fits the buffer; an address past 0xFFFF
    // wraps.
    snprintf(buf, sizeof buf, "$%04X", v & 0xFFFF);
    return buf;
}

std::string voice_list(uint8_t voices)
{
    std::string out;
    // One bit per voice, lowest first: 0x05 gives "0,2".
    for (int v = 0; v < 8; v++)
        if (voices & (1u << v))
            out += (out.empty() ? "" : ",") + std::to_string(v);
    return out;
}

// One file, through a temporary beside it when it is a file: then *placed
// is the file put in place.
bool write_one(const std::string &path, const void *data, size_t n, std::string *placed,
               std::string *why)
{
    output_file out;
    if (!output_open(&out, path.c_str(), why))
        return false;
    if (!output_write(&out, data, n, why)) {
        output_abandon(&out);
        return false;
    }
    // Stays empty when there is no temporary, so the caller does not list a path it must not
    // delete. It reaches *placed only once the commit has succeeded.
    const std::string target = out.temp.empty() ? std::string() : out.target;
    if (!output_commit(&out, why))
        return false;
    *placed = target;
    return true;
}

bool is_hex_upper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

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
    // The library calls the five functions above with &m, so m and *out have to stay in place
    // until sf_close.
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
    // Converting a NaN or an infinity to int is undefined, so such a note is left at the default
    // of 60.
    if (s.base.found && std::isfinite(s.base.note)) {
        const double note = SPC_fold_base_note(s.base.note);
        whole = int(std::floor(note));
        cents = int(std::lround((note - whole) * 100));
        // Rounding can reach a full semitone: 59.996 gives 59 and 100 cents, which becomes 60 and
        // 0.
        if (cents >= 100) {
            whole++;
            cents = 0;
        }
    }
    // Outside the MIDI range the note falls back to 60, which also keeps it within a char.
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
        // The loop runs to the end of the decoded sample; only its start differs between
        // instruments.
        inst.loops[0].end = uint32_t(s.pcm.size());
        inst.loops[0].count = 0; // for ever
    }
    // Set before the first sample is written, because the library puts this chunk in the header
    // ahead of the audio.
    bool ok = sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE;
    if (!ok)
        *why = "the loop and note cannot be stored";
    if (ok && sf_write_short(f, s.pcm.data(), sf_count_t(s.pcm.size())) != sf_count_t(s.pcm.size())) {
        *why = sf_strerror(f);
        ok = false;
    }
    // The close comes first in the condition because it must run after a failure too, to free f.
    // An earlier reason in *why is not overwritten.
    if (sf_close(f) != 0 && ok) {
        *why = "the WAV file cannot be finished";
        ok = false;
    }
    return ok;
}

std::string instruments_tsv(const std::vector<instrument_study> &all)
{
    // The fourteen headings must match, in number and order, the cells that the loop below adds to
    // each row.
    std::string t = "source\tstart\tloop\tend\tbytes\tloops\tvoices\tfirst heard (s)\t"
                    "envelopes\tlowest pitch\thighest pitch\tbase note\tcents\tremarks\n";
    char buf[64];
    for (const instrument_study &s : all) {
        const SpcInstrument &r = s.rec;
        snprintf(buf, sizeof buf, "$%02X", r.srcn);
        t += buf;
        t += "\t" + hex4(r.start) + "\t" + hex4(r.loop);
        // The address of the last block, not of the byte after it: a sample of one block ends
        // where it starts.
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
        // A lowest pitch of 0xFFFF is treated as not set and shown as $0000.
        t += "\t" + hex4(r.pitch_low == 0xFFFF ? 0 : r.pitch_low) + "\t" + hex4(r.pitch_high);
        if (s.base.found) {
            int whole, cents;
            KelNoteSplit(s.base.note, &whole, &cents);
            char name[16];
            KelNoteText(double(whole), name, sizeof name);
            // The name without its "+0".
            std::string n = name;
            // Cuts at the last sign only, so a minus earlier in the name survives. Without a sign
            // the whole name is kept.
            n = n.substr(0, n.find_last_of("+-"));
            snprintf(buf, sizeof buf, "\t%s\t%+d", n.c_str(), cents);
            t += buf;
        } else {
            // Two dashes, one each for note and cents, keep the remarks in their own column.
            t += "\t-\t-";
        }
        std::string remarks = base_note_doubt_text(s.doubts);
        if (!s.extent.terminated)
            remarks += (remarks.empty() ? "" : ", ") + std::string("no end block");
        // Separates a loop that could not be placed from a sample without one, as loop_frame is -1
        // for both.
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
    // Only the last extension goes, so "a.b.spc" gives "a.b". A leading dot is part of the name:
    // ".spc" stays as it is and does not become empty.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

bool is_instrument_file_name(const std::string &name, const std::string &file)
{
    // A file name shorter than the prefix compares unequal here, so the substr below always starts
    // within the string.
    if (file.compare(0, name.size() + 1, name + "-") != 0)
        return false;
    const std::string rest = file.substr(name.size() + 1);
    if (rest == "instruments.tsv")
        return true;
    // Nine is the shortest form: "src", two hex digits and a four-character extension. The check
    // also keeps the subtractions below from wrapping.
    if (rest.size() < 9 || rest.compare(0, 3, "src") != 0 || !is_hex_upper(rest[3]) ||
        !is_hex_upper(rest[4]))
        return false;
    const std::string ext = rest.substr(rest.size() - 4);
    if (ext != ".brr" && ext != ".wav")
        return false;
    // What lies between the hex digits and the extension: "src0A-12.wav" has 12 characters, so
    // three are taken from position 5, "-12".
    const std::string variant = rest.substr(5, rest.size() - 9);
    if (variant.empty())
        return true;
    // "-K", K from 2 on, as instrument_file_stem writes it.
    if (variant.size() < 2 || variant[0] != '-' || variant[1] == '0' ||
        (variant.size() == 2 && variant[1] == '1'))
        return false;
    // "-2" and "-10" pass, while "-1", "-02" and "-2a" do not, so a file that only resembles an
    // output is not taken for one.
    return std::all_of(variant.begin() + 1, variant.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool names_instrument_file(const std::string &dir, const std::string &name, const char *path)
{
    const std::string folder = resolved_path(dir.c_str());
    const std::string in_folder = resolved_path(folder_of(path).c_str());
    // The root gives an empty prefix, so the result is "/x" and not "//x", which would not compare
    // equal.
    const std::string by_name = (in_folder == "/" ? std::string() : in_folder) + "/" +
                                file_name_part(path);
    // Tests the path's last part as written, under its resolved folder, and then the path resolved
    // as a whole. A match in either form is enough.
    for (const std::string &c : {by_name, resolved_path(path)})
        if (folder_of(c) == folder && is_instrument_file_name(name, file_name_part(c.c_str())))
            return true;
    return false;
}

std::vector<std::string> existing_instrument_files(const std::string &dir,
                                                   const std::string &name)
{
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    // A folder that cannot be opened, such as one not yet made, counts as having no such files.
    if (!d)
        return found;
    while (const dirent *e = readdir(d))
        if (is_instrument_file_name(name, e->d_name))
            found.push_back(dir + "/" + e->d_name);
    closedir(d);
    // readdir promises no order; sorting makes the list the same from run to run.
    std::sort(found.begin(), found.end());
    return found;
}

void remove_instrument_files(const std::string &dir, instrument_files *files)
{
    // The files go first, since rmdir removes only an empty folder. If something else was put
    // there meanwhile, the folder stays. Both records are reset afterwards, so a second call does
    // nothing.
    for (const std::string &p : files->written)
        unlink(p.c_str());
    files->written.clear();
    if (files->made_folder) {
        rmdir(dir.c_str());
        output_untrack_folder(dir.c_str());
    }
    files->made_folder = false;
}

void keep_instrument_files(const std::string &dir, instrument_files *files)
{
    // Only the claim on the folder is dropped; the list of written files stays for the caller to
    // read.
    if (files->made_folder)
        output_untrack_folder(dir.c_str());
    files->made_folder = false;
}

bool write_instruments(const std::string &dir, const std::string &name,
                       const SpcInstrumentTable &table, const uint8_t *ram,
                       instrument_files *files, std::string *failed_path, std::string *why)
{
    files->written.clear();
    files->made_folder = false;
    // Making the folder straight away, without looking first, tells for certain whether this call
    // created it. Only then may a failure remove it.
    if (mkdir(dir.c_str(), 0777) == 0) {
        files->made_folder = true;
        output_track_folder(dir.c_str());
    } else if (errno != EEXIST) {
        *failed_path = dir;
        *why = strerror(errno);
        return false;
    }
    struct stat st;
    // EEXIST also comes back when a plain file has that name. stat follows links, so a link to a
    // folder is accepted.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *failed_path = dir;
        *why = "not a directory";
        return false;
    }
    std::vector<instrument_study> all;
    std::vector<std::string> paths;
    const int count = table.count < SPC_INSTRUMENTS_MAX ? table.count : SPC_INSTRUMENTS_MAX;
    // Counts the records seen per source number: three with source 5 get the stems "-src05",
    // "-src05-2" and "-src05-3".
    int variants[256] = {};
    for (int i = 0; i < count; i++) {
        all.push_back(study_instrument(table.list[i], ram));
        const uint8_t srcn = all.back().rec.srcn;
        const std::string base = dir + "/" + instrument_file_stem(name, srcn, ++variants[srcn]);
        // Two paths per instrument, .brr then .wav, so instrument i has 2 * i and 2 * i + 1. The
        // writing loop counts on this, and on the TSV coming last.
        paths.push_back(base + ".brr");
        paths.push_back(base + ".wav");
    }
    paths.push_back(dir + "/" + name + "-instruments.tsv");

    // Every file is looked at before the first is written.
    std::vector<output_path> checked;
    for (const std::string &p : paths)
        checked.push_back({p.c_str()});
    // Reports the failure, undoes what was done so far and yields false, so its result can be
    // returned directly. reason may be *why itself, as assigning a string to itself changes
    // nothing.
    const auto refuse = [&](const std::string &path, const std::string &reason) {
        *failed_path = path;
        *why = reason;
        remove_instrument_files(dir, files);
        return false;
    };
    std::string which;
    if (!check_more_output_paths(files->input ? files->input : "", files->others, checked, &which,
                                 why))
        return refuse(which, *why);
    for (const std::string &p : paths) {
        // Pipes and devices named like an output are refused, as for the mask.
        if (names_stdout(p.c_str()))
            return refuse(p, "it is standard output");
        if (is_special_file(p.c_str(), why))
            return refuse(p, *why);
    }

    const auto put = [&](const std::string &path, const void *data, size_t n) {
        std::string placed;
        if (!write_one(path, data, n, &placed, why))
            return refuse(path, *why);
        // Noted as soon as the file is in place, so that a failure at the next one removes it too.
        if (!placed.empty())
            files->written.push_back(placed);
        return true;
    };
    for (size_t i = 0; i < all.size(); i++) {
        const instrument_study &s = all[i];
        std::vector<uint8_t> wav;
        if (!put(paths[2 * i], s.bytes.data(), s.bytes.size()))
            return false;
        // The WAV is built whole in memory first, so a failed encoding does not leave a
        // half-written file at its path.
        if (!instrument_wav_bytes(s, &wav, why))
            return refuse(paths[2 * i + 1], *why);
        if (!put(paths[2 * i + 1], wav.data(), wav.size()))
            return false;
    }
    const std::string tsv = instruments_tsv(all);
    // The TSV comes last, so it is put in place only after all the samples it lists.
    return put(paths.back(), tsv.data(), tsv.size());
}

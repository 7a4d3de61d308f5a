// The instruments a tune played, studied and written out: each source's
// BRR blocks as they are, decoded to a looping WAV file for samplers, and a
// table of them all. Shared by the player (key E) and the renderer
// (--instruments DIR).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/base_note.h"
#include "dsp/brr_sample.h"
#include "spc/spc_instruments.h"

enum { INSTRUMENT_WAV_RATE = 32000 };

// One source looked at in the RAM it plays from.
struct instrument_study {
    SpcInstrument rec;
    BrrSampleExtent extent;
    std::vector<uint8_t> bytes; // the blocks, start through the end block
    std::vector<int16_t> pcm;   // decoded from zero history
    long loop_frame;            // first looped value, -1 when it does not loop
                                // back into its own blocks
    KelBaseNote base;
    unsigned doubts;            // base.doubts plus BASE_NOTE_NOISY for noise voices
};

// Reads, decodes and measures rec's sample in ram (64 KiB).
instrument_study study_instrument(const SpcInstrument &rec, const uint8_t *ram);

// Short words for the doubts ("no loop", "noise" ...), comma separated;
// "" when there are none.
std::string base_note_doubt_text(unsigned doubts);

// "ADSR 8F E0" or "GAIN 7F".
std::string envelope_text(uint16_t e);

// File name of source srcn's files (without extension): NAME-srcNN, NN two
// upper-case hexadecimal digits; a source heard with a second sample (the
// directory was rewritten) gets -2, -3 ...
std::string instrument_file_stem(const std::string &name, uint8_t srcn, int variant);

// The WAV file: 32 kHz mono 16-bit with a smpl chunk (loop and unity note).
bool instrument_wav_bytes(const instrument_study &s, std::vector<uint8_t> *out, std::string *why);

// The table's text, one line per instrument after a header line.
std::string instruments_tsv(const std::vector<instrument_study> &all);

// What the instrument files must never be, and what writing them did.
struct instrument_files {
    const char *input = nullptr;      // the tune
    std::vector<std::string> others;  // the run's other outputs
    std::vector<std::string> written; // the files put in place
    bool made_folder = false;         // DIR was made for them
};

// Writes DIR/NAME-srcNN.brr and .wav for every instrument of table and
// DIR/NAME-instruments.tsv, making DIR when it is missing (a signal then
// takes it away, see safe_output.h, until keep_instrument_files). Every
// file is checked first as every other output is (tune/option_check.h):
// none may be the input, one of the others or another instrument file, by
// device and inode or resolved name, nor standard output, a FIFO, device
// or folder. Returns false with *failed_path and *why at the first
// failure, having removed what it wrote and the folder it made.
bool write_instruments(const std::string &dir, const std::string &name,
                       const SpcInstrumentTable &table, const uint8_t *ram,
                       instrument_files *files, std::string *failed_path, std::string *why);
// Removes what write_instruments put in place, and DIR when it made it.
void remove_instrument_files(const std::string &dir, instrument_files *files);
// The files stay: DIR is no longer one a signal takes away.
void keep_instrument_files(const std::string &dir, instrument_files *files);

// Whether file (a name without folder) is one the export of NAME may
// write: NAME-srcNN.brr or .wav (also NAME-srcNN-K), NAME-instruments.tsv.
bool is_instrument_file_name(const std::string &name, const std::string &file);
// Whether path stands for such a file in DIR: by its name in its resolved
// folder, or by the name it resolves to.
bool names_instrument_file(const std::string &dir, const std::string &name, const char *path);
// The files of that kind that stand in DIR now, in name order.
std::vector<std::string> existing_instrument_files(const std::string &dir,
                                                   const std::string &name);

// NAME for a tune: its file name without folder and extension.
std::string instruments_tune_name(const char *entry);

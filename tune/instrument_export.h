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

// Writes DIR/NAME-srcNN.brr and .wav for every instrument of table and
// DIR/NAME-instruments.tsv, making DIR when it is missing. Returns false with
// *failed_path and *why at the first failure, having removed what it wrote;
// *written lists the files put in place.
bool write_instruments(const std::string &dir, const std::string &name,
                       const SpcInstrumentTable &table, const uint8_t *ram,
                       std::vector<std::string> *written, std::string *failed_path,
                       std::string *why);

// NAME for a tune: its file name without folder and extension.
std::string instruments_tune_name(const char *entry);

#include "spc/spc_notes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "apu/apu.h"
#include "apu/registers.h"
#include "dsp/base_note.h"
#include "dsp/brr_sample.h"
#include "dsp/sound.h"
#include "spc/spc_instruments.h"

using namespace dspreg;

namespace {

// Writes of PL and PH a moment apart are one pitch change: a slide that
// crosses a multiple of 256 must not bend to the halfway value between.
constexpr uint64_t PITCH_SETTLE = 4; // samples
// A voice is silent for five samples after its key-on; some drivers write
// the note's pitch (or source, or volume) in that time, after the KON.
constexpr uint64_t KEY_SETTLE = 8; // samples

int clamp_int(int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; }

SpcNoteAction action(uint8_t kind, int v, uint64_t t)
{
    SpcNoteAction a{};
    a.kind = kind;
    a.voice = uint8_t(v);
    a.time = t;
    return a;
}

} // namespace

double SPC_note_at_pitch(double base, unsigned pitch)
{
    if (pitch == 0)
        return -1;
    return base + 12.0 * std::log2(double(pitch) / 0x1000);
}

double SPC_note_hz(double note)
{
    return 440.0 * std::pow(2.0, (note - NOTE_A4) / 12.0);
}

double SPC_hz_note(double hz)
{
    if (!(hz > 0))
        return -1;
    return NOTE_A4 + 12.0 * std::log2(hz / 440.0);
}

const char *SPC_note_name(int key, char buf[8])
{
    static const char *const names[12] = {"C", "C#", "D", "D#", "E", "F",
                                          "F#", "G", "G#", "A", "A#", "B"};
    key = clamp_int(key, 0, 127);
    snprintf(buf, 8, "%s%d", names[key % 12], key / 12 - 1);
    return buf;
}

namespace {

uint32_t sample_key(int srcn)
{
    const BrrDirEntry d = KelBrrDirEntry(IAPU.RAM, APU.DSPRAM[DIR], uint8_t(srcn));
    return uint32_t(d.start) << 16 | d.loop;
}

} // namespace

bool SpcBaseNotes::costs_estimate(int srcn) const
{
    return IAPU.RAM && known_.size() < SPC_BASE_NOTES_MAX && !known_.count(sample_key(srcn));
}

double SpcBaseNotes::of(int srcn)
{
    if (!IAPU.RAM)
        return NAN;
    const BrrDirEntry d = KelBrrDirEntry(IAPU.RAM, APU.DSPRAM[DIR], uint8_t(srcn));
    const uint32_t key = sample_key(srcn);
    auto it = known_.find(key);
    if (it != known_.end())
        return it->second;
    if (known_.size() >= SPC_BASE_NOTES_MAX)
        return NAN;
    ram_.resize(0x10000);
    SPC_sample_ram_copy(ram_.data());
    const BrrSampleExtent e = KelBrrSampleExtent(ram_.data(), d.start, d.loop);
    const std::vector<uint8_t> bytes = KelBrrSampleBytes(ram_.data(), e);
    const std::vector<int16_t> pcm = KelBrrDecode(bytes.data(), bytes.size());
    const long loop_start =
        e.loops && e.loop_block >= 0 ? long(e.loop_block) * BRR_SAMPLE_BLOCK_VALUES : -1;
    const KelBaseNote b = KelEstimateBaseNote(pcm.data(), pcm.size(), loop_start);
    work_ += b.work;
    const double note = b.found ? b.note : NAN;
    known_[key] = note;
    return note;
}

void SpcNoteTracker::reset(const uint8_t regs[128], SpcBaseNoteFn base, void *ctx)
{
    std::memcpy(regs_, regs, sizeof regs_);
    for (Voice &v : voice_)
        v = Voice();
    base_ = base;
    ctx_ = ctx;
}

uint8_t SpcNoteTracker::voices_looking_up(const SpcEvent &e) const
{
    uint8_t voices = 0;
    for (int v = 0; v < VOICE_COUNT; v++)
        if (voice_[v].on || voice_[v].start_pending)
            voices |= uint8_t(1u << v);
    if (e.voice < VOICE_COUNT)
        voices |= uint8_t(1u << e.voice);
    return voices;
}

int SpcNoteTracker::source_after(const SpcEvent &e, int v) const
{
    const uint8_t reg = voice(v, SRCN);
    return e.kind == SPC_EVENT_WRITE && e.reg == reg ? e.value : regs_[reg];
}

bool SpcNoteTracker::plays_noise(int v) const
{
    return (regs_[NON] >> v) & 1;
}

double SpcNoteTracker::sounding_note(int v)
{
    double note;
    if (plays_noise(v)) {
        // The noise clock is no pitch, but it orders noises from dull to
        // bright, which is what a transcription of drums needs.
        note = SPC_hz_note(NoiseFreq[regs_[FLG] & FLG_NOISE_RATE]);
    } else {
        double base = base_ ? base_(ctx_, regs_[voice(v, SRCN)]) : NAN;
        if (!std::isfinite(base))
            base = NOTE_FALLBACK_BASE;
        note = SPC_note_at_pitch(base, pitch(v));
    }
    if (note < 0)
        return 0;
    return note > 127 ? 127 : note;
}

unsigned SpcNoteTracker::pitch(int v) const
{
    return (regs_[voice(v, PH)] << 8 | regs_[voice(v, PL)]) & PITCH_MASK;
}

int SpcNoteTracker::channel_volume(int v) const
{
    return clamp_int(int(std::lround(127.0 * voice_volume(v) / voice_[v].ref_volume)), 0, 127);
}

int SpcNoteTracker::voice_volume(int v) const
{
    const uint8_t *r = regs_ + voice(v, 0);
    const int l = std::abs(int(int8_t(r[VOLL]))), rr = std::abs(int(int8_t(r[VOLR])));
    return l > rr ? l : rr;
}

int SpcNoteTracker::start_velocity(int v) const
{
    const uint8_t *r = regs_ + v * VOICE_STRIDE;
    // Where the envelope heads from a key-on: ADSR and the increasing ramps
    // to the top, a direct GAIN to its level, the decreasing ramps stay at
    // the zero every key-on starts from.
    double env;
    if (r[ADSR1] & ADSR1_ENABLE)
        env = 1;
    else if (!(r[GAIN] & GAIN_MODE))
        env = (r[GAIN] & GAIN_LEVEL) / 127.0;
    else
        env = (r[GAIN] & GAIN_INCREASE) ? 1 : 0;
    int vol = voice_volume(v);
    if (vol == 0)
        vol = 127; // the channel volume says 0 instead
    const double x = 127.0 * (vol > 127 ? 1.0 : vol / 127.0) * env;
    return clamp_int(int(std::lround(x)), 1, 127);
}

void SpcNoteTracker::start(int v, uint64_t t, std::vector<SpcNoteAction> &out, bool split)
{
    Voice &s = voice_[v];
    const int source = regs_[voice(v, SRCN)];
    SpcNoteAction a = action(SpcNoteAction::PROGRAM, v, t);
    if (source != s.program) {
        a.source = source;
        out.push_back(a);
        s.program = source;
    }
    if (!split) {
        const int vol = voice_volume(v);
        s.ref_volume = vol > 0 ? vol : 127;
    }
    const int cc = channel_volume(v);
    if (cc != s.volume) {
        a.kind = SpcNoteAction::VOLUME;
        a.volume = cc;
        out.push_back(a);
        s.volume = cc;
    }
    const double note = sounding_note(v);
    s.on = true;
    s.key = clamp_int(int(std::lround(note)), 0, 127);
    if (!split)
        s.velocity = start_velocity(v);
    a.kind = SpcNoteAction::START;
    a.key = s.key;
    a.bend = note - s.key;
    s.bend = a.bend;
    a.velocity = s.velocity;
    a.source = source;
    a.noise = plays_noise(v);
    a.keyed = !split;
    a.pitch = pitch(v);
    out.push_back(a);
}

void SpcNoteTracker::end(int v, uint64_t t, std::vector<SpcNoteAction> &out)
{
    Voice &s = voice_[v];
    if (!s.on)
        return;
    s.on = false;
    SpcNoteAction a = action(SpcNoteAction::END, v, t);
    a.key = s.key;
    out.push_back(a);
}

void SpcNoteTracker::repitch(int v, uint64_t t, std::vector<SpcNoteAction> &out)
{
    Voice &s = voice_[v];
    s.pitch_pending = false;
    if (!s.on)
        return;
    const double note = sounding_note(v);
    const double bend = note - s.key;
    if (std::fabs(bend) <= NOTE_BEND_RANGE) {
        if (bend == s.bend)
            return;
        s.bend = bend;
        SpcNoteAction a = action(SpcNoteAction::BEND, v, t);
        a.key = s.key;
        a.bend = bend;
        out.push_back(a);
        return;
    }
    end(v, t, out);
    start(v, t, out, true);
}

void SpcNoteTracker::revolume(int v, uint64_t t, std::vector<SpcNoteAction> &out)
{
    Voice &s = voice_[v];
    if (!s.on)
        return;
    const int cc = channel_volume(v);
    if (cc == s.volume)
        return;
    s.volume = cc;
    SpcNoteAction a = action(SpcNoteAction::VOLUME, v, t);
    a.volume = cc;
    out.push_back(a);
}

void SpcNoteTracker::keyed_start(int v, std::vector<SpcNoteAction> &out)
{
    Voice &s = voice_[v];
    s.start_pending = false;
    s.pitch_pending = false; // the note starts at the pitch written
    start(v, s.start_time, out);
}

void SpcNoteTracker::flush_pending(uint64_t before, std::vector<SpcNoteAction> &out)
{
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (voice_[v].start_pending && voice_[v].start_time + KEY_SETTLE <= before)
            keyed_start(v, out);
        if (voice_[v].pitch_pending && voice_[v].pitch_time + PITCH_SETTLE <= before)
            repitch(v, voice_[v].pitch_time, out);
    }
}

void SpcNoteTracker::feed(const SpcEvent &e, std::vector<SpcNoteAction> &out)
{
    flush_pending(e.time, out);
    const int v = e.voice;
    // A key event of a voice just keyed on comes after its note's start.
    if (v < VOICE_COUNT && voice_[v].start_pending && e.kind != SPC_EVENT_WRITE)
        keyed_start(v, out);
    // Anything else this voice does comes after its pitch change.
    if (v < VOICE_COUNT && voice_[v].pitch_pending && e.kind != SPC_EVENT_KEY_ON &&
        !(e.kind == SPC_EVENT_WRITE && (field_of(e.reg) == PL || field_of(e.reg) == PH)))
        repitch(v, voice_[v].pitch_time, out);
    switch (e.kind) {
    case SPC_EVENT_KEY_ON:
        if (v >= VOICE_COUNT)
            return;
        // A pitch written just before belongs to this note, not to the one
        // it ends.
        voice_[v].pitch_pending = false;
        end(v, e.time, out);
        voice_[v].start_pending = true;
        voice_[v].start_time = e.time;
        return;
    case SPC_EVENT_KEY_OFF:
    case SPC_EVENT_SILENT:
        if (v >= VOICE_COUNT)
            return;
        end(v, e.time, out);
        return;
    case SPC_EVENT_WRITE:
        break;
    default:
        return;
    }
    if (e.reg >= REGISTER_COUNT)
        return;
    regs_[e.reg] = e.value;
    // A noise voice's sound follows the noise clock; a voice turned to or
    // from noise changes its sound too.
    if (e.reg == NON || e.reg == FLG) {
        uint8_t changed = uint8_t(e.old ^ e.value);
        if (e.reg == FLG)
            changed = (changed & FLG_NOISE_RATE) ? regs_[NON] : 0;
        for (int w = 0; w < VOICE_COUNT; w++)
            if (changed & (1u << w))
                repitch(w, e.time, out);
        return;
    }
    if (is_global(e.reg) || v >= VOICE_COUNT)
        return;
    switch (field_of(e.reg)) {
    case PL:
    case PH:
        if (!voice_[v].pitch_pending) {
            voice_[v].pitch_pending = true;
            voice_[v].pitch_time = e.time;
        }
        break;
    case VOLL:
    case VOLR:
        revolume(v, e.time, out);
        break;
    default:
        break;
    }
}

void SpcNoteTracker::finish(uint64_t time, std::vector<SpcNoteAction> &out)
{
    for (int v = 0; v < VOICE_COUNT; v++) {
        if (voice_[v].start_pending)
            keyed_start(v, out);
        if (voice_[v].pitch_pending)
            repitch(v, voice_[v].pitch_time, out);
        end(v, time, out);
    }
}

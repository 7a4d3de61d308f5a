#include "dsp/sound_internal.h"
#include "dsp/wide_vectors.h"

#include "apu/apu.h"
#include "apu/registers.h"

#include <cstring>

int32_t MixBuffer[MIX_BUFFER_SIZE];
int32_t EchoBuffer[MIX_BUFFER_SIZE];
int32_t DummyEchoBuffer[MIX_BUFFER_SIZE];
int32_t wave[MIX_BUFFER_SIZE];


namespace {

// Interpolation increments can exceed 32 bits before the division.
inline int32_t interp_of(int32_t d, uint32_t frac)
{
    return int32_t(div65536(int64_t(d) * int64_t(frac)));
}

// floor(x / d) for x < 2^16 through a reciprocal taken once: the estimate
// is exact or one short.
struct Divider {
    uint32_t d;
    uint64_t inv;
    explicit Divider(uint32_t divisor) : d(divisor), inv(divisor ? (uint64_t(1) << 32) / divisor : 0) {}
    uint32_t of(uint32_t x) const
    {
        uint32_t q = uint32_t((uint64_t(x) * inv) >> 32);
        if (uint64_t(q + 1) * d <= x)
            q++;
        return q;
    }
};

// The one noise generator, advanced by the n source samples a noise voice
// crossed; the voice plays its low 15 bits, sign-extended.
inline int16_t noise_step(uint32_t n)
{
    uint32_t lfsr = uint32_t(so.noise_lfsr);
    for (uint32_t k = 0; k < n; k++) {
        lfsr <<= 1;
        if (lfsr & 0x80000000u)
            lfsr ^= 0x40001;
    }
    so.noise_lfsr = int32_t(lfsr);
    return int16_t(int32_t(lfsr << 17) >> 17);
}

// First block after key-on or load: start on sample 0, look ahead to the
// sample the first frame's step reaches.
void start_voice(Channel *ch, uint32_t freq0, bool interpolate, bool mod)
{
    DecodeBlock(ch);
    ch->decode_pending = false;
    ch->cur_sample = ch->block_samples[0];
    uint32_t pos = freq0 >> 16;
    if (pos == 0)
        pos = 1;
    if (pos > 15)
        pos = 15;
    ch->block_pos = pos;
    ch->lookahead = ch->block_samples[pos];
    ch->interp_step = (interpolate && freq0 <= 0xFFFF && !mod)
        ? interp_of(ch->lookahead - ch->cur_sample, freq0)
        : 0;
}

// The voice's value for each frame of the batch, before its levels, twice
// over so the output pass multiplies both sides in one go. Runs are written
// four frames at a time, so there is room past the last frame.
enum { RUN_CHUNK = 4 };
int16_t frame_samples[2 * (MIX_BUFFER_SIZE / 2 + RUN_CHUNK)];

// One frame's value (in 16 bits) on both sides, in one store.
KEL_WIDE_INLINE void put_frame(int16_t *s, int f, int32_t v)
{
    const uint32_t pair = uint32_t(uint16_t(v)) * 0x10001u;
    std::memcpy(s + 2 * f, &pair, sizeof pair);
}

// In a quiet run cur moves by istep each frame, clamped; one sign of istep
// and a start inside 16 bits make the k-th value clamp16(cur + k * istep).
// |istep| < 2^16 (a 16-bit difference times a fraction below one) and k is
// within the batch and its last chunk (a batch fits the mix buffer), so the
// sum cannot overflow.
static_assert(int64_t(MIX_BUFFER_SIZE / 2 + RUN_CHUNK) * 0x10000 + 0x8000 <= INT32_MAX,
              "a quiet run's interpolated value fits in 32 bits");
// Frames [f, f + n) of a quiet run, a whole chunk at least: past the run
// the frames are scratch, to be written again. The first chunk goes
// unconditionally, so short runs (most of them) take no branch on their
// length, nor on whether the sample moves.
KEL_WIDE_INLINE void quiet_run(int16_t *__restrict s, int f, int n, int32_t cur, int32_t istep)
{
    const int32_t d[RUN_CHUNK] = {istep, 2 * istep, 3 * istep, 4 * istep};
    int32_t base = cur;
    for (int j = 0; j < RUN_CHUNK; j++)
        put_frame(s, f + j, clamp16(base + d[j]));
    for (int k = RUN_CHUNK; k < n; k += RUN_CHUNK) {
        base += d[RUN_CHUNK - 1];
        for (int j = 0; j < RUN_CHUNK; j++)
            put_frame(s, f + k + j, clamp16(base + d[j]));
    }
}

// The same for a value that holds: frames [f, f + n), a whole chunk at
// least.
KEL_WIDE_INLINE void held_run(int16_t *__restrict s, int f, int n, int32_t cur)
{
    const uint32_t pair = uint32_t(uint16_t(cur)) * 0x10001u;
    const uint32_t chunk[RUN_CHUNK] = {pair, pair, pair, pair};
    std::memcpy(s + 2 * f, chunk, sizeof chunk);
    for (int k = RUN_CHUNK; k < n; k += RUN_CHUNK)
        std::memcpy(s + 2 * (f + k), chunk, sizeof chunk);
}

// The low 16 bits, sign-extended: what scale128's narrowing keeps.
inline int32_t low16(int32_t v) { return int32_t(uint32_t(v) << 16) >> 16; }

// Frames [from, to) of the voice's output: each value scaled by the two
// levels into the dry mix and, for an echo voice, the echo; for a
// modulating voice its wave too. The levels hold over the range.
template <bool ECHO>
KEL_WIDE_INLINE void emit_frames(const Channel *ch, const int16_t *__restrict s, int from, int to,
                                 bool feeds_next, int32_t *__restrict mix, int32_t *__restrict echo)
{
    const int16_t ll = ch->level_left, lr = ch->level_right;
    // A voice at level zero on both sides adds nothing anywhere.
    if ((ll | lr) == 0 && !feeds_next)
        return;
    for (int f = from; f < to; f++) {
        const int32_t vl = low16(div128(s[2 * f] * ll));
        const int32_t vr = low16(div128(s[2 * f + 1] * lr));
        mix[2 * f] += vl;
        mix[2 * f + 1] += vr;
        if (ECHO) {
            echo[2 * f] += vl;
            echo[2 * f + 1] += vr;
        }
    }
    if (feeds_next) {
        int32_t *__restrict w = wave;
        const int32_t env = ch->env_level;
        for (int f = from; f < to; f++)
            w[f] = s[2 * f] * env;
    }
}

// A voice's hot fields while it runs through a batch, kept in locals (the
// compiler keeps this record in registers); they go back to the voice's
// record around the rare calls that read or change them.
struct VoiceRun {
    Channel *ch;
    int J;
    uint32_t freq0;
    const int16_t *block; // refilled in place
    bool noise, interp;
    uint32_t frac, eacc, erate, bpos;
    int32_t cur, istep, la;
    // Frames left before the next envelope step and the next source-sample
    // crossing, counted down instead of divided out at every crossing.
    // After a crossing the fraction is below the step, so the count is
    // either the whole-frame quotient or one less.
    uint32_t env_left, pos_left, pos_whole, pos_rest;
    Divider env_div;
};

constexpr uint32_t NEVER = 0xFFFFFFFFu;

KEL_WIDE_INLINE uint32_t env_frames(VoiceRun &v)
{
    if (v.erate == 0)
        return NEVER;
    if (v.erate != v.env_div.d)
        v.env_div = Divider(v.erate);
    return v.eacc <= 0xFFFF ? v.env_div.of(0xFFFFu - v.eacc) : 0;
}

template <bool MOD>
KEL_WIDE_INLINE VoiceRun begin_run(int J, Channel *ch, uint32_t freq0, bool interpolate)
{
    VoiceRun v{ch, J, freq0, ch->block_samples, ch->source_kind == SOURCE_NOISE, false,
               ch->step_frac, ch->env_accum, ch->env_rate, ch->block_pos,
               ch->cur_sample, ch->interp_step, ch->lookahead,
               0, 0, 0, 0, Divider(ch->env_rate)};
    // Interpolation is fixed for the batch off the modulated path.
    v.interp = interpolate && freq0 <= 0xFFFF && !v.noise;
    if (!MOD) {
        v.env_left = env_frames(v);
        if (freq0 == 0) {
            v.pos_left = NEVER;
        } else {
            v.pos_whole = 0xFFFFu / freq0;
            v.pos_rest = 0xFFFFu - v.pos_whole * freq0;
            v.pos_left = Divider(freq0).of(0xFFFFu - v.frac);
        }
    }
    return v;
}

KEL_WIDE_INLINE void end_run(const VoiceRun &v)
{
    Channel *ch = v.ch;
    ch->step_frac = v.frac;
    ch->env_accum = v.eacc;
    ch->block_pos = v.bpos;
    ch->cur_sample = int16_t(v.cur);
    ch->interp_step = v.istep;
    ch->lookahead = int16_t(v.la);
}

// The frames from f before the next envelope step or source-sample
// crossing change nothing but the two accumulators and, when
// interpolating, the sample: they run in one go. Returns how many.
KEL_WIDE_INLINE int quiet_stretch(VoiceRun &v, int16_t *__restrict s, int f, int frames)
{
    uint32_t quiet = uint32_t(frames - f);
    if (v.env_left < quiet)
        quiet = v.env_left;
    if (v.pos_left < quiet)
        quiet = v.pos_left;
    v.eacc += quiet * v.erate;
    v.frac += quiet * v.freq0;
    v.env_left -= quiet;
    v.pos_left -= quiet;
    const int n = int(quiet);
    quiet_run(s, f, n, v.cur, v.istep);
    v.cur = clamp16(v.cur + n * v.istep);
    return n;
}

// Inside one decoded block a voice without noise or pitch modulation runs
// from crossing to crossing here, the frames between them in one go, up to
// the next envelope step: the crossings that stay in the block need
// neither a block advance nor the envelope. Returns how many frames ran.
template <bool INTERP>
KEL_WIDE_INLINE int block_run(VoiceRun &v, int16_t *__restrict s, int f, int frames)
{
    // The position after the m-th frame, frac + m * freq0, stays below the
    // block's end.
    const uint32_t room = ((16u - v.bpos) << 16) - 1u - v.frac;
    uint32_t m = room / v.freq0;
    if (uint32_t(frames - f) < m)
        m = uint32_t(frames - f);
    if (v.env_left < m)
        m = v.env_left;
    v.eacc += m * v.erate;
    v.env_left -= m;
    const int end = f + int(m);
    uint32_t frac = v.frac, bpos = v.bpos, left = v.pos_left;
    int32_t cur = v.cur, la = v.la, istep = v.istep;
    int k = f;
    while (k < end) {
        const int q = int(left) < end - k ? int(left) : end - k;
        if (INTERP || istep != 0) {
            quiet_run(s, k, q, cur, istep);
            cur = clamp16(cur + q * istep);
        } else {
            held_run(s, k, q, cur);
        }
        frac += uint32_t(q) * v.freq0;
        k += q;
        if (k == end) {
            left -= uint32_t(q);
            break;
        }
        const uint32_t sum = frac + v.freq0;
        frac = sum & 0xFFFF;
        bpos += sum >> 16;
        cur = la;
        la = v.block[bpos];
        if (INTERP) {
            const int32_t d = la - cur;
            istep = interp_of(d, v.freq0);
            cur = int16_t(cur + interp_of(d, frac));
        } else {
            istep = 0;
        }
        left = frac <= v.pos_rest ? v.pos_whole : v.pos_whole - 1;
        put_frame(s, k, cur);
        k++;
    }
    v.frac = frac;
    v.bpos = bpos;
    v.pos_left = left;
    v.cur = cur;
    v.la = la;
    v.istep = istep;
    return int(m);
}

// An envelope step is due (the levels move; the caller has output what
// came before). false when it ends the voice.
template <bool MOD>
KEL_WIDE_INLINE bool envelope_step(VoiceRun &v)
{
    Channel *ch = v.ch;
    ch->env_accum = v.eacc;
    ch->block_pos = v.bpos;
    const int r = EnvelopeStep(v.J, ch);
    v.eacc = ch->env_accum;
    v.erate = ch->env_rate;
    v.bpos = ch->block_pos;
    if (r == ENV_STEP_ENDED)
        return false;
    if (!MOD)
        v.env_left = env_frames(v);
    return true;
}

// The position passed one or more source samples (sum is the fraction plus
// the frame's step): the next sample, the next block when this one is used
// up, noise or the interpolation step. false when the voice ends.
template <bool MOD>
KEL_WIDE_INLINE bool sample_crossing(VoiceRun &v, uint32_t sum, uint32_t freq)
{
    const uint32_t n = sum >> 16;
    v.frac = sum & 0xFFFF;
    v.pos_left = v.frac <= v.pos_rest ? v.pos_whole : v.pos_whole - 1;
    v.bpos += n;
    v.cur = v.la;
    if (v.bpos <= 15) {
        // Still inside the decoded block: the common case.
        v.la = v.block[v.bpos];
    } else {
        Channel *ch = v.ch;
        ch->block_pos = v.bpos;
        ch->cur_sample = int16_t(v.cur);
        const bool alive = AdvanceBlock(v.J, ch);
        v.bpos = ch->block_pos;
        v.cur = ch->cur_sample;
        v.la = ch->lookahead;
        if (!alive)
            return false;
    }
    if (v.noise) {
        v.cur = noise_step(n);
        v.istep = 0;
    } else if (!MOD && v.interp) {
        const int32_t d = v.la - v.cur;
        v.istep = interp_of(d, freq);
        v.cur = int16_t(v.cur + interp_of(d, v.frac));
    } else {
        v.istep = 0;
    }
    return true;
}

// One voice through the batch. MOD: pitch-modulated by the previous voice.
// ECHO: the voice feeds the echo (otherwise its echo share, which nothing
// reads, is dropped). The first pass steps the sample, pitch and envelope
// and keeps each frame's value; the output is taken from those values one
// stretch of unchanged levels at a time.
template <bool MOD, bool ECHO>
KEL_WIDE_INLINE void mix_voice(int J, Channel *ch, uint32_t freq0, bool feeds_next, bool interpolate, int count)
{
    // Neither buffer overlaps the voice record.
    int32_t *__restrict mix = VoiceMixTarget(J);
    int32_t *__restrict echo = ch->echo_target;
    // The previous voice's wave; this voice writes its own behind the frame
    // it reads, so the two share the array.
    const int32_t *mod_wave = wave;
    int16_t *__restrict s = frame_samples;
    VoiceRun v = begin_run<MOD>(J, ch, freq0, interpolate);

    const int frames = (count + 1) / 2;
    int from = 0; // first frame not yet output
    int f = 0;
    while (f < frames) {
        if (!MOD) {
            if (!v.noise && v.freq0 != 0 && v.bpos <= 15)
                f += v.interp ? block_run<true>(v, s, f, frames) : block_run<false>(v, s, f, frames);
            else
                f += quiet_stretch(v, s, f, frames);
            if (f >= frames)
                break;
        }
        uint32_t freq = freq0;
        if (MOD)
            freq = (((uint32_t(mod_wave[f]) + 0x800000u) >> 16) * freq0) >> 7;

        // Envelope: one add and compare unless a step is due.
        const uint32_t esum = v.eacc + v.erate;
        if (esum <= 0xFFFF) {
            v.eacc = esum;
            v.env_left--;
        } else {
            emit_frames<ECHO>(ch, s, from, f, feeds_next, mix, echo);
            from = f;
            if (!envelope_step<MOD>(v))
                break;
        }

        const uint32_t sum = v.frac + freq;
        if (sum <= 0xFFFF) {
            v.frac = sum;
            v.pos_left--;
            if (v.istep != 0)
                v.cur = clamp16(v.cur + v.istep);
        } else if (!sample_crossing<MOD>(v, sum, freq)) {
            break;
        }
        put_frame(s, f, v.cur);
        f++;
    }
    emit_frames<ECHO>(ch, s, from, f, feeds_next, mix, echo);
    end_run(v);
}

KEL_WIDE_INLINE void mix_voices(int count)
{
    // A noise voice is never pitch-modulated.
    const uint32_t pmask = uint32_t(SoundData.pitch_mod_mask) & ~uint32_t(APU.DSPRAM[dspreg::NON]);
    const bool interpolate = Settings.interpolate;

    for (int J = 0; J < dspreg::VOICE_COUNT; J++) {
        Channel *ch = &SoundData.voices[J];
        if (ch->env_state == ENV_SILENT)
            continue;

        const uint32_t freq0 = uint32_t(double(ch->step) * 0.985);
        const bool mod = (pmask >> J) & 1;
        const bool feeds_next = (pmask >> (J + 1)) & 1;
        const bool to_echo = ch->echo_target == EchoBuffer;
        if (ch->decode_pending)
            start_voice(ch, freq0, interpolate, mod);
        if (mod)
            to_echo ? mix_voice<true, true>(J, ch, freq0, feeds_next, interpolate, count)
                    : mix_voice<true, false>(J, ch, freq0, feeds_next, interpolate, count);
        else
            to_echo ? mix_voice<false, true>(J, ch, freq0, feeds_next, interpolate, count)
                    : mix_voice<false, false>(J, ch, freq0, feeds_next, interpolate, count);
    }
}

// The dry mix through the main volume into the output.
KEL_WIDE_INLINE void dry_output(int16_t *__restrict buffer, int count)
{
    const int32_t vl = SoundData.main_vol[0], vr = SoundData.main_vol[1];
    const int32_t *__restrict mix = MixBuffer;
    for (int i = 0; i + 1 < count; i += 2) {
        buffer[i] = int16_t(clamp16(div128(wmul(mix[i], vl))));
        buffer[i + 1] = int16_t(clamp16(div128(wmul(mix[i + 1], vr))));
    }
    if (count & 1)
        buffer[count - 1] = int16_t(clamp16(div128(wmul(mix[count - 1], vl))));
}

void mix_plain(int count) { mix_voices(count); }
void dry_plain(int16_t *buffer, int count) { dry_output(buffer, count); }

// The same pass for processors with 256-bit integer vectors: wider runs,
// and a 32-bit product or a clamp in one instruction.
#if KEL_HAS_WIDE
__attribute__((target("avx2"))) void mix_wide(int count) { mix_voices(count); }
__attribute__((target("avx2"))) void dry_wide(int16_t *buffer, int count) { dry_output(buffer, count); }
#endif

} // namespace

bool MixWide = KelWideSupported();

void MixStereo(int count)
{
#if KEL_HAS_WIDE
    if (MixWide)
        mix_wide(count);
    else
#endif
        mix_plain(count);
}

void KelMixSamples(int16_t *buffer, int count)
{
    if (so.muted) {
        std::memset(buffer, 0, size_t(count) * sizeof *buffer);
        return;
    }
    std::memset(MixBuffer, 0, size_t(count) * sizeof *MixBuffer);
    if (SoundData.echo_active != 0)
        std::memset(EchoBuffer, 0, size_t(count) * sizeof *EchoBuffer);
    PrepareVoiceMix(count);
    MixStereo(count);
    GatherVoiceMix(count);

    if (SoundData.echo_active != 0 && SoundData.echo_length != 0) {
        MixEchoOutput(buffer, count);
        return;
    }
#if KEL_HAS_WIDE
    if (MixWide)
        dry_wide(buffer, count);
    else
#endif
        dry_plain(buffer, count);
}

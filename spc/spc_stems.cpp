/*
 * Splits each batch's output into eight voice stems and a remainder. While spc_stems_on is set,
 * the partial mixes go by push, flush and pull into wide, and SPC_stems subtracts neighbouring
 * rows of it; otherwise KelVoiceStems fills the stems. A batch must therefore be pulled before
 * SPC_stems reads it.
 */
#include "spc/spc_stems.h"
#include "spc/spc_model.h"
#include "spc/spc_model_parts.h"

#include <cstddef>
#include <vector>

#include "dsp/sound.h"
#include "spc/spc_resample.h"

bool spc_stems_on = false;
int16_t spc_stems_32k[8][2 * SPC_SAMPLES_PER_BATCH];

namespace {

SpcResampler streams[8];
// The partial mixes at the output rate, rounded, not clipped: stem v is
// the difference of two of them, so the roundings cancel along the chain.
std::vector<int32_t> wide;
// Frames in one voice's row of wide: voice v starts at v * 2 * wide_frames.
int wide_frames = 0;

inline int16_t clip16(int32_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

} // namespace

void SPC_stems_reset()
{
    if (spc_accurate_rate == SPC_DSP_RATE)
        return; // nothing to resample
    for (SpcResampler &s : streams)
        s.reset(spc_accurate_rate, true);
}

bool SPC_stems_begin(int batch_values)
{
    return spc_model->stems_begin(batch_values);
}

bool spc_default_stems_begin(int)
{
    KelCaptureVoiceOutput(true);
    return true;
}

bool spc_hardware_stems_begin(int batch_values)
{
    wide_frames = batch_values / 2;
    wide.assign(size_t(8) * 2 * size_t(wide_frames), 0);
    for (SpcResampler &s : streams) {
        // At the DSP's own rate the streams stay unused, as the pull copies the mixes directly. If
        // one reset fails, SPC_stems_end closes the streams already made.
        if (spc_accurate_rate != SPC_DSP_RATE && !s.reset(spc_accurate_rate, true)) {
            SPC_stems_end();
            return false;
        }
    }
    spc_stems_on = true;
    return true;
}

void SPC_stems_push()
{
    for (int v = 0; v < 8; v++)
        streams[v].push(spc_stems_32k[v], SPC_SAMPLES_PER_BATCH);
}

void SPC_stems_flush()
{
    for (SpcResampler &s : streams)
        s.flush();
}

void SPC_stems_pull(int out_frames)
{
    // A longer pull would run on into the next voice's row.
    if (out_frames > wide_frames)
        out_frames = wide_frames;
    const bool direct = spc_accurate_rate == SPC_DSP_RATE;
    if (direct && out_frames > SPC_SAMPLES_PER_BATCH)
        out_frames = SPC_SAMPLES_PER_BATCH;
    for (int v = 0; v < 8; v++) {
        int32_t *to = wide.data() + size_t(v) * 2 * size_t(wide_frames);
        if (!direct) {
            streams[v].pull_wide(to, out_frames);
            continue;
        }
        for (int i = 0; i < 2 * out_frames; i++)
            to[i] = spc_stems_32k[v][i];
    }
}

void SPC_stems(const int16_t *out, int count, int16_t *stems)
{
    if (!spc_stems_on) {
        KelVoiceStems(out, count, stems);
        return;
    }
    // Past the end of a row the mixes count as 0, so there the output goes whole into stem 8.
    const int have = count < 2 * wide_frames ? count : 2 * wide_frames;
    const size_t stride = 2 * size_t(wide_frames);
    for (int i = 0; i < count; i++) {
        int32_t before = 0;
        for (int v = 0; v < 8; v++) {
            const int32_t after = i < have ? wide[size_t(v) * stride + size_t(i)] : 0;
            // Partial mixes 100, 250, 240 give stems 100, 150, -10. A difference can exceed 16
            // bits (30000 after -10000 is 40000, clipped to 32767), but before keeps the unclipped
            // mix, so the next stems are unaffected.
            stems[v * count + i] = clip16(after - before);
            before = after;
        }
        stems[8 * count + i] = clip16(out[i] - before);
    }
}

void SPC_stems_end()
{
    KelCaptureVoiceOutput(false);
    spc_stems_on = false;
    for (SpcResampler &s : streams)
        s.close();
}

/*
 * Gathers each synthesis model's functions and flags into one constant table and points spc_model
 * at the table in use. The loader and the instrument records call through that pointer, so they
 * need not ask which model runs. The default functions read SoundData and the hardware ones HwDsp,
 * so a voice query means something only for the model that is running.
 */
#include "spc/spc_model.h"

#include <cstring>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "dsp/dsp_registers.h"
#include "dsp/hw_internal.h"
#include "dsp/sound.h"
#include "spc/spc.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc/spc_model_parts.h"
#include "spc/spc_tempo.h"

namespace {

// ---- the default model ----

void default_load()
{
    // The stored control byte was written long ago: its port-clear bits
    // must not wipe what the other side has since put into the input ports.
    uint8_t in_ports[ioreg::PORT_COUNT];
    std::memcpy(in_ports, IAPU.RAM + ioreg::CPUIO0, sizeof in_ports);
    KelSetAPUControl(IAPU.RAM[ioreg::CONTROL]);
    std::memcpy(IAPU.RAM + ioreg::CPUIO0, in_ports, sizeof in_ports);
}

void default_update(int16_t *out)
{
    SPC_run_slices_timed();
    KelMixSamples(out, samples_per_mix);
    SPC_events_batch_done();
}

void default_voice(int v, SpcVoiceView *out)
{
    const Channel &ch = SoundData.voices[v];
    const bool on = ch.env_state != ENV_SILENT;
    out->envx = on ? KelGetEnvelopeHeight(v) : 0;
    // The envelope scales the sample in 128ths: a sample of 1000 at level 64 shows as 500.
    out->out = on ? ch.cur_sample * ch.env_level / 128 : 0;
}

bool default_sounding(int v)
{
    return SoundData.voices[v].env_state != ENV_SILENT;
}

// Leaves both outputs unwritten, so callers must test the result before using them.
bool default_echo_latched(uint16_t *, uint32_t *)
{
    return false;
}

// ---- the hardware model ----

void hardware_load()
{
    // While shown, the processor reads the ROM itself, whichever block of
    // the file held a copy of it.
    if (IAPU.RAM[ioreg::CONTROL] & ioreg::CONTROL_ROM_SHOWN)
        std::memcpy(IAPU.RAM + ioreg::ROM_BASE, APUROM, ioreg::ROM_SIZE);
    SPC_load_accurate();
}

void hardware_update(int16_t *out)
{
    // samples_per_mix counts 16-bit values, two to a stereo frame, hence the half.
    SPC_update_accurate(out, samples_per_mix / 2);
}

void hardware_voice(int v, SpcVoiceView *out)
{
    // Brings the 11-bit envelope into the view's 0..127: 0x7FF >> 4 is 127.
    out->envx = HwDsp.voice[v].env >> 4;
    out->out = HwDsp.voice[v].out;
}

bool hardware_sounding(int v)
{
    const HwVoice &h = HwDsp.voice[v];
    // A voice just keyed on still has a zero envelope; its delay keeps it counted as sounding.
    return h.env > 0 || h.delay > 0;
}

// The latched value is a page number: 0x60 gives 0x6000. A length of 0 still reports 4 bytes, one
// stereo frame.
bool hardware_echo_latched(uint16_t *start, uint32_t *bytes)
{
    *start = uint16_t(HwDsp.esa_latched << 8);
    *bytes = HwDsp.echo_len ? uint32_t(HwDsp.echo_len) : 4u;
    return true;
}

} // namespace

// Entries match SpcModel's members by position; the closing flags are samples_under_rom,
// copies_hold_output and hardware, and swapping them would still compile.
const SpcModel spc_default_model = {
    "default",
    &KelDefaultDspPort,
    default_load,
    default_update,
    spc_default_stream_batch,
    spc_default_stream_finish,
    spc_default_stream_max_frames,
    spc_default_stream_begin,
    spc_default_stems_begin,
    default_voice,
    default_sounding,
    default_echo_latched,
    false,
    true,
    false,
};

const SpcModel spc_hardware_model = {
    "hardware",
    &KelHwDspPort,
    hardware_load,
    hardware_update,
    spc_hardware_stream_batch,
    spc_hardware_stream_finish,
    spc_hardware_stream_max_frames,
    spc_hardware_stream_begin,
    spc_hardware_stems_begin,
    hardware_voice,
    hardware_sounding,
    hardware_echo_latched,
    true,
    false,
    true,
};

const SpcModel *spc_model = &spc_default_model;

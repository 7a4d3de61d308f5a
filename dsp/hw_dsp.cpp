// The hardware-faithful S-DSP's state and its register interface; the
// steps themselves are dsp/hw_schedule.cpp.
#include "dsp/hw_internal.h"
#include "dsp/dsp_registers.h"
#include "apu/unit_state.h"

#include <cstring>

HwDspState HwDsp;
HwMarkCache HwMarks;
uint8_t KelHwDspVoiceOutputMask = 0xFF;
bool KelHwDspKeepEmitted = false;
int32_t KelHwDspVoiceOut[8][2];
uint8_t KelHwDspKeyedOn = 0, KelHwDspKeyedOff = 0;

namespace {

// Every latch 0, every voice released and silent, the window at step 0.
void reset_state()
{
    std::memset(&HwDsp, 0, sizeof HwDsp);
    for (HwVoice &v : HwDsp.voice) {
        v.mode = HW_RELEASE;
        v.brr_offset = 1;
    }
    HwDsp.noise = 0x4000;
    HwDsp.fired = HwRatesFiring(0);
    HwDsp.t_outx_reg = HwDsp.t_envx_reg = 0xFF; // no register
    std::memset(KelHwDspVoiceOut, 0, sizeof KelHwDspVoiceOut);
    KelHwDspClock = 0;
    KelHwDspAccessCycle = 0;
    KelHwDspKeyedOn = KelHwDspKeyedOff = 0;
}

} // namespace

void KelHwDspReset()
{
    reset_state();
    APU.DSPRAM[dspreg::FLG] = dspreg::FLG_RESET | dspreg::FLG_MUTE | dspreg::FLG_ECHO_OFF;
    HwDsp.esa_latched = APU.DSPRAM[dspreg::ESA];
    HwDsp.dir = APU.DSPRAM[dspreg::DIR];
}

void KelHwDspLoad(const uint8_t regs[128])
{
    std::memmove(APU.DSPRAM, regs, sizeof APU.DSPRAM);
    reset_state();
    HwDsp.esa_latched = APU.DSPRAM[dspreg::ESA];
    HwDsp.dir = APU.DSPRAM[dspreg::DIR];
    // The stored KON is pending; the first poll, in window 1, latches it.
    HwDsp.pending_kon = APU.DSPRAM[dspreg::KON];
    // Window 0's G29 clears the flag, so window 0 polls nothing.
    HwDsp.poll = 1;
}

void KelHwDspWrite(uint8_t reg, uint8_t value)
{
    if (reg >= dspreg::REGISTER_COUNT)
        return;
    HwDspState &s = HwDsp;
    switch (reg) {
    case dspreg::KON:
        // Replaces the pending set; the register reads back the byte.
        s.pending_kon = value;
        APU.DSPRAM[reg] = value;
        break;
    case dspreg::ENDX:
        // Any write clears every bit, also those on their way from S5 to S7.
        APU.DSPRAM[reg] = 0;
        s.t_endx_buf = 0;
        break;
    default:
        APU.DSPRAM[reg] = value;
        // A write between a buffer's copy and its write-back is what the
        // write-back then stores.
        if (reg == s.t_outx_reg)
            s.t_outx_buf = value;
        else if (reg == s.t_envx_reg)
            s.t_envx_buf = value;
        break;
    }
}

void KelHwDspEchoReach(uint16_t lo[2], uint32_t *size)
{
    const uint8_t *dsp = APU.DSPRAM;
    lo[0] = uint16_t(HwDsp.esa_latched << 8);
    lo[1] = uint16_t(dsp[dspreg::ESA] << 8);
    if (!HwDsp.t_echo_enabled && (dsp[dspreg::FLG] & dspreg::FLG_ECHO_OFF)) {
        *size = 0;
        return;
    }
    const uint32_t stored = uint32_t(dsp[dspreg::EDL] & dspreg::EDL_DELAY) * HW_ECHO_UNIT;
    uint32_t n = HwDsp.echo_len > stored ? HwDsp.echo_len : stored;
    *size = n < 4 ? 4 : n;
}

uint8_t KelHwDspRead(uint8_t reg)
{
    return APU.DSPRAM[reg & 0x7F];
}

void KelHwDspSetSink(int16_t *frames, uint32_t room)
{
    HwDsp.sink = frames;
    HwDsp.sink_room = frames ? room : 0;
}

void KelHwDspRunSample(int16_t *left, int16_t *right)
{
    int16_t pair[2] = {0, 0};
    if (IAPU.RAM) {
        int16_t *const sink = HwDsp.sink;
        const uint32_t room = HwDsp.sink_room;
        KelHwDspSetSink(pair, 1);
        KelHwDspRunSteps(32);
        HwDsp.sink = sink;
        HwDsp.sink_room = room;
    }
    *left = pair[0];
    *right = pair[1];
}

uint8_t KelHwDspVoicesAtZero()
{
    uint8_t m = 0;
    for (int v = 0; v < dspreg::VOICE_COUNT; v++)
        if (HwDsp.voice[v].env == 0 && HwDsp.voice[v].delay == 0)
            m |= uint8_t(1u << v);
    return m;
}

uint8_t KelHwDspVoicesAboveZero()
{
    uint8_t m = 0;
    for (int v = 0; v < dspreg::VOICE_COUNT; v++)
        if (HwDsp.voice[v].env > 0)
            m |= uint8_t(1u << v);
    return m;
}

uint8_t KelHwDspVoicesReleased()
{
    uint8_t m = 0;
    for (int v = 0; v < dspreg::VOICE_COUNT; v++)
        if (HwDsp.voice[v].mode == HW_RELEASE)
            m |= uint8_t(1u << v);
    return m;
}

void kel_hw_dsp_regions(KelStateRegions &r)
{
    r.of(HwDsp);
    r.of(KelHwDspVoiceOut);
    r.of(KelHwDspKeyedOn);
    r.of(KelHwDspKeyedOff);
    r.of(KelHwDspClock);
    r.of(KelHwDspAccessCycle);
}

namespace {

// The registers the DSP writes (ENVX, OUTX, ENDX), and KON, which acts on
// every store.
inline bool writes_or_acts(int r)
{
    using namespace dspreg;
    return field_of(r) == ENVX || field_of(r) == OUTX || r == ENDX || r == KON;
}

void port_write(uint8_t byte)
{
    const uint8_t r = IAPU.RAM[ioreg::DSPADDR];
    if (__builtin_expect(KelDspWriteSeen != nullptr, 0) && r < dspreg::REGISTER_COUNT)
        KelDspWriteSeen(r, APU.DSPRAM[r], byte);
    // $80-$FF only mirror the registers for reading. A store of the byte a
    // register holds changes nothing the DSP sees, so the DSP need not be
    // brought up to it; but for KON (a store arms the key-on), ENDX (a
    // store clears it) and ENVX, OUTX (the DSP writes them back).
    if (r >= dspreg::REGISTER_COUNT)
        return;
    if (APU.DSPRAM[r] != byte || writes_or_acts(r))
        KelHwDspCatchUp();
    KelHwDspWrite(r, byte);
}

uint8_t port_read()
{
    const int r = IAPU.RAM[ioreg::DSPADDR] & (dspreg::REGISTER_COUNT - 1);
    // Only the registers the DSP writes need it brought up to the read.
    if (writes_or_acts(r))
        KelHwDspCatchUp();
    return KelHwDspRead(uint8_t(r));
}

// The hardware DSP runs on its own: every store is an event.
bool port_store_is_idle(uint8_t)
{
    return false;
}

} // namespace

const KelDspPort KelHwDspPort = {port_write, port_read, port_store_is_idle};

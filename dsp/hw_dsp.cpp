// The hardware-faithful S-DSP's state, its register interface and the
// sample loop: latches and counter (part A), voices (B), echo (C).
#include "dsp/hw_internal.h"

#include <cstring>

HwDspState HwDsp;
uint8_t KelHwDspVoiceOutputMask = 0xFF;
int32_t KelHwDspVoiceOut[8][2];
uint8_t KelHwDspKeyedOn = 0, KelHwDspKeyedOff = 0;

namespace {

void reset_state()
{
    std::memset(&HwDsp, 0, sizeof HwDsp);
    for (HwVoice &v : HwDsp.voice) {
        v.mode = HW_RELEASE;
        v.brr_offset = 1;
    }
    HwDsp.noise = 0x4000;
    std::memset(KelHwDspVoiceOut, 0, sizeof KelHwDspVoiceOut);
    KelHwDspKeyedOn = KelHwDspKeyedOff = 0;
}

// Latches that the voices read, taken as the sample starts.
void latch_registers()
{
    HwDspState &s = HwDsp;
    const uint8_t *dsp = APU.DSPRAM;
    s.pmon = dsp[dspreg::PMON] & 0xFE;
    s.non = dsp[dspreg::NON];
    s.eon = dsp[dspreg::EON];
    s.dir = dsp[dspreg::DIR];
}

// Key events are polled every other sample; a voice keyed at one poll
// leaves the pending set at the next.
void poll_keys()
{
    HwDspState &s = HwDsp;
    s.poll ^= 1;
    if (!s.poll)
        return;
    s.pending_kon &= uint8_t(~s.kon_latched);
    s.kon_latched = s.pending_kon;
    s.koff_latched = APU.DSPRAM[dspreg::KOF];
}

} // namespace

void KelHwDspReset()
{
    reset_state();
    APU.DSPRAM[dspreg::FLG] = dspreg::FLG_RESET | dspreg::FLG_MUTE | dspreg::FLG_ECHO_OFF;
    HwDsp.esa_latched = APU.DSPRAM[dspreg::ESA];
}

void KelHwDspLoad(const uint8_t regs[128])
{
    std::memmove(APU.DSPRAM, regs, sizeof APU.DSPRAM);
    reset_state();
    HwDsp.esa_latched = APU.DSPRAM[dspreg::ESA];
    // Offset 0: the stored EDL is latched at once.
    HwDsp.echo_len = uint16_t((APU.DSPRAM[dspreg::EDL] & 0x0F) * HW_ECHO_UNIT);
}

void KelHwDspWrite(uint8_t reg, uint8_t value)
{
    if (reg >= dspreg::REGISTER_COUNT)
        return;
    switch (reg) {
    case dspreg::KON:
        // Replaces the pending set; the register reads back the byte.
        HwDsp.pending_kon = value;
        APU.DSPRAM[reg] = value;
        break;
    case dspreg::ENDX:
        APU.DSPRAM[reg] = 0; // any write clears every bit
        break;
    default:
        APU.DSPRAM[reg] = value;
        break;
    }
}

uint8_t KelHwDspRead(uint8_t reg)
{
    return APU.DSPRAM[reg & 0x7F];
}

void KelHwDspRunSample(int16_t *left, int16_t *right)
{
    if (!IAPU.RAM) {
        *left = *right = 0;
        return;
    }
    latch_registers();
    poll_keys();
    if (HwDsp.poll) {
        KelHwDspKeyedOn |= HwDsp.kon_latched;
        KelHwDspKeyedOff |= HwDsp.koff_latched;
    }
    const uint32_t fired = HwCounterStep();
    HwVoicesRun(fired);
    HwEchoRun(left, right);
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

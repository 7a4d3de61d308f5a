/*
 * Turns a write to the selected DSP register into calls on the sound engine, then stores the byte.
 * Since that store comes after the handlers, they can compare the new byte with the held one and
 * combine it with its neighbours. Writes to KON and KOF leave before this tail. A voice keyed on
 * while its KOF bit is set therefore waits in two stages: in KeyOn until some other register is
 * written, then in KeyOnPrev until a KOF write has its bit clear. Reads return the stored byte,
 * except for the envelope and output places, which are taken from the engine.
 */
#include "apu/dsp_registers.h"

#include "apu/apu.h"
#include "dsp/sound.h"

uint8_t KeyOn;
uint8_t KeyOnPrev;

enum {
    R_MVOLL = 0x0C, R_MVOLR = 0x1C, R_EVOLL = 0x2C, R_EVOLR = 0x3C,
    R_KON = 0x4C, R_KOF = 0x5C, R_FLG = 0x6C, R_ENDX = 0x7C,
    R_EFB = 0x0D, R_PMON = 0x2D, R_NON = 0x3D, R_EON = 0x4D, R_EDL = 0x7D,
};

static inline int16_t sbyte(uint8_t b)
{
    return int8_t(b);
}

// With KOF at $02, writing $03 starts voice 0 at once and parks voice 1 in KeyOn. After a write to
// another register, KOF $00 starts voice 1.
static void key_on(uint8_t k)
{
    uint8_t *dsp = APU.DSPRAM;
    for (int v = 0; v < 8; v++) {
        const uint8_t bit = uint8_t(1u << v);
        if (!(k & bit))
            continue;
        if (!(dsp[R_KOF] & bit)) {
            APU.KeyedVoices |= bit;
            KeyOnPrev &= uint8_t(~bit);
            dsp[R_ENDX] &= uint8_t(~bit);
            KelPlaySample(v);
        } else {
            KeyOn |= bit;
        }
    }
}

static void key_off(uint8_t k)
{
    uint8_t *dsp = APU.DSPRAM;
    for (int v = 0; v < 8; v++) {
        const uint8_t bit = uint8_t(1u << v);
        // A set bit acts only on a keyed voice, so a waiting key-on survives it; a clear bit
        // starts a voice waiting in KeyOnPrev.
        if (k & bit) {
            if (APU.KeyedVoices & bit) {
                APU.KeyedVoices &= uint8_t(~bit);
                KeyOnPrev &= uint8_t(~bit);
                dsp[R_KON] &= uint8_t(~bit);
                KelSetSoundKeyOff(v);
            }
        } else if (KeyOnPrev & bit) {
            APU.KeyedVoices |= bit;
            dsp[R_KOF] &= uint8_t(~bit);
            dsp[R_ENDX] &= uint8_t(~bit);
            KeyOnPrev &= uint8_t(~bit);
            KelPlaySample(v);
        }
    }
    // Stored here because the caller's tail is skipped for KOF; key_on reads it to decide whether
    // a voice may start.
    dsp[R_KOF] = k;
}

static void write_flg(uint8_t f)
{
    uint8_t *dsp = APU.DSPRAM;
    // Reset ignores the other bits of f, though the caller still stores the whole byte.
    if (f & 0x80) {
        dsp[R_ENDX] = 0;
        dsp[R_KOF] = 0;
        dsp[R_KON] = 0;
        KelSetEchoWriteEnable(0);
        KelResetSound(false);
        return;
    }
    KelSetEchoWriteEnable((f & 0x20) ? 0 : 1);
    KelSetSoundMute((f & 0x40) != 0);
    SoundData.noise_hz = NoiseFreq[f & 0x1F];
    // Noise voices take their clock from the stored FLG, so it must hold
    // the new value before they are retuned.
    dsp[R_FLG] = f;
    for (int v = 0; v < 8; v++)
        if (SoundData.voices[v].source_kind == SOURCE_NOISE)
            KelSetSoundFrequency(v, SoundData.noise_hz);
}

// Registers with the same low nibble in every voice block.
static void write_voice(int r, uint8_t byte)
{
    const uint8_t *dsp = APU.DSPRAM;
    const int v = r >> 4;
    const int b = r & 0x70;
    switch (r & 0x0F) {
    case 0x0:
        KelSetSoundVolume(v, sbyte(byte), sbyte(dsp[b + 1]));
        break;
    case 0x1:
        KelSetSoundVolume(v, sbyte(dsp[b + 0]), sbyte(byte));
        break;
    case 0x2:
        // The new half is joined with the stored other half, so each write retunes at once: high
        // $10 with low $00 gives $1000 * 8 = 32768.
        KelSetSoundHertz(v, ((dsp[b + 3] * 256 + byte) & 0x3FFF) * 8);
        break;
    case 0x3:
        KelSetSoundHertz(v, ((byte * 256 + dsp[b + 2]) & 0x3FFF) * 8);
        break;
    case 0x5:
        // An unchanged byte makes no call, so rewriting it leaves the running envelope alone.
        if (byte != dsp[r])
            KelFixEnvelope(v, dsp[b + 7], byte, dsp[b + 6]);
        break;
    case 0x6:
        if (byte != dsp[r])
            KelFixEnvelope(v, dsp[b + 7], dsp[b + 5], byte);
        break;
    case 0x7:
        if (byte != dsp[r])
            KelFixEnvelope(v, byte, dsp[b + 5], dsp[b + 6]);
        break;
    case 0xF:
        KelSetFilterCoefficient(v, sbyte(byte));
        break;
    default:
        break;
    }
}

// The global registers in columns $C and $D. false for KON and KOF, which
// skip the common tail.
static bool write_global(int r, uint8_t byte)
{
    const uint8_t *dsp = APU.DSPRAM;
    const bool changed = byte != dsp[r];
    switch (r) {
    case R_MVOLL:
        if (changed)
            KelSetMasterVolume(sbyte(byte), sbyte(dsp[R_MVOLR]));
        break;
    case R_MVOLR:
        if (changed)
            KelSetMasterVolume(sbyte(dsp[R_MVOLL]), sbyte(byte));
        break;
    case R_EVOLL:
        if (changed)
            KelSetEchoVolume(sbyte(byte), sbyte(dsp[R_EVOLR]));
        break;
    case R_EVOLR:
        if (changed)
            KelSetEchoVolume(sbyte(dsp[R_EVOLL]), sbyte(byte));
        break;
    case R_KON:
        key_on(byte);
        return false;
    case R_KOF:
        key_off(byte);
        return false;
    case R_FLG:
        write_flg(byte);
        break;
    case R_EFB:
        KelSetEchoFeedback(sbyte(byte));
        break;
    case R_PMON:
        if (changed)
            KelSetFrequencyModulationEnable(byte);
        break;
    case R_NON:
        if (changed)
            for (int v = 0; v < 8; v++)
                KelSetSoundType(v, (byte >> v) & 1);
        break;
    case R_EON:
        if (changed)
            KelSetEchoEnable(byte);
        break;
    case R_EDL:
        KelSetEchoDelay(byte & 0x0F);
        break;
    default:
        break;
    }
    return true;
}

void KelSetAPUDSP(uint8_t byte)
{
    const uint8_t r = IAPU.RAM[0xF2];
    // Numbers from $80 up change no register, yet still move waiting key-ons along below.
    if (r < 0x80) {
        const int col = r & 0x0F;
        if (col == 0x0C || col == 0x0D) {
            if (!write_global(r, byte))
                return;
        } else {
            write_voice(r, byte);
        }
    }
    KeyOnPrev |= KeyOn;
    KeyOn = 0;
    // Any write to ENDX clears it, whatever the byte.
    if (r < 0x80)
        APU.DSPRAM[r] = r == R_ENDX ? 0 : byte;
}

uint8_t KelGetAPUDSP()
{
    // Reads fold $80-$FF onto $00-$7F, unlike writes.
    const int r = IAPU.RAM[0xF2] & 0x7F;
    const int v = r >> 4;
    switch (r & 0x0F) {
    case 0x8:
        return uint8_t(KelGetEnvelopeHeight(v));
    case 0x9: {
        const Channel *ch = &SoundData.voices[v];
        if (ch->env_state == ENV_SILENT)
            return 0;
        const uint16_t s = uint16_t(ch->cur_sample);
        // The halves are ORed, so $0034 gives $34 and not 0: non-zero low 16 bits never read as
        // silence.
        return uint8_t((s >> 8) | (s & 0xFF));
    }
    default:
        return APU.DSPRAM[r];
    }
}

/*
 * Turns a byte stored to the selected DSP register into calls on the voice, envelope and echo
 * code, and answers reads from live voice state or from the register file. The write handlers are
 * entered while APU.DSPRAM still holds the old byte, so they can detect a change and pair the new
 * byte with a stored partner; the common tail of KelSetAPUDSP stores it afterwards. KON and KOF
 * leave before that tail. Key-ons blocked by KOF pass through KeyOn and KeyOnPrev until a later
 * KOF write lets them start.
 */
#include "dsp/dsp_registers.h"
#include "apu/unit_state.h"

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "dsp/hw_dsp.h"
#include "dsp/sound.h"

using namespace dspreg;

// Voices whose KON arrived while their KOF bit was set. The next write to a register other than
// KON or KOF moves them to KeyOnPrev.
uint8_t KeyOn;
// Blocked key-ons that are ready to start: a KOF write with the voice's bit clear plays them.
uint8_t KeyOnPrev;
void (*KelDspWriteSeen)(uint8_t reg, uint8_t old, uint8_t value) = nullptr;
void (*KelDspKeySeen)(bool on, int voice) = nullptr;
uint64_t (*KelDspClock)() = nullptr;

static uint64_t dsp_clock()
{
    return KelDspClock ? KelDspClock() : 0;
}

static inline int16_t sbyte(uint8_t b)
{
    return int8_t(b);
}

// The console's DSP takes a key-on at its next poll, one every other
// sample, so ADSR enabled within that time after KON is what the key-on
// starts with. Here a key-on acts at the write, from a GAIN that may say
// silence, and a voice in a GAIN mode refuses ADSR until its next key-on:
// such an ADSR restarts the key-on's envelope.
enum { KEY_ON_POLL_SAMPLES = 2 };
static uint64_t keyed_at[VOICE_COUNT];
// Voice whose envelope the current write must restart, or -1. It is set in write_voice and used up
// before KelSetAPUDSP returns.
static int restart_envelope = -1;

static void keyed(int v)
{
    keyed_at[v] = dsp_clock();
}

// KelFixEnvelope would drop this ADSR, as KelSetSoundMode refuses MODE_ADSR in a GAIN mode. A
// key-on with direct GAIN 0 still qualifies: its level is 0 but its state is not ENV_SILENT. Keyed
// at sample 1000, a write at 1001 passes and one at 1002 does not. The test now >= keyed_at[v]
// keeps the unsigned difference from wrapping if the clock has gone back.
static bool adsr_for_key_on(int v, uint8_t old, uint8_t adsr1)
{
    const Channel &ch = SoundData.voices[v];
    const uint64_t now = dsp_clock();
    return (adsr1 & ADSR1_ENABLE) && !(old & ADSR1_ENABLE) && ch.env_state != ENV_SILENT &&
           ch.env_mode >= MODE_GAIN_DIRECT && ch.env_mode <= MODE_DECREASE_EXP &&
           now >= keyed_at[v] && now - keyed_at[v] < KEY_ON_POLL_SAMPLES;
}

static void key_on(uint8_t k)
{
    uint8_t *dsp = APU.DSPRAM;
    for (int v = 0; v < VOICE_COUNT; v++) {
        const uint8_t bit = uint8_t(1u << v);
        if (!(k & bit))
            continue;
        // With KOF at $01, a KON of $03 starts voice 1 at once and leaves voice 0 waiting in
        // KeyOn.
        if (!(dsp[KOF] & bit)) {
            APU.KeyedVoices |= bit;
            KeyOnPrev &= uint8_t(~bit);
            dsp[ENDX] &= uint8_t(~bit);
            KelPlaySample(v);
            keyed(v);
            if (KelDspKeySeen)
                KelDspKeySeen(true, v);
        } else {
            KeyOn |= bit;
        }
    }
}

static void key_off(uint8_t k)
{
    uint8_t *dsp = APU.DSPRAM;
    for (int v = 0; v < VOICE_COUNT; v++) {
        const uint8_t bit = uint8_t(1u << v);
        if (k & bit) {
            // A voice that is not keyed is left alone, so its waiting bit in KeyOnPrev survives
            // this write.
            if (APU.KeyedVoices & bit) {
                APU.KeyedVoices &= uint8_t(~bit);
                KeyOnPrev &= uint8_t(~bit);
                dsp[KON] &= uint8_t(~bit);
                KelSetSoundKeyOff(v);
                if (KelDspKeySeen)
                    KelDspKeySeen(false, v);
            }
        } else if (KeyOnPrev & bit) {
            // KOF no longer holds this voice, so its delayed key-on happens now, with the
            // registers as they stand at this moment.
            APU.KeyedVoices |= bit;
            dsp[KOF] &= uint8_t(~bit);
            dsp[ENDX] &= uint8_t(~bit);
            KeyOnPrev &= uint8_t(~bit);
            KelPlaySample(v);
            keyed(v);
            if (KelDspKeySeen)
                KelDspKeySeen(true, v);
        }
    }
    // key_on tests these bits, and the common tail is skipped for KOF, so the byte has to be
    // stored here.
    dsp[KOF] = k;
}

static void write_flg(uint8_t f)
{
    uint8_t *dsp = APU.DSPRAM;
    if (f & FLG_RESET) {
        dsp[ENDX] = 0;
        dsp[KOF] = 0;
        dsp[KON] = 0;
        KelSetEchoWriteEnable(0);
        KelResetSound(false);
        return;
    }
    // This also recomputes the echo length and the voices' echo routing from the stored EDL and
    // EON.
    KelSetEchoWriteEnable((f & FLG_ECHO_OFF) ? 0 : 1);
    KelSetSoundMute((f & FLG_MUTE) != 0);
    SoundData.noise_hz = NoiseFreq[f & FLG_NOISE_RATE];
    // Noise voices take their clock from the stored FLG, so it must hold
    // the new value before they are retuned.
    dsp[FLG] = f;
    for (int v = 0; v < VOICE_COUNT; v++)
        if (SoundData.voices[v].source_kind == SOURCE_NOISE)
            KelSetSoundFrequency(v, SoundData.noise_hz);
}

// Registers with the same low nibble in every voice block.
static void write_voice(int r, uint8_t byte)
{
    const uint8_t *dsp = APU.DSPRAM;
    const int v = voice_of(r);
    const uint8_t *regs = dsp + v * VOICE_STRIDE;
    switch (field_of(r)) {
    case VOLL:
        KelSetSoundVolume(v, sbyte(byte), sbyte(regs[VOLR]));
        break;
    case VOLR:
        KelSetSoundVolume(v, sbyte(regs[VOLL]), sbyte(byte));
        break;
    case PL:
        // The setter needs the whole pitch, so the new half is joined with the stored other half.
        // PH $10 with PL $00 gives 4096, passed on as 32768.
        KelSetSoundHertz(v, ((regs[PH] * 256 + byte) & PITCH_MASK) * 8);
        break;
    case PH:
        KelSetSoundHertz(v, ((byte * 256 + regs[PL]) & PITCH_MASK) * 8);
        break;
    case ADSR1:
        if (byte != dsp[r]) {
            // The restart has to wait, because KelRestartEnvelope reads ADSR1 from the register
            // file, which still holds the old byte here.
            if (adsr_for_key_on(v, dsp[r], byte))
                restart_envelope = v; // once the byte is stored
            else
                KelFixEnvelope(v, regs[GAIN], byte, regs[ADSR2]);
        }
        break;
    case ADSR2:
        if (byte != dsp[r])
            KelFixEnvelope(v, regs[GAIN], regs[ADSR1], byte);
        break;
    case GAIN:
        if (byte != dsp[r])
            KelFixEnvelope(v, byte, regs[ADSR1], regs[ADSR2]);
        break;
    case FIR:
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
    case MVOLL:
        if (changed)
            KelSetMasterVolume(sbyte(byte), sbyte(dsp[MVOLR]));
        break;
    case MVOLR:
        if (changed)
            KelSetMasterVolume(sbyte(dsp[MVOLL]), sbyte(byte));
        break;
    case EVOLL:
        if (changed)
            KelSetEchoVolume(sbyte(byte), sbyte(dsp[EVOLR]));
        break;
    case EVOLR:
        if (changed)
            KelSetEchoVolume(sbyte(dsp[EVOLL]), sbyte(byte));
        break;
    case KON:
        // The KON byte itself is not stored; its effect lives in APU.KeyedVoices or KeyOn.
        key_on(byte);
        return false;
    case KOF:
        key_off(byte);
        return false;
    case FLG:
        write_flg(byte);
        break;
    case EFB:
        KelSetEchoFeedback(sbyte(byte));
        break;
    case PMON:
        if (changed)
            KelSetFrequencyModulationEnable(byte);
        break;
    case NON:
        if (changed)
            for (int v = 0; v < VOICE_COUNT; v++)
                KelSetSoundType(v, (byte >> v) & 1);
        break;
    case EON:
        if (changed)
            KelSetEchoEnable(byte);
        break;
    case EDL:
        KelSetEchoDelay(byte & EDL_DELAY);
        break;
    default:
        break;
    }
    return true;
}

void KelSetAPUDSP(uint8_t byte)
{
    const uint8_t r = IAPU.RAM[ioreg::DSPADDR];
    if (__builtin_expect(KelDspWriteSeen != nullptr, 0) && r < REGISTER_COUNT)
        KelDspWriteSeen(r, APU.DSPRAM[r], byte);
    if (r < REGISTER_COUNT) {
        if (is_global(r)) {
            if (!write_global(r, byte))
                return;
        } else {
            write_voice(r, byte);
        }
    }
    // Runs for register numbers past the file too, so such a write still advances a blocked
    // key-on. KON followed directly by a KOF that clears the bit does not start the voice, since
    // no write between them has made this move.
    KeyOnPrev |= KeyOn;
    KeyOn = 0;
    // Any write to ENDX clears it, whatever the byte.
    if (r < REGISTER_COUNT)
        APU.DSPRAM[r] = r == ENDX ? 0 : byte;
    if (restart_envelope >= 0) {
        KelRestartEnvelope(restart_envelope);
        restart_envelope = -1;
    }
}

// True when KelSetAPUDSP would leave the state as it is. The case lists must match the handlers: a
// register that acts on an equal byte has to return false here.
bool KelDspStoreIsIdle(uint8_t byte)
{
    // A store could move the waiting bits to KeyOnPrev, even if its own byte changes nothing.
    if (KeyOn)
        return false;
    const uint8_t r = IAPU.RAM[ioreg::DSPADDR];
    if (r >= REGISTER_COUNT)
        return true;
    // Registers whose store does nothing more than keep the byte (or acts
    // only when the byte differs); the others act on every store.
    if (r == ENDX)
        return APU.DSPRAM[ENDX] == 0;
    if (is_global(r)) {
        switch (r) {
        case KON: case KOF: case FLG: case EFB: case EDL:
            return false;
        default:
            break;
        }
    } else {
        switch (field_of(r)) {
        case VOLL: case VOLR: case PL: case PH: case FIR:
            return false;
        default:
            break;
        }
    }
    return APU.DSPRAM[r] == byte;
}

uint8_t KelGetAPUDSP()
{
    // Reads wrap into the file, so $80 and up mirror the lower registers, whereas writes there
    // store nothing.
    const int r = IAPU.RAM[ioreg::DSPADDR] & (REGISTER_COUNT - 1);
    const int v = voice_of(r);
    switch (field_of(r)) {
    // The level comes from the running envelope, so a byte written to ENVX is not what is read
    // back.
    case ENVX:
        return uint8_t(KelGetEnvelopeHeight(v));
    case OUTX: {
        const Channel *ch = &SoundData.voices[v];
        if (ch->env_state == ENV_SILENT)
            return 0;
        // Both bytes of the sample are ORed together: $1234 reads as $36, and a sample of $0034
        // still reads non-zero.
        const uint16_t s = uint16_t(ch->cur_sample);
        return uint8_t((s >> 8) | (s & 0xFF));
    }
    default:
        return APU.DSPRAM[r];
    }
}

// A blocked key-on spans several writes, so a state taken between them needs both masks to start
// the voice later.
void kel_dsp_register_regions(KelStateRegions &r)
{
    r.of(KeyOn);
    r.of(KeyOnPrev);
}

const KelDspPort KelDefaultDspPort = {KelSetAPUDSP, KelGetAPUDSP, KelDspStoreIsIdle};
// A modifiable copy: replacing its entries leaves KelDefaultDspPort intact to return to.
KelDspPort KelApuDsp = KelDefaultDspPort;

// SPC snapshot loader: stages the file's registers, RAM, DSP registers and
// the RAM under the IPL ROM, then rebuilds the live sound unit from them.
#include "spc/spc.h"

#include <cstring>

#include "apu/apu.h"
#include "dsp/dsp_registers.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/reset.h"
#include "spc/spc_instruments.h"
#include "apu/spc700.h"
#include "dsp/sound.h"
#include "spc/spc_accurate.h"
#include "spc/spc_events.h"
#include "spc/spc_tempo.h"
#include "spc/spc_format.h"
#include "spc/spc_model.h"

namespace {

SAPURegisters BackupAPURegisters;
uint8_t BackupAPURAM[spcfile::RAM_LENGTH];
uint8_t BackupDSPRAM[spcfile::DSP_LENGTH];
uint8_t BackupAPUExtraRAM[spcfile::EXTRA_LENGTH];

// Reads exactly n bytes at offset; false on a short read or a bad seek.
bool read_at(FILE *fp, long offset, void *dst, size_t n)
{
    return fseek(fp, offset, SEEK_SET) == 0 && fread(dst, 1, n, fp) == n;
}

// Stages the snapshot. Fails when the file cannot hold the RAM image and
// the DSP registers, so that nothing of an earlier tune is reused.
bool stage_snapshot(FILE *fp)
{
    using namespace spcfile;
    uint8_t regs[REGS_LENGTH];
    if (!read_at(fp, REGS_OFFSET, regs, sizeof regs))
        return false;
    if (!read_at(fp, RAM_OFFSET, BackupAPURAM, sizeof BackupAPURAM))
        return false;
    // The DSP registers follow the RAM image directly.
    static_assert(DSP_OFFSET == RAM_OFFSET + RAM_LENGTH, "SPC layout");
    if (fread(BackupDSPRAM, 1, sizeof BackupDSPRAM, fp) != sizeof BackupDSPRAM)
        return false;
    // Two candidates for the RAM under the IPL ROM: the RAM image's last 64
    // bytes and the separate block. Dumpers disagree on which one holds a
    // copy of the ROM, so the RAM is the one that is not the ROM image: the
    // block when the image holds the ROM, else the image's own bytes (also
    // for a file that ends before the block).
    const uint8_t *image_top = BackupAPURAM + ioreg::ROM_BASE;
    const bool image_is_rom = std::memcmp(image_top, APUROM, ioreg::ROM_SIZE) == 0;
    if (!image_is_rom ||
        !read_at(fp, EXTRA_OFFSET, BackupAPUExtraRAM, sizeof BackupAPUExtraRAM))
        std::memcpy(BackupAPUExtraRAM, image_top, sizeof BackupAPUExtraRAM);

    auto reg = [&regs](size_t offset) { return regs[offset - REGS_OFFSET]; };
    BackupAPURegisters.PC = uint16_t(reg(PC_OFFSET) | (reg(PC_OFFSET + 1) << 8));
    BackupAPURegisters.YA.B.A = reg(A_OFFSET);
    BackupAPURegisters.X = reg(X_OFFSET);
    BackupAPURegisters.YA.B.Y = reg(Y_OFFSET);
    BackupAPURegisters.PSW = reg(PSW_OFFSET);
    BackupAPURegisters.SP = reg(SP_OFFSET);
    return true;
}

} // namespace

int SPC_loadFP(FILE *fp)
{
    SPC_instruments_reset();
    if (!KelInitAPU())
        return 0;
    if (!fp)
        return 0;
    if (!stage_snapshot(fp))
        return 0;

    KelResetUnit();

    APURegisters.YA.B.A = BackupAPURegisters.YA.B.A;
    APURegisters.YA.B.Y = BackupAPURegisters.YA.B.Y;
    APURegisters.PC = BackupAPURegisters.PC;
    APURegisters.X = BackupAPURegisters.X;
    APURegisters.SP = BackupAPURegisters.SP;
    APURegisters.PSW = BackupAPURegisters.PSW;
    std::memcpy(IAPU.RAM, BackupAPURAM, sizeof BackupAPURAM);
    std::memcpy(APU.ExtraRAM, BackupAPUExtraRAM, sizeof APU.ExtraRAM);
    std::memcpy(APU.DSPRAM, BackupDSPRAM, sizeof APU.DSPRAM);

    for (int i = 0; i < ioreg::PORT_COUNT; i++)
        APU.OutPorts[i] = IAPU.RAM[ioreg::CPUIO0 + i];

    IAPU.Timer01Prescaler = 0;
    for (int i = 0; i < ioreg::TIMER_COUNT; i++) {
        uint8_t t = IAPU.RAM[ioreg::T0TARGET + i];
        APU.TimerTarget[i] = t ? t : 256;
    }
    SPC_tempo_reset();
    spc_model->load();

    // Key-ons still pending from the last tune are not this tune's.
    KeyOn = 0;
    KeyOnPrev = 0;

    KelSetSoundMute(false);

    IAPU.PCPtr = IAPU.RAM + APURegisters.PC;
    KelAPUUnpackStatus();
    KelAPUSelectDirectPage();

    KelFixSoundAfterSnapshotLoad();

    using namespace dspreg;
    const uint8_t *dsp = APU.DSPRAM;
    KelSetFrequencyModulationEnable(dsp[PMON]);
    KelSetMasterVolume(int8_t(dsp[MVOLL]), int8_t(dsp[MVOLR]));
    KelSetEchoVolume(int8_t(dsp[EVOLL]), int8_t(dsp[EVOLR]));

    // The feed's clock starts before the snapshot's voices are keyed.
    SPC_events_load(spc_model->hardware);
    for (int v = 0; v < VOICE_COUNT; v++) {
        const uint8_t *r = dsp + v * VOICE_STRIDE;
        uint8_t m = uint8_t(1u << v);
        KelFixEnvelope(v, r[GAIN], r[ADSR1], r[ADSR2]);
        KelSetSoundVolume(v, int8_t(r[VOLL]), int8_t(r[VOLR]));
        KelSetSoundHertz(v, ((r[PH] << 8 | r[PL]) & PITCH_MASK) * 8);
        KelSetSoundType(v, (dsp[NON] & m) ? SOURCE_NOISE : SOURCE_SAMPLE);
        if (dsp[KON] & m) {
            APU.KeyedVoices |= m;
            KelPlaySample(v);
        }
    }
    return 1;
}

int SPC_load(const char *path)
{
    if (!KelInitAPU())
        return 0;
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return 0;
    int ok = SPC_loadFP(fp);
    fclose(fp);
    return ok ? 1 : 0;
}

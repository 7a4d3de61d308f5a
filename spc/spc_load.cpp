// SPC snapshot loader: stages the file's registers, RAM, DSP registers and
// the RAM under the IPL ROM, then rebuilds the live sound unit from them.
#include "spc/spc.h"

#include <cstring>

#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/reset.h"
#include "apu/spc700.h"
#include "dsp/sound.h"

namespace {

enum {
    SPC_REGS_OFFSET = 0x25,
    SPC_RAM_OFFSET = 0x100,
    SPC_DSP_OFFSET = 0x10100,
    SPC_EXTRA_OFFSET = 0x101C0,
};

SAPURegisters BackupAPURegisters;
uint8_t BackupAPURAM[0x10000];
uint8_t BackupDSPRAM[128];
uint8_t BackupAPUExtraRAM[64];

// Reads exactly n bytes at offset; false on a short read or a bad seek.
bool read_at(FILE *fp, long offset, void *dst, size_t n)
{
    return fseek(fp, offset, SEEK_SET) == 0 && fread(dst, 1, n, fp) == n;
}

// Stages the snapshot. Fails when the file cannot hold the RAM image and
// the DSP registers, so that nothing of an earlier tune is reused.
bool stage_snapshot(FILE *fp)
{
    uint8_t regs[7];
    if (!read_at(fp, SPC_REGS_OFFSET, regs, sizeof regs))
        return false;
    if (!read_at(fp, SPC_RAM_OFFSET, BackupAPURAM, sizeof BackupAPURAM))
        return false;
    if (fread(BackupDSPRAM, 1, sizeof BackupDSPRAM, fp) != sizeof BackupDSPRAM)
        return false;
    // A file without its last 64 bytes still plays: its own RAM image stands
    // in for the RAM under the ROM.
    if (!read_at(fp, SPC_EXTRA_OFFSET, BackupAPUExtraRAM, sizeof BackupAPUExtraRAM))
        std::memcpy(BackupAPUExtraRAM, BackupAPURAM + 0xFFC0, sizeof BackupAPUExtraRAM);

    BackupAPURegisters.PC = uint16_t(regs[0] | (regs[1] << 8));
    BackupAPURegisters.YA.B.A = regs[2];
    BackupAPURegisters.X = regs[3];
    BackupAPURegisters.YA.B.Y = regs[4];
    BackupAPURegisters.PSW = regs[5];
    BackupAPURegisters.SP = regs[6];
    return true;
}

} // namespace

int SPC_loadFP(FILE *fp)
{
    if (!KelInitAPU())
        return 0;
    if (!fp)
        return 0;
    if (!stage_snapshot(fp))
        return 0;

    KelResetAPU();

    APURegisters.YA.B.A = BackupAPURegisters.YA.B.A;
    APURegisters.YA.B.Y = BackupAPURegisters.YA.B.Y;
    APURegisters.PC = BackupAPURegisters.PC;
    APURegisters.X = BackupAPURegisters.X;
    APURegisters.SP = BackupAPURegisters.SP;
    APURegisters.PSW = BackupAPURegisters.PSW;
    std::memcpy(IAPU.RAM, BackupAPURAM, 0x10000);
    std::memcpy(APU.ExtraRAM, BackupAPUExtraRAM, sizeof APU.ExtraRAM);
    std::memcpy(APU.DSPRAM, BackupDSPRAM, sizeof APU.DSPRAM);

    for (int i = 0; i < 4; i++)
        APU.OutPorts[i] = IAPU.RAM[0xF4 + i];

    IAPU.Timer01Prescaler = 0;
    for (int i = 0; i < 3; i++) {
        uint8_t t = IAPU.RAM[0xFA + i];
        APU.TimerTarget[i] = t ? t : 256;
    }
    KelSetAPUControl(IAPU.RAM[0xF1]);

    KelSetSoundMute(false);

    IAPU.PCPtr = IAPU.RAM + APURegisters.PC;
    KelAPUUnpackStatus();
    KelAPUSelectDirectPage();

    KelFixSoundAfterSnapshotLoad();

    const uint8_t *dsp = APU.DSPRAM;
    KelSetFrequencyModulationEnable(dsp[0x2D]);
    KelSetMasterVolume(int8_t(dsp[0x0C]), int8_t(dsp[0x1C]));
    KelSetEchoVolume(int8_t(dsp[0x2C]), int8_t(dsp[0x3C]));

    for (int v = 0; v < 8; v++) {
        const uint8_t *r = dsp + 16 * v;
        uint8_t m = uint8_t(1u << v);
        KelFixEnvelope(v, r[7], r[5], r[6]);
        KelSetSoundVolume(v, int8_t(r[0]), int8_t(r[1]));
        KelSetSoundHertz(v, ((r[3] << 8 | r[2]) & 0x3FFF) * 8);
        KelSetSoundType(v, (dsp[0x3D] & m) ? SOURCE_NOISE : SOURCE_SAMPLE);
        if (dsp[0x4C] & m) {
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

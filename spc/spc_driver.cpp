// Emulation driver: fixed batches of 640 slices of 32 instructions, timers
// advanced per slice, one mix per batch.
#include "spc/spc.h"

#include "apu/apu.h"
#include "apu/spc700.h"
#include "dsp/sound.h"
#include "apu/access_marks.h"

int samples_per_mix = 0;
uint32_t last_pc = 0xFFFFFFFF;

int SPC_set_state(SpcConfig *config)
{
    Settings.interpolate = config->interpolation != 0;
    Settings.echo_off = config->echo == 0;
    samples_per_mix = (config->rate / 100) * config->channels;
    KelSetPlaybackRate(uint32_t(config->rate));
    so.batch_bytes = samples_per_mix;
    so.stereo = config->channels == 2;
    if (config->bits == 16) {
        so.batch_bytes *= 2;
        so.sixteen_bit = true;
    } else {
        so.sixteen_bit = false;
    }
    so.muted = false;
    return so.batch_bytes;
}

int SPC_init(SpcConfig *config)
{
    return SPC_set_state(config);
}

void SPC_update(uint8_t *buffer)
{
    for (int slice = 0; slice < 640; slice++) {
        for (int i = 0; i < 32; i++) {
            uint32_t pc = APURegisters.PC;
            // The register-file PC only moves at slice ends and returns, so
            // this marks once per slice at most, not per instruction.
            if (pc != last_pc) {
                mark_exec(uint16_t(pc));
                last_pc = pc;
            }
            KelApuOpcodes[*IAPU.PCPtr]();
        }
        IAPU.Timer01Prescaler++;
        APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);

        if (APU.TimerEnabled[2]) {
            APU.TimerCount[2] = uint16_t(APU.TimerCount[2] + 4);
            if (APU.TimerCount[2] >= APU.TimerTarget[2]) {
                IAPU.RAM[0xFF] = (IAPU.RAM[0xFF] + 1) & 0x0F;
                APU.TimerCount[2] = uint16_t(APU.TimerCount[2] - APU.TimerTarget[2]);
            }
        }
        if (IAPU.Timer01Prescaler > 7) {
            IAPU.Timer01Prescaler = 0;
            for (int n = 0; n < 2; n++) {
                if (APU.TimerEnabled[n]) {
                    APU.TimerCount[n]++;
                    if (APU.TimerCount[n] >= APU.TimerTarget[n]) {
                        IAPU.RAM[0xFD + n] = (IAPU.RAM[0xFD + n] + 1) & 0x0F;
                        APU.TimerCount[n] = 0;
                    }
                }
            }
        }
    }
    KelMixSamples(reinterpret_cast<int16_t *>(buffer), samples_per_mix);
}

void SPC_close()
{
    KelDeinitAPU();
}

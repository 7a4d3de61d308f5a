// Hardware-faithful S-DSP: a second synthesiser that runs one 32 kHz sample
// at a time, beside the register-driven one in sound.h. Its register file is
// APU.DSPRAM; its sample data, directory and echo buffer live in sound RAM.
//
// Work within a sample runs in hardware order but at once, so a register
// written between two samples is seen by every voice of the next one.
// Where the hardware is not pinned down, this model:
// - outputs the digital pair as is (no inversion), and plain 0 when muted;
// - mutes an end-without-loop block from the first sample it is current;
// - lets a CPU write to ENVX/OUTX stand until the next sample and has no
//   ENDX write window (a write clears it; the next sample sets new ends);
// - reads $F0-$FF as the bytes the sound unit keeps there, but drops echo
//   writes to them, so echo never changes ports, timers or control;
// - reads and writes the RAM under the IPL ROM, never the ROM image.
#pragma once

#include <cstdint>

// Power-on state: FLG = $E0 (reset, mute, echo writes off), every voice
// released at level 0, noise $4000, counter 0, echo offset 0, poll phase 0,
// no key-on pending. The other registers keep what they hold.
void KelHwDspReset();
// Restores a snapshot's 128 register bytes without side effects (ENDX kept,
// KON not queued) over the internal state of KelHwDspReset; needs no reset
// before it. The caller queues any key-ons it wants with
// KelHwDspWrite(KON, ...). regs may be APU.DSPRAM itself.
void KelHwDspLoad(const uint8_t regs[128]);
// CPU write through $F3; ignored for reg >= $80.
void KelHwDspWrite(uint8_t reg, uint8_t value);
// CPU read through $F3 (reg & $7F): the stored byte, with ENVX, OUTX and
// ENDX as the DSP last left them.
uint8_t KelHwDspRead(uint8_t reg);
// One output sample: every voice, the mix, the echo pass through RAM.
void KelHwDspRunSample(int16_t *left, int16_t *right);

// Bit v clear: voice v is left out of the main mix only. It keeps running
// (envelope, ENDX, OUTX, pitch modulation, echo input, marks), so RAM and
// registers evolve exactly as with the voice audible. Default $FF.
extern uint8_t KelHwDspVoiceOutputMask;
// Voice v's dry contribution this sample, after its VOL, before MVOL; set
// whether or not the voice is masked.
extern int32_t KelHwDspVoiceOut[8][2];

// Gathered by every KelHwDspRunSample: the voices whose latched KON and
// KOFF acted in it (step B7, on poll samples). The note feed takes and
// clears them after each sample and times key events by them.
extern uint8_t KelHwDspKeyedOn, KelHwDspKeyedOff;
// After a sample: voices whose envelope is 0 outside the key-on delay,
// voices whose envelope is above 0, and voices in release.
uint8_t KelHwDspVoicesAtZero();
uint8_t KelHwDspVoicesAboveZero();
uint8_t KelHwDspVoicesReleased();

// After KelHwDspRunSample, for stems: the main mix after MVOL as it would
// be with only voices 0..v heard (within the output mask), for v = 0..7,
// as left/right at partial[v * stride]. Built as the mix is, clamping at
// each voice, so that the eighth is the output less the echo return and
// clipping; all 0 while FLG mutes the output.
void KelHwDspPartialMixes(int16_t *partial, int stride);

// Hardware-faithful S-DSP: a second synthesiser that runs the hardware's
// 32 steps per sample, one per SPC700 cycle, beside the register-driven one
// in sound.h. Its register file is APU.DSPRAM; its sample data, directory
// and echo buffer live in sound RAM. Each register is read at its own step
// (dsp/hw_schedule.cpp), so a write lands in the sample the hardware puts
// it in when the DSP is brought up to the writing cycle first.
// Where the hardware is not pinned down, this model:
// - outputs the digital pair as is (no inversion), and plain 0 when muted;
// - mutes an end-without-loop block from the first sample it is current;
// - lets a CPU write to ENVX/OUTX stand until the voice's next write-back,
//   and one made between the internal copy and the write-back replaces the
//   copy; an ENDX write clears the bits on their way to the register too;
// - reads $F0-$FF as the bytes the sound unit keeps there, but drops echo
//   writes to them, so echo never changes ports, timers or control;
// - reads and writes the RAM under the IPL ROM, never the ROM image.
#pragma once

#include <cstdint>

#include "apu/dsp_port.h"
#include "apu/hw_timers.h"

// Power-on state: FLG = $E0 (reset, mute, echo writes off), every voice
// released at level 0, noise $4000, counter 0, echo offset 0, poll phase 0,
// no key-on pending, step 0 of a window. The other registers keep what they
// hold.
void KelHwDspReset();
// Restores a snapshot's 128 register bytes without side effects (ENDX kept)
// over a fresh internal state: step 0 of window 0, latches 0 but DIR and
// ESA as stored, the stored KON pending for the first poll (window 1), the
// poll flag set so that window 0's G29 clears it, counter 0, noise $4000,
// echo offset and length 0. Needs no reset before it. regs may be
// APU.DSPRAM itself.
void KelHwDspLoad(const uint8_t regs[128]);
// CPU write through $F3; ignored for reg >= $80.
void KelHwDspWrite(uint8_t reg, uint8_t value);
// Where the DSP may write sound RAM from now on while no register changes:
// its echo buffer from ESA as latched and from ESA as stored, each `*size`
// bytes long (the longer of the latched and the stored EDL, at least 4);
// size 0 while echo writes are off both as latched and as stored.
void KelHwDspEchoReach(uint16_t lo[2], uint32_t *size);
// CPU read through $F3 (reg & $7F): the stored byte, with ENVX, OUTX and
// ENDX as the DSP last left them.
uint8_t KelHwDspRead(uint8_t reg);
// The DSP's clock: steps run since the load or reset (step t of window n is
// the step of cycle 32n + 1 + t).
extern uint64_t KelHwDspClock;
// The processor's bus access under way, KelHwDspAccessCycle:
// apu/hw_timers.h.

// Runs n steps (SPC700 cycles) from where the DSP stands. Each window's
// step 27 puts its output pair into the sink while it has room.
void KelHwDspRunSteps(uint32_t n);
inline void KelHwDspCatchUp()
{
    if (KelHwDspAccessCycle > KelHwDspClock)
        KelHwDspRunSteps(uint32_t(KelHwDspAccessCycle - KelHwDspClock));
}
// Where output pairs go (interleaved stereo), and how many fit; null: none.
void KelHwDspSetSink(int16_t *frames, uint32_t room);
// One whole window of 32 steps from where the DSP stands, its output pair
// (from a window start: that window's sample) returned; the sink is kept.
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

// While set, each output pair keeps what KelHwDspPartialMixes needs.
extern bool KelHwDspKeepEmitted;
// For stems, of the last output pair emitted (with KelHwDspKeepEmitted): the main mix after MVOL as it
// would be with only voices 0..v heard (within the output mask), for
// v = 0..7, as left/right at partial[v * stride]. Built as the mix is,
// clamping at each voice, so that the eighth is the output less the echo
// return and clipping; all 0 while FLG muted the output.
void KelHwDspPartialMixes(int16_t *partial, int stride);

// The hardware DSP as the processor's bus reaches it: events, the DSP
// brought up to the access's cycle, then the register.
extern const KelDspPort KelHwDspPort;

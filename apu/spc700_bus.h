// The SPC700 as the hardware-timed mode runs it: every instruction makes one
// bus event per cycle (opcode and operand fetches, data reads, dummy reads,
// writes and idle cycles) in the hardware's order, so that a timer counter
// or a DSP register is read or written in the cycle in which the hardware
// does it. Before each access to $00F0-$00FF it calls
// KelApuIoSync(k) (apu/hw_timers.h), k being the access's cycle within the
// instruction (0 = the opcode fetch), so that timers and DSP are brought up
// to that cycle first.
//
// Results, flags and registers are those of the opcode handlers; what
// differs from them is the bus: dummy reads happen (and clear a timer
// counter they hit), OR1/AND1 always read their bit, pointer bytes and
// vectors are read through the bus (TCALL and BRK see the IPL ROM while it
// is shown), and $F0, $F1 and $FA-$FC read 0.
//
// Marks follow the handlers: data reads and writes are marked, dummy reads,
// fetches, stack, pointer and vector accesses are not; the caller marks the
// executed bytes.
#pragma once

#include <cstdint>

// Set by SLEEP and STOP: nothing wakes the processor until the next load.
extern bool KelApuBusHalted;

// Called by KelApuRunBus when the program counter goes back to or below the
// instruction that jumped (a loop closes), with the run's end: it may go
// round a waiting loop at once (spc/spc_wait_loops.h, which SPC_set_state
// installs). Does nothing until installed.
extern void (*KelApuWaitLoop)(uint64_t end);

// Runs the instruction at IAPU.PCPtr; returns the cycles it took (2 for
// SLEEP and STOP, which then halt).
uint32_t KelApuStepBus();

// Runs instructions while spc_accurate_cycles < end, the clock advancing
// by each one's cycles: marks each one's bytes (once while the map keeps
// its marks), keeps last_pc, and after a backward jump lets
// SPC_wait_loop(run_end) go round a loop that only waits. Stops after
// SLEEP or STOP (KelApuBusHalted).
void KelApuRunBus(uint64_t end, uint64_t run_end);

// Reads of an I/O register as the hardware-timed mode makes them ($00F0-
// $00FF): 0 for the write-only ones, the DSP register for $F3, a timer
// counter cleared by its read. No mark, no sync.
uint8_t KelApuBusReadIO(uint16_t a);

// What KelApuStepTraced saw of one instruction on the sound unit's bus, for
// telling a loop that only waits from one that works.
struct KelApuTrace {
    // Cleared by any access that may change the machine or depend on more
    // than registers, RAM and timer counters that read 0: a write that
    // stores a new value, an I/O write other than a port, $F2, $F8 or $F9
    // given the value it holds, a DSP read, a timer counter that reads
    // non-zero, or a read of RAM that the DSP may write
    // (KelApuTraceEchoLo, KelApuTraceEchoSize).
    bool quiet;
    // The last cycle (from 0) of the instruction that read timer n's
    // counter, or -1.
    int8_t counter_read[3];
};
extern KelApuTrace KelApuTraceNow;
// The RAM the DSP may write: KelApuTraceEchoSize bytes from each start.
extern uint16_t KelApuTraceEchoLo[2];
extern uint32_t KelApuTraceEchoSize;

// KelApuStepBus, with the accesses checked into KelApuTraceNow (which the
// caller sets up).
uint32_t KelApuStepTraced();

// One bus event, as the conformance runner records them.
enum KelBusKind : uint8_t { KEL_BUS_READ, KEL_BUS_WRITE, KEL_BUS_WAIT };
struct KelBusEvent {
    uint16_t address; // 0 for a wait
    uint8_t value;
    KelBusKind kind;
};
enum { KEL_BUS_MAX_EVENTS = 16 };

// Runs the instruction at IAPU.PCPtr on plain RAM, as the single-step test
// vectors see it (no I/O registers, no ROM window, no marks), recording its
// bus events; returns their number. A halted SLEEP or STOP goes on with the
// halted processor's events up to `cycles` in all.
uint32_t KelApuStepRecorded(KelBusEvent events[KEL_BUS_MAX_EVENTS], uint32_t cycles);

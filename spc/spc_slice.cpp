#include "spc/spc_slice.h"

#include "apu/access_marks.h"
#include "apu/apu.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/spc700.h"
#include "spc/spc.h"
#include "spc/spc_events.h"

bool spc_fast_forward = true;
uint64_t spc_skipped_instructions = 0;

namespace {

// Everything an instruction can change without storing: the processor's
// registers and flags, the register-file PC that RET sets, and the marking
// state. Memory and I/O changes are flagged by KelApuWrote instead.
struct CpuImage {
    uint8_t *pc, *dp;
    uint32_t address, marked_pc;
    uint16_t ya, reg_pc;
    uint8_t x, sp, psw, carry, zn, ov, bit;
};

inline void capture(CpuImage &c)
{
    c.pc = IAPU.PCPtr;
    c.dp = IAPU.DirectPage;
    c.address = IAPU.Address;
    c.marked_pc = last_pc;
    c.ya = APURegisters.YA.W;
    c.reg_pc = APURegisters.PC;
    c.x = APURegisters.X;
    c.sp = APURegisters.SP;
    c.psw = APURegisters.PSW;
    c.carry = IAPU.Carry;
    c.zn = IAPU.ZeroNegative;
    c.ov = IAPU.Overflow;
    c.bit = IAPU.Bit;
}

inline bool matches(const CpuImage &c)
{
    return c.pc == IAPU.PCPtr && c.ya == APURegisters.YA.W && c.x == APURegisters.X &&
           c.zn == IAPU.ZeroNegative && c.carry == IAPU.Carry && c.sp == APURegisters.SP &&
           c.psw == APURegisters.PSW && c.ov == IAPU.Overflow && c.dp == IAPU.DirectPage &&
           c.reg_pc == APURegisters.PC && c.marked_pc == last_pc &&
           c.address == IAPU.Address && c.bit == IAPU.Bit;
}

// end, once the timer step has set the register-file PC, is start.
inline bool returns_to(const CpuImage &end, const CpuImage &start)
{
    return end.pc == start.pc && end.dp == start.dp && end.address == start.address &&
           end.marked_pc == start.marked_pc && end.ya == start.ya &&
           start.reg_pc == uint16_t(end.pc - IAPU.RAM) && end.x == start.x && end.sp == start.sp &&
           end.psw == start.psw && end.carry == start.carry && end.zn == start.zn &&
           end.ov == start.ov && end.bit == start.bit;
}

inline void restore(const CpuImage &c)
{
    IAPU.PCPtr = c.pc;
    IAPU.DirectPage = c.dp;
    IAPU.Address = c.address;
    last_pc = c.marked_pc;
    APURegisters.YA.W = c.ya;
    APURegisters.PC = c.reg_pc;
    APURegisters.X = c.x;
    APURegisters.SP = c.sp;
    APURegisters.PSW = c.psw;
    IAPU.Carry = c.carry;
    IAPU.ZeroNegative = c.zn;
    IAPU.Overflow = c.ov;
    IAPU.Bit = c.bit;
}

// Slices seen to change nothing but registers since memory last changed:
// where each started and where it ended. A loop whose lap does not divide
// the slice starts each slice at another point of its lap, so several are
// kept.
enum { IDLE_SLICES = 8 };
struct IdleSlice {
    CpuImage start, end;
    // The idle slice whose start the timer step makes of this one's end,
    // or -1: the slice after this one runs as that one did. An entry that
    // follows itself repeats until a counter moves; a lap that does not
    // divide the slice makes a cycle of several.
    int next;
    // It read a timer counter, or ran code where operands could be one.
    bool reads_counters;
};
IdleSlice idle[IDLE_SLICES];
int idle_count = 0;
// The last slice ran as this idle slice, so the state is its end (but for
// the register-file PC, which the timer step sets); -1 when it did not.
int idle_at = -1;
// Length of the last loop found; the next slice looks for it first.
int lap_hint = 0;
// Some idle slice read a counter.
bool idle_reads_counters = false;
// The last timer step moved a counter byte ($FD-$FF).
bool counter_moved = true;

// Links a new idle slice into the chains: which one follows it, and which
// earlier ones it follows. Starts differ (a slice that matched an earlier
// start was not recorded), so each end leads to one start at most.
void link_idle(int n)
{
    IdleSlice &e = idle[n];
    e.next = -1;
    for (int k = 0; k <= n; k++) {
        if (returns_to(e.end, idle[k].start))
            e.next = k;
        if (k < n && idle[k].next < 0 && returns_to(idle[k].end, e.start))
            idle[k].next = n;
    }
}

void forget_idle()
{
    idle_count = 0;
    idle_reads_counters = false;
    idle_at = -1;
}

inline void step()
{
    // The register-file PC only moves at slice ends and returns, so this
    // marks once per slice at most, not per instruction.
    const uint32_t pc = APURegisters.PC;
    if (pc != last_pc) {
        mark_exec(uint16_t(pc));
        last_pc = pc;
    }
    KelApuOpcodes[*IAPU.PCPtr]();
}

} // namespace

void SPC_begin_batch()
{
    forget_idle();
}

void SPC_run_slice()
{
    if (!spc_fast_forward) {
        for (int i = 0; i < SPC_SLICE_INSTRUCTIONS; i++)
            step();
        return;
    }
    // A moved counter changes nothing for slices that never read one.
    if (counter_moved && idle_reads_counters)
        forget_idle();
    // Memory is as the idle slices left it (they stored nothing, and the
    // timers moved no counter since), and so are the registers: this slice
    // would repeat one of them instruction for instruction, marks included.
    // The one after the last is known without looking.
    // The one after the last is known without looking, and one that
    // follows itself leaves the state as it is, but for the register-file
    // PC, which the timer step sets.
    if (idle_at >= 0 && idle[idle_at].next >= 0) {
        if (idle[idle_at].next != idle_at) {
            idle_at = idle[idle_at].next;
            restore(idle[idle_at].end);
        }
        spc_skipped_instructions += SPC_SLICE_INSTRUCTIONS;
        return;
    }
    for (int k = 0; k < idle_count; k++) {
        if (matches(idle[k].start)) {
            restore(idle[k].end);
            idle_at = k;
            spc_skipped_instructions += SPC_SLICE_INSTRUCTIONS;
            return;
        }
    }
    idle_at = -1;

    CpuImage start, seen;
    capture(start);
    seen = start;
    // Loop detection by doubling: compare each state with one taken at the
    // last power-of-two distance (or first at the last lap's length),
    // starting again after anything was stored.
    int seen_at = 0, span = 1;
    bool clean = true;
    // Code at $00FB-$0102 fetches operands from the counters.
    bool low_code = false;
    KelApuWrote = 0;
    KelApuReadCounter = 0;
    for (int i = 1; i <= SPC_SLICE_INSTRUCTIONS; i++) {
        low_code |= IAPU.PCPtr < IAPU.RAM + 0x103;
        step();
        if (KelApuWrote) {
            KelApuWrote = 0;
            clean = false;
            forget_idle();
            capture(seen);
            seen_at = i;
            span = 1;
            continue;
        }
        if (matches(seen)) {
            // Back where we were i - seen_at instructions ago with nothing
            // stored in between: the rest of the slice goes round the same
            // loop. Run only the part of a lap that is left over.
            const int lap = i - seen_at;
            const int rest = SPC_SLICE_INSTRUCTIONS - i;
            for (int k = rest % lap; k > 0; k--) {
                low_code |= IAPU.PCPtr < IAPU.RAM + 0x103;
                step();
            }
            spc_skipped_instructions += uint64_t(rest - rest % lap);
            lap_hint = lap;
            if (clean && idle_count < IDLE_SLICES) {
                IdleSlice &e = idle[idle_count];
                e.start = start;
                capture(e.end);
                e.reads_counters = KelApuReadCounter || low_code;
                idle_reads_counters |= e.reads_counters;
                link_idle(idle_count);
                idle_at = idle_count++;
            }
            return;
        }
        if (i - seen_at == span) {
            capture(seen);
            seen_at = i;
            // The first instruction has made the slice's execute mark; from
            // here the last loop, if it goes on, comes round in one lap.
            span = (i == 1 && lap_hint > 0) ? lap_hint : span * 2;
        }
    }
    if (!clean)
        return;
    // Memory untouched but no loop found: the idle slices stay valid.
}

namespace {

// One slice boundary's timer counts; true when a counter byte moved.
inline bool advance_timers()
{
    IAPU.Timer01Prescaler++;
    bool moved = false;
    if (APU.TimerEnabled[2]) {
        APU.TimerCount[2] = uint16_t(APU.TimerCount[2] + 4);
        if (APU.TimerCount[2] >= APU.TimerTarget[2]) {
            IAPU.RAM[ioreg::T2OUT] = (IAPU.RAM[ioreg::T2OUT] + 1) & 0x0F;
            APU.TimerCount[2] = uint16_t(APU.TimerCount[2] - APU.TimerTarget[2]);
            moved = true;
        }
    }
    if (IAPU.Timer01Prescaler > 7) {
        IAPU.Timer01Prescaler = 0;
        for (int n = 0; n < 2; n++) {
            if (APU.TimerEnabled[n]) {
                APU.TimerCount[n]++;
                if (APU.TimerCount[n] >= APU.TimerTarget[n]) {
                    IAPU.RAM[ioreg::T0OUT + n] = (IAPU.RAM[ioreg::T0OUT + n] + 1) & 0x0F;
                    APU.TimerCount[n] = 0;
                    moved = true;
                }
            }
        }
    }
    return moved;
}

// Slices before the first one whose timer step would move a counter, at
// most max.
uint32_t quiet_slices(uint32_t max)
{
    const uint32_t pre = IAPU.Timer01Prescaler;
    if (pre > 7)
        return 0;
    uint32_t n = max;
    if (APU.TimerEnabled[2]) {
        const uint32_t count = APU.TimerCount[2], target = APU.TimerTarget[2];
        const uint32_t quiet = count < target ? (target - count - 1) / 4 : 0;
        if (quiet < n)
            n = quiet;
    }
    // Timers 0 and 1 count at the prescaler's wraps: the first comes
    // 8 - pre slices on, then one every 8.
    for (int t = 0; t < 2; t++) {
        if (!APU.TimerEnabled[t])
            continue;
        const uint32_t count = APU.TimerCount[t], target = APU.TimerTarget[t];
        const uint32_t wraps_quiet = count + 1 < target ? target - count - 1 : 0;
        const uint32_t quiet = (8 - pre) + 8 * wraps_quiet - 1;
        if (quiet < n)
            n = quiet;
    }
    return n;
}

// The timer steps of n slices in which no counter moves.
void advance_quiet_timers(uint32_t n)
{
    const uint32_t pre = IAPU.Timer01Prescaler;
    const uint32_t wraps = (pre + n) / 8;
    IAPU.Timer01Prescaler = (pre + n) % 8;
    for (int t = 0; t < 2; t++)
        if (APU.TimerEnabled[t])
            APU.TimerCount[t] = uint16_t(APU.TimerCount[t] + wraps);
    if (APU.TimerEnabled[2])
        APU.TimerCount[2] = uint16_t(APU.TimerCount[2] + 4 * n);
}

} // namespace

void SPC_step_timers()
{
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
    counter_moved = advance_timers();
}

int SPC_skip_idle_slices(int max)
{
    // Only idle slices following one another round a cycle: then each
    // further slice is the next one of the cycle, and the timers are all
    // that move.
    if (!spc_fast_forward || idle_at < 0 || max <= 0)
        return 0;
    // A chain may also run into a cycle that leaves this slice out.
    int cycle = 0;
    int k = idle_at;
    do {
        k = idle[k].next;
        if (k < 0 || ++cycle > IDLE_SLICES)
            return 0;
    } while (k != idle_at);
    uint32_t n;
    if (idle_reads_counters) {
        // Up to the next move of a counter, which the slices would see.
        if (counter_moved)
            return 0;
        n = quiet_slices(uint32_t(max));
        if (n == 0)
            return 0;
        advance_quiet_timers(n);
    } else {
        // The slices read no counter, so the counters may move: the rest
        // of the batch is the cycle going round while the timers count.
        n = uint32_t(max);
        bool moved = counter_moved;
        for (uint32_t s = 0; s < n; s++)
            moved = advance_timers();
        counter_moved = moved;
    }
    if (cycle > 1) {
        for (uint32_t s = n % uint32_t(cycle); s > 0; s--)
            idle_at = idle[idle_at].next;
        restore(idle[idle_at].end);
    }
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
    spc_skipped_instructions += uint64_t(n) * SPC_SLICE_INSTRUCTIONS;
    return int(n);
}

void SPC_run_slices()
{
    SPC_begin_batch();
    for (int slice = 0; slice < SPC_SLICES_PER_BATCH; slice++) {
        SPC_events_slice(slice);
        SPC_run_slice();
        SPC_step_timers();
        slice += SPC_skip_idle_slices(SPC_SLICES_PER_BATCH - 1 - slice);
    }
}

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

#if defined(__GNUC__)
#define SPC_INLINE inline __attribute__((always_inline))
#else
#define SPC_INLINE inline
#endif

namespace {

// Everything an instruction can change without storing: the processor's
// registers and flags, the register-file PC that RET sets, and the marking
// state. Memory changes come through the store log, the rest through
// KelApuWrote.
struct CpuImage {
    uint8_t *pc, *dp;
    uint32_t marked_pc;
    uint16_t ya, reg_pc;
    uint8_t x, sp, psw, carry, zn, ov;
};

SPC_INLINE void capture(CpuImage &c)
{
    c.pc = IAPU.PCPtr;
    c.dp = IAPU.DirectPage;
    c.marked_pc = last_pc;
    c.ya = APURegisters.YA.W;
    c.reg_pc = APURegisters.PC;
    c.x = APURegisters.X;
    c.sp = APURegisters.SP;
    c.psw = APURegisters.PSW;
    c.carry = IAPU.Carry;
    c.zn = IAPU.ZeroNegative;
    c.ov = IAPU.Overflow;
}

SPC_INLINE bool matches(const CpuImage &c)
{
    return c.pc == IAPU.PCPtr && c.ya == APURegisters.YA.W && c.x == APURegisters.X &&
           c.zn == IAPU.ZeroNegative && c.carry == IAPU.Carry && c.sp == APURegisters.SP &&
           c.psw == APURegisters.PSW && c.ov == IAPU.Overflow && c.dp == IAPU.DirectPage &&
           c.reg_pc == APURegisters.PC && c.marked_pc == last_pc;
}

// end, once the timer step has set the register-file PC, is start.
SPC_INLINE bool returns_to(const CpuImage &end, const CpuImage &start)
{
    return end.pc == start.pc && end.dp == start.dp &&
           end.marked_pc == start.marked_pc && end.ya == start.ya &&
           start.reg_pc == uint16_t(end.pc - IAPU.RAM) && end.x == start.x && end.sp == start.sp &&
           end.psw == start.psw && end.carry == start.carry && end.zn == start.zn &&
           end.ov == start.ov;
}

SPC_INLINE void restore(const CpuImage &c)
{
    IAPU.PCPtr = c.pc;
    IAPU.DirectPage = c.dp;
    last_pc = c.marked_pc;
    APURegisters.YA.W = c.ya;
    APURegisters.PC = c.reg_pc;
    APURegisters.X = c.x;
    APURegisters.SP = c.sp;
    APURegisters.PSW = c.psw;
    IAPU.Carry = c.carry;
    IAPU.ZeroNegative = c.zn;
    IAPU.Overflow = c.ov;
}

// Known slices. Since the last forget, memory has changed only in the
// tracked bytes (a driver's stack slots, DSPADDR, a flag it sets and
// clears), so a slice is fixed by the registers and those bytes: one that
// starts as a known slice started runs as it ran, marks included, and
// leaves what that one left. A wait loop makes a few of them (one per
// place of the lap where a slice can start), a main loop that polls
// through calls longer than a slice makes more.
enum { TRACKED = 8, SLICES = 256, PROBES = 8, CYCLE_MAX = 64 };
uint16_t tracked_at[TRACKED];
int tracked_count = 0;

struct KnownSlice {
    CpuImage start, end;
    uint8_t start_bytes[TRACKED], end_bytes[TRACKED];
    uint32_t generation; // valid while it equals the current one
    // The slice after this one, when it was seen to be a known slice (the
    // timer step in between changes no register and no tracked byte), or -1.
    int next;
    // Counters it read (bits as KelApuReadCounter), or ran code where
    // operands could be one (all).
    uint8_t reads;
};
KnownSlice known[SLICES];
// The live ones, in the order they were kept.
int live_slots[SLICES];
int live_count = 0;
uint32_t generation = 1;
// Counters read by any known slice.
uint8_t known_reads = 0;
// The last slice ran as this known slice (the state is its end, but for the
// register-file PC, which the timer step sets); -1 when it did not.
int known_at = -1;
// Counters ($FD-$FF, bits as above) that the last timer step moved.
uint8_t counters_moved = 7;
// Slices still to run without recording, after recording failed: busy code
// that changes more than the tracked bytes is run plainly most of the time.
int quiet_runs = 0, backoff = 0;
// Slices kept since one was last replayed: code that goes round no loop
// (or one too long to come back to a known slice) is run plainly too.
int unused_records = 0;
// Length of the last loop found inside a slice; the next slice looks for it
// first.
int lap_hint = 0;
enum { UNUSED_MAX = 2 * CYCLE_MAX };

// After a failure the next slice still records (a driver's tick is
// followed by its wait); after each further one, twice as many run plainly,
// until a slice runs without storing or a known slice is replayed.
void back_off()
{
    quiet_runs = backoff;
    backoff = backoff < 32 ? backoff * 2 + 1 : backoff;
}

void forget_known()
{
    if (++generation == 0) {
        for (KnownSlice &k : known)
            k.generation = 0;
        generation = 1;
    }
    live_count = 0;
    tracked_count = 0;
    known_reads = 0;
    known_at = -1;
}

SPC_INLINE bool live(int k)
{
    return known[k].generation == generation;
}

// Slices at one place of a loop differ mostly in the place they were
// called from, which the last marked PC shows.
SPC_INLINE unsigned slot_of(const uint8_t *pc, uint32_t marked, uint16_t ya, uint8_t x)
{
    const uint32_t h = (uint32_t(pc - IAPU.RAM) ^ (marked << 16)) * 0x9E3779B1u ^
                       (uint32_t(ya) << 8 | x) * 0x85EBCA77u;
    return (h >> 24) & (SLICES - 1);
}

// The known slice whose start the state is, or -1.
int find_known()
{
    const unsigned slot = slot_of(IAPU.PCPtr, last_pc, APURegisters.YA.W, APURegisters.X);
    for (unsigned p = 0; p < PROBES; p++) {
        const int k = int((slot + p) & (SLICES - 1));
        if (!live(k))
            return -1;
        const KnownSlice &s = known[k];
        if (!matches(s.start))
            continue;
        int t = 0;
        while (t < tracked_count && IAPU.RAM[tracked_at[t]] == s.start_bytes[t])
            t++;
        if (t == tracked_count)
            return k;
    }
    return -1;
}

// A free slot for a slice that started as start, or -1.
int free_slot(const CpuImage &start)
{
    const unsigned slot = slot_of(start.pc, start.marked_pc, start.ya, start.x);
    for (unsigned p = 0; p < PROBES; p++) {
        const int k = int((slot + p) & (SLICES - 1));
        if (!live(k))
            return k;
    }
    return -1;
}

SPC_INLINE void replay(int k)
{
    const KnownSlice &s = known[k];
    restore(s.end);
    for (int t = 0; t < tracked_count; t++)
        IAPU.RAM[tracked_at[t]] = s.end_bytes[t];
    known_at = k;
    unused_records = 0;
    backoff = 0;
    spc_skipped_instructions += SPC_SLICE_INSTRUCTIONS;
}

// A byte stored for the first time since the forget joins the tracked
// bytes; until now it held old, so every known slice found it so.
bool track(uint16_t a, uint8_t old, uint8_t *start_bytes)
{
    for (int t = 0; t < tracked_count; t++)
        if (tracked_at[t] == a)
            return true;
    if (tracked_count == TRACKED)
        return false;
    const int t = tracked_count++;
    tracked_at[t] = a;
    for (int n = 0; n < live_count; n++) {
        KnownSlice &s = known[live_slots[n]];
        s.start_bytes[t] = s.end_bytes[t] = old;
    }
    start_bytes[t] = old;
    return true;
}

SPC_INLINE void step()
{
    // The register-file PC only moves at slice ends and returns, so this
    // marks once per slice at most, not per instruction; the five bytes an
    // instruction can span, once per address while the map keeps its marks.
    const uint32_t pc = APURegisters.PC;
    if (pc != last_pc) {
        mark_exec_once(uint16_t(pc), 5);
        last_pc = pc;
    }
    KelApuOpcodes[*IAPU.PCPtr]();
}

// Code at $00FB-$0102 fetches operands from the counters.
SPC_INLINE bool on_counters()
{
    return IAPU.PCPtr < IAPU.RAM + 0x103;
}

SPC_INLINE void run_plain()
{
    for (int i = 0; i < SPC_SLICE_INSTRUCTIONS; i++)
        step();
}

// The slice after a known slice whose successor is known, or whose start
// is a known slice's: replayed. false when it is neither.
SPC_INLINE bool replay_known()
{
    if (known_at >= 0 && known[known_at].next >= 0) {
        replay(known[known_at].next);
        return true;
    }
    const int k = find_known();
    if (k < 0)
        return false;
    if (known_at >= 0)
        known[known_at].next = k;
    replay(k);
    return true;
}

// A slice run while anything might change: the known slices go when
// memory changed in a way they cannot follow.
SPC_INLINE void run_unrecorded()
{
    KelApuWrote = 0;
    KelApuLogCount = 0;
    run_plain();
    if (KelApuWrote || KelApuLogCount) {
        forget_known();
    } else {
        // Nothing stored: perhaps a wait has begun; the next slice records.
        quiet_runs = 0;
    }
}

// Runs the slice instruction by instruction, following its stores, and
// keeps it as a known slice when it changed only trackable bytes. prev is
// the known slice that ran just before, or -1.
void record_new(int prev)
{
    KnownSlice rec;
    capture(rec.start);
    for (int t = 0; t < tracked_count; t++)
        rec.start_bytes[t] = IAPU.RAM[tracked_at[t]];
    bool low_code = false, followed = true;
    KelApuWrote = 0;
    KelApuLogCount = 0;
    KelApuReadCounter = 0;
    // A loop inside the slice, found by comparing each state with one
    // taken at the last power-of-two distance (or first at the last lap's
    // length), starting again after each store: back where it was with
    // nothing stored in between, the rest of the slice goes round the same
    // lap, and only the part of a lap left over is run.
    CpuImage seen = rec.start;
    bool held = true; // seen holds a state to come back to
    int seen_at = 0, span = 1;
    int i = 1;
    for (; i <= SPC_SLICE_INSTRUCTIONS; i++) {
        low_code |= on_counters();
        step();
        if (__builtin_expect(KelApuLogCount | KelApuWrote, 0)) {
            if (KelApuWrote || KelApuLogCount > KEL_APU_LOG) {
                followed = false;
                break;
            }
            for (unsigned n = 0; n < KelApuLogCount && followed; n++)
                followed = track(KelApuLogAddress[n], KelApuLogOld[n], rec.start_bytes);
            KelApuLogCount = 0;
            if (!followed)
                break;
            // A lap that stores never comes back to the state after its
            // store; the next state is taken 16 instructions on, so that
            // code storing every few instructions takes few.
            held = false;
            seen_at = i;
            span = 16;
            continue;
        }
        if (held && matches(seen)) {
            const int lap = i - seen_at;
            const int rest = SPC_SLICE_INSTRUCTIONS - i;
            for (int k = rest % lap; k > 0; k--) {
                low_code |= on_counters();
                step();
            }
            spc_skipped_instructions += uint64_t(rest - rest % lap);
            lap_hint = lap;
            break;
        }
        if (i - seen_at == span) {
            capture(seen);
            held = true;
            seen_at = i;
            // The first instruction has made the slice's execute mark; from
            // here the last loop, if it goes on, comes round in one lap.
            span = (i == 1 && lap_hint > 0) ? lap_hint : span * 2;
        }
    }
    if (!followed) {
        // Changes beyond the tracked bytes: the slice runs to its end and
        // the next few are run without recording.
        for (i++; i <= SPC_SLICE_INSTRUCTIONS; i++)
            step();
        forget_known();
        back_off();
        return;
    }
    const int k = free_slot(rec.start);
    if (k < 0 || ++unused_records > UNUSED_MAX) {
        known_at = -1;
        unused_records = 0;
        back_off();
        return;
    }
    capture(rec.end);
    for (int t = 0; t < tracked_count; t++)
        rec.end_bytes[t] = IAPU.RAM[tracked_at[t]];
    rec.reads = uint8_t(KelApuReadCounter | (low_code ? 7 : 0));
    rec.generation = generation;
    rec.next = -1;
    // A slice that leads back to its own start (a wait loop whose lap
    // divides the slice) follows itself.
    if (returns_to(rec.end, rec.start)) {
        bool same = true;
        for (int t = 0; t < tracked_count; t++)
            same &= rec.end_bytes[t] == rec.start_bytes[t];
        if (same)
            rec.next = k;
    }
    known[k] = rec;
    live_slots[live_count++] = k;
    known_reads |= rec.reads;
    if (prev >= 0 && live(prev) && known[prev].next < 0)
        known[prev].next = k;
    known_at = k;
}

} // namespace

void SPC_begin_batch()
{
    forget_known();
    quiet_runs = 0;
}

void SPC_run_slice()
{
    exec_marks_check_epoch();
    if (!spc_fast_forward) {
        run_plain();
        return;
    }
    // A counter that moved changes nothing for slices that never read it.
    if (counters_moved & known_reads)
        forget_known();
    if (replay_known())
        return;
    const int prev = known_at;
    known_at = -1;
    if (quiet_runs > 0) {
        quiet_runs--;
        run_unrecorded();
        return;
    }
    record_new(prev);
}

namespace {

// One slice boundary's timer counts; the counters that moved, as bits.
SPC_INLINE uint8_t advance_timers()
{
    IAPU.Timer01Prescaler++;
    uint8_t moved = 0;
    if (APU.TimerEnabled[2]) {
        // One stage step per slice: 64 000 a second, as on the console.
        APU.TimerCount[2] = uint16_t(APU.TimerCount[2] + 1);
        if (APU.TimerCount[2] >= APU.TimerTarget[2]) {
            IAPU.RAM[ioreg::T2OUT] = (IAPU.RAM[ioreg::T2OUT] + 1) & 0x0F;
            APU.TimerCount[2] = uint16_t(APU.TimerCount[2] - APU.TimerTarget[2]);
            moved |= 4;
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
                    moved |= uint8_t(1u << n);
                }
            }
        }
    }
    return moved;
}

// Slices before the first one whose timer step would move one of the
// counters in mask, at most max.
uint32_t quiet_slices(uint32_t max, uint8_t mask)
{
    const uint32_t pre = IAPU.Timer01Prescaler;
    if (pre > 7)
        return 0;
    uint32_t n = max;
    if ((mask & 4) && APU.TimerEnabled[2]) {
        const uint32_t count = APU.TimerCount[2], target = APU.TimerTarget[2];
        const uint32_t quiet = count < target ? target - count - 1 : 0;
        if (quiet < n)
            n = quiet;
    }
    // Timers 0 and 1 count at the prescaler's wraps: the first comes
    // 8 - pre slices on, then one every 8.
    for (int t = 0; t < 2; t++) {
        if (!(mask & (1u << t)) || !APU.TimerEnabled[t])
            continue;
        const uint32_t count = APU.TimerCount[t], target = APU.TimerTarget[t];
        const uint32_t wraps_quiet = count + 1 < target ? target - count - 1 : 0;
        const uint32_t quiet = (8 - pre) + 8 * wraps_quiet - 1;
        if (quiet < n)
            n = quiet;
    }
    return n;
}

// The timer steps of n slices at once; the counters that moved in any of
// them, as bits.
uint8_t advance_timers_by(uint32_t n)
{
    if (n == 0)
        return 0;
    const uint32_t pre = IAPU.Timer01Prescaler;
    if (pre > 7 || (APU.TimerEnabled[2] && APU.TimerCount[2] >= APU.TimerTarget[2])) {
        // Unusual states: step by step.
        uint8_t moved = 0;
        for (uint32_t s = 0; s < n; s++)
            moved |= advance_timers();
        return moved;
    }
    uint8_t moved = 0;
    const uint32_t wraps = (pre + n) / 8;
    IAPU.Timer01Prescaler = (pre + n) % 8;
    for (int t = 0; t < 2; t++) {
        if (!APU.TimerEnabled[t] || wraps == 0)
            continue;
        const uint32_t count = APU.TimerCount[t], target = APU.TimerTarget[t];
        // Wraps up to and including the first move, then one per target.
        const uint32_t first = count + 1 >= target ? 1 : target - count;
        if (wraps < first) {
            APU.TimerCount[t] = uint16_t(count + wraps);
            continue;
        }
        const uint32_t after = wraps - first;
        const uint32_t moves = 1 + after / target;
        APU.TimerCount[t] = uint16_t(after % target);
        IAPU.RAM[ioreg::T0OUT + t] = uint8_t((IAPU.RAM[ioreg::T0OUT + t] + moves) & 0x0F);
        moved |= uint8_t(1u << t);
    }
    if (APU.TimerEnabled[2]) {
        // count < target: each move leaves count below target, so the
        // count runs as a remainder.
        const uint32_t target = APU.TimerTarget[2];
        const uint32_t total = APU.TimerCount[2] + n;
        const uint32_t moves = total / target;
        APU.TimerCount[2] = uint16_t(total % target);
        IAPU.RAM[ioreg::T2OUT] = uint8_t((IAPU.RAM[ioreg::T2OUT] + moves) & 0x0F);
        if (moves)
            moved |= 4;
    }
    return moved;
}

} // namespace

void SPC_step_timers()
{
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
    counters_moved = advance_timers();
}

namespace {

// The slices that follow a known slice on a cycle of known slices, at
// once; see SPC_skip_idle_slices.
int skip_round_cycle(int max)
{
    int cycle = 0;
    uint8_t reads = 0;
    int k = known_at;
    do {
        reads |= known[k].reads;
        k = known[k].next;
        if (k < 0 || ++cycle > CYCLE_MAX)
            return 0;
    } while (k != known_at);
    // Up to the next move of a counter the slices read, which they would
    // see; the others may move meanwhile.
    if (counters_moved & reads)
        return 0;
    const uint32_t n = quiet_slices(uint32_t(max), reads);
    if (n == 0)
        return 0;
    counters_moved = advance_timers_by(n);
    if (cycle > 1) {
        for (uint32_t s = n % uint32_t(cycle); s > 0; s--)
            known_at = known[known_at].next;
        const KnownSlice &e = known[known_at];
        restore(e.end);
        for (int t = 0; t < tracked_count; t++)
            IAPU.RAM[tracked_at[t]] = e.end_bytes[t];
    }
    APURegisters.PC = uint16_t(IAPU.PCPtr - IAPU.RAM);
    spc_skipped_instructions += uint64_t(n) * SPC_SLICE_INSTRUCTIONS;
    return int(n);
}

// Only known slices following one another round a cycle: then each
// further slice is the next one of the cycle, and the timers are all that
// move.
SPC_INLINE int skip_idle(int max)
{
    if (!spc_fast_forward || known_at < 0 || known[known_at].next < 0 || max <= 0)
        return 0;
    return skip_round_cycle(max);
}

} // namespace

int SPC_skip_idle_slices(int max)
{
    return skip_idle(max);
}

void SPC_run_slices()
{
    SPC_begin_batch();
    for (int slice = 0; slice < SPC_SLICES_PER_BATCH; slice++) {
        SPC_events_slice(slice);
        SPC_run_slice();
        SPC_step_timers();
        slice += skip_idle(SPC_SLICES_PER_BATCH - 1 - slice);
    }
}

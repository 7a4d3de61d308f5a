// The cycle-by-cycle SPC700: one switch over the opcodes, each case the
// instruction's bus events in order. The bus is a template parameter: the
// sound unit's (I/O registers, ROM window, marks, sync before I/O) or a
// recording plain-RAM one for the test vectors. Cycle numbers are counted
// by the Cpu object and fold to constants in each case.
#include "apu/spc700_bus.h"
#include "apu/unit_state.h"

#include "apu/access_marks.h"
#include "apu/exec_marks.h"
#include "apu/memory.h"
#include "apu/registers.h"
#include "apu/spc700_cycles.h"
#include "apu/spc700_ops.h"
#include "apu/hw_timers.h"

using namespace spc;

// Set by opcodes $EF and $FF; in this file only KelApuStepRecorded clears it again.
bool KelApuBusHalted = false;

namespace {
void no_wait_loop(uint64_t) {}
} // namespace
// Called by KelApuRunBus after each instruction that ends at its own address or a lower one. The
// empty default spares that loop a null test.
void (*KelApuWaitLoop)(uint64_t end) = no_wait_loop;
KelApuTrace KelApuTraceNow;
uint16_t KelApuTraceEchoLo[2];
// One size for both starts in KelApuTraceEchoLo. 0 matches no address; 32 bits leave room for
// $10000, which matches every one.
uint32_t KelApuTraceEchoSize;

// Reads here can change the machine, so call it once per bus cycle. Kept out of line so that the
// flattened runners hold a call instead of a copy of the switch at each access.
__attribute__((noinline)) uint8_t KelApuBusReadIO(uint16_t a)
{
    using namespace ioreg;
    switch (a) {
    case TEST:
    case CONTROL:
    case T0TARGET:
    case T1TARGET:
    case T2TARGET:
        return 0; // write-only
    case DSPDATA:
        return KelApuDsp.read();
    case T0OUT:
    case T1OUT:
    case T2OUT: {
        // A counter is emptied by being read: if it holds 3, this read returns 3 and the next one
        // 0 unless it has counted again.
        const uint8_t v = IAPU.RAM[a];
        IAPU.RAM[a] = 0;
        return v;
    }
    default:
        return IAPU.RAM[a];
    }
}

namespace {

// The whole address is compared, so the sixteen registers exist in page 0 alone: $00F4 matches,
// $01F4 does not, even with the direct page at 1.
inline bool is_io(uint16_t a) { return __builtin_expect((a & 0xFFF0) == ioreg::FIRST, 0); }

// The sound unit's bus.
struct UnitBus {
    // Needs no ROM test: IAPU.RAM holds the bytes the processor sees, ROM included while it is
    // shown. Write() keeps it so.
    static uint8_t fetch(uint16_t a, unsigned) { return IAPU.RAM[a]; }
    // The dummy read of the byte after a one-byte opcode: the instruction
    // stream, never an I/O register here.
    static void idle_fetch(uint16_t, unsigned) {}
    static void wait(unsigned) {}
    static uint8_t read(uint16_t a, unsigned k)
    {
        // The mark goes down for I/O addresses too, before the register is read.
        mark_read_once(a);
        if (is_io(a)) {
            KelApuIoSync(k);
            return KelApuBusReadIO(a);
        }
        return IAPU.RAM[a];
    }
    // Pointer bytes and vectors: the bus, without a mark.
    static uint8_t raw(uint16_t a, unsigned k)
    {
        // A pointer in direct page 0 can lie on the registers, so the I/O test is needed here as
        // well; a pointer byte at $FD empties that counter.
        if (is_io(a)) {
            KelApuIoSync(k);
            return KelApuBusReadIO(a);
        }
        return IAPU.RAM[a];
    }
    // A store's read of its destination: only its I/O effect matters.
    static void dummy(uint16_t a, unsigned k)
    {
        // A store to $FD therefore clears the counter first and writes second. Plain RAM has
        // nothing to gain from the read and is skipped.
        if (is_io(a)) {
            KelApuIoSync(k);
            KelApuBusReadIO(a);
        }
    }
    static void write(uint16_t a, uint8_t v, unsigned k)
    {
        mark_write_once(a);
        if (is_io(a)) {
            // Sync comes before the register changes, with k as the cycle inside the instruction,
            // so what ran up to this cycle still works with the old value.
            KelApuIoSync(k);
            KelAPUSetIO(v, a);
        } else if (a < ioreg::ROM_BASE) {
            IAPU.RAM[a] = v;
        } else {
            // Under the ROM window the byte always lands in ExtraRAM. IAPU.RAM follows only when
            // the ROM is hidden; otherwise the store would overwrite the ROM bytes that fetches
            // and reads take from there.
            APU.ExtraRAM[a - ioreg::ROM_BASE] = v;
            if (!APU.RomShown)
                IAPU.RAM[a] = v;
        }
    }
    // Page 1: never an I/O register.
    static uint8_t stack_read(uint16_t a, unsigned) { return IAPU.RAM[a]; }
    // Stack traffic leaves no access marks, and page 1 lies below the ROM window, so a plain store
    // is enough.
    static void stack_write(uint16_t a, uint8_t v, unsigned) { IAPU.RAM[a] = v; }
};

// The sound unit's bus, every access checked for KelApuTraceNow.
struct TracingBus {
    static bool in_echo(uint16_t a)
    {
        // The 16-bit difference wraps, so one compare covers a region that runs past $FFFF: start
        // $FF00, size $200, address $0010 gives $0110, which is inside.
        return uint16_t(a - KelApuTraceEchoLo[0]) < KelApuTraceEchoSize ||
               uint16_t(a - KelApuTraceEchoLo[1]) < KelApuTraceEchoSize;
    }
    static void check_read(uint16_t a, uint8_t v, unsigned k)
    {
        if (is_io(a)) {
            if (a >= ioreg::T0OUT) {
                // Keeps the cycle of the read within the instruction, per counter; a second read
                // of the same counter overwrites the first.
                KelApuTraceNow.counter_read[a - ioreg::T0OUT] = int8_t(k);
                // A counter that returned 0 was not changed by being read, so the instruction can
                // still count as quiet.
                KelApuTraceNow.quiet &= v == 0;
            } else if (a == ioreg::DSPDATA) {
                KelApuTraceNow.quiet = false;
            }
        } else if (in_echo(a)) {
            KelApuTraceNow.quiet = false;
        }
    }
    static void check_write(uint16_t a, uint8_t v)
    {
        using namespace ioreg;
        if (is_io(a)) {
            // Quiet means the write changes nothing. Ports compare with OutPorts, the side this
            // processor writes, since reads of the same addresses take IAPU.RAM. Registers outside
            // these two groups count as a change whatever the value.
            const bool same = (a >= CPUIO0 && a <= CPUIO3) ? APU.OutPorts[a - CPUIO0] == v
                              : (a == DSPADDR || a == AUX4 || a == AUX5) ? IAPU.RAM[a] == v
                                                                          : false;
            KelApuTraceNow.quiet &= same;
        } else {
            // Writes from ROM_BASE up are not quiet even when the visible byte matches, because
            // the ExtraRAM byte beneath may differ.
            KelApuTraceNow.quiet &= IAPU.RAM[a] == v && a < ROM_BASE;
        }
    }
    static uint8_t fetch(uint16_t a, unsigned k) { return UnitBus::fetch(a, k); }
    static void idle_fetch(uint16_t, unsigned) {}
    static void wait(unsigned) {}
    static uint8_t read(uint16_t a, unsigned k)
    {
        // The access comes first, since the check needs the value that was really read.
        const uint8_t v = UnitBus::read(a, k);
        check_read(a, v, k);
        return v;
    }
    static uint8_t raw(uint16_t a, unsigned k)
    {
        const uint8_t v = UnitBus::raw(a, k);
        check_read(a, v, k);
        return v;
    }
    static void dummy(uint16_t a, unsigned k)
    {
        // Goes through raw() because the check wants the value, which UnitBus::dummy throws away.
        // Outside the registers there is no access to check.
        if (is_io(a))
            check_read(a, UnitBus::raw(a, k), k);
    }
    static void write(uint16_t a, uint8_t v, unsigned k)
    {
        // The check must precede the store; afterwards the old value is gone and every RAM write
        // would look unchanged.
        check_write(a, v);
        UnitBus::write(a, v, k);
    }
    static uint8_t stack_read(uint16_t a, unsigned k)
    {
        const uint8_t v = UnitBus::stack_read(a, k);
        check_read(a, v, k);
        return v;
    }
    static void stack_write(uint16_t a, uint8_t v, unsigned k)
    {
        // The same order as in write(): compare with the old byte, then store.
        check_write(a, v);
        UnitBus::stack_write(a, v, k);
    }
};

// Plain RAM, every event recorded.
KelBusEvent *rec_events;

// Has no registers, ROM window, marks or sync: $00FD is an ordinary byte here and keeps its value
// when read. Idle fetches and dummy reads, which UnitBus mostly drops, are logged because they are
// bus events too.
struct RecordingBus {
    static void log(uint16_t a, uint8_t v, KelBusKind kind, unsigned k)
    {
        // The cycle number is the index, so each cycle fills one slot. Cycles past the end of the
        // array are still counted by Cpu but not stored.
        if (k < KEL_BUS_MAX_EVENTS)
            rec_events[k] = KelBusEvent{a, v, kind};
    }
    static uint8_t fetch(uint16_t a, unsigned k)
    {
        log(a, IAPU.RAM[a], KEL_BUS_READ, k);
        return IAPU.RAM[a];
    }
    static void idle_fetch(uint16_t a, unsigned k) { fetch(a, k); }
    // An idle cycle has no address or value; zeros fill its slot.
    static void wait(unsigned k) { log(0, 0, KEL_BUS_WAIT, k); }
    static uint8_t read(uint16_t a, unsigned k) { return fetch(a, k); }
    static uint8_t raw(uint16_t a, unsigned k) { return fetch(a, k); }
    static void dummy(uint16_t a, unsigned k) { fetch(a, k); }
    static void write(uint16_t a, uint8_t v, unsigned k)
    {
        log(a, v, KEL_BUS_WRITE, k);
        IAPU.RAM[a] = v;
    }
    static uint8_t stack_read(uint16_t a, unsigned k) { return fetch(a, k); }
    static void stack_write(uint16_t a, uint8_t v, unsigned k) { write(a, v, k); }
};

// One instruction's worth of bus events; k counts its cycles.
template <class B>
struct Cpu {
    // Passed to the bus before it is stepped, so the opcode fetch is cycle 0. In MOV A,dp the
    // offset is cycle 1 and the data read cycle 2, and k ends as 3, the length.
    unsigned k = 0;
    // A working copy: IAPU.PCPtr does not move until the caller stores this back after run().
    // Being 16 bits wide, it wraps from $FFFF to $0000.
    uint16_t pc;
    // Base of the direct page, $0000 or $0100, taken from PSW.P when the object is made ($20 << 3
    // = $100). An instruction that changes P affects the next Cpu, which reads the flag again.
    uint16_t page;

    Cpu() : Cpu(uint16_t(IAPU.PCPtr - IAPU.RAM)) {}
    explicit Cpu(uint16_t at) : pc(at), page(uint16_t((PSW_ & APU_DIRECT_PAGE) << 3)) {}

    uint8_t fetch() { return B::fetch(pc++, k++); }
    uint16_t fetch_word()
    {
        // The low byte needs its own statement: C++ does not fix the order in which the two sides
        // of | are evaluated, and the stream has to be read low byte first.
        uint8_t lo = fetch();
        return uint16_t(lo | (fetch() << 8));
    }
    // pc stays put, as the byte read belongs to the next instruction.
    void idle_fetch() { B::idle_fetch(pc, k++); }
    void wait() { B::wait(k++); }
    void waits(int n)
    {
        for (int i = 0; i < n; i++)
            wait();
    }
    uint8_t read(uint16_t a) { return B::read(a, k++); }
    uint8_t raw(uint16_t a) { return B::raw(a, k++); }
    void dummy(uint16_t a) { B::dummy(a, k++); }
    void write(uint16_t a, uint8_t v) { B::write(a, v, k++); }
    // Writes and then steps down: with SP at $EF the byte goes to $01EF and SP becomes $EE.
    void push(uint8_t v) { B::stack_write(uint16_t(0x100 | SP_), v, k++); SP_--; }
    // Steps up before reading, the mirror of push(), so the last byte pushed comes back first.
    uint8_t pop() { SP_++; return B::stack_read(uint16_t(0x100 | SP_), k++); }

    // Only the low eight bits of the offset count, so indexing wraps inside the page: offset $F0
    // with X = $20 gives $0010 in page 0 and $0110 in page 1.
    uint16_t dp(unsigned off) const { return uint16_t(page | (off & 0xFF)); }
    // [dp+X] and [dp]+Y: both pointer bytes inside the direct page.
    uint16_t pointer(uint8_t q)
    {
        // A pointer at offset $FF takes its high byte from offset $00 of the same page.
        uint8_t lo = raw(dp(q));
        return uint16_t(lo | (raw(dp(q + 1u)) << 8));
    }

    // Effective addresses of the read modes, with their cycles.
    uint16_t ea_dp() { return dp(fetch()); }
    // The idle cycle pays for adding the index; leaving it out would put the data access one cycle
    // early.
    uint16_t ea_dpx() { uint8_t d = fetch(); wait(); return dp(d + X_); }
    uint16_t ea_dpy() { uint8_t d = fetch(); wait(); return dp(d + Y_); }
    uint16_t ea_ix() { idle_fetch(); return dp(X_); }
    uint16_t ea_abs() { return fetch_word(); }
    // Unlike the direct page modes, the sum wraps at 64 KB: $FFF0 with X = $20 gives $0010.
    uint16_t ea_absx() { uint16_t a = fetch_word(); wait(); return uint16_t(a + X_); }
    uint16_t ea_absy() { uint16_t a = fetch_word(); wait(); return uint16_t(a + Y_); }
    // X moves the place of the pointer and wraps in eight bits.
    uint16_t ea_idxind() { uint8_t d = fetch(); wait(); return pointer(uint8_t(d + X_)); }
    // Y is added to the finished pointer instead, and may carry into the next page.
    uint16_t ea_indidx() { uint8_t d = fetch(); wait(); return uint16_t(pointer(d) + Y_); }

    // A relative branch whose displacement is the next stream byte; taken
    // costs two idle cycles.
    void branch(bool taken)
    {
        // Fetched even when the branch is not taken, since pc has to pass it. The displacement
        // counts from the byte after it: $FE in a two-byte branch at $0200 gives $0202 - 2 =
        // $0200, a jump to itself.
        uint8_t e = fetch();
        if (taken) {
            wait();
            wait();
            pc = uint16_t(pc + int8_t(e));
        }
    }

    // ---- shapes ----
    template <Op2 Op, bool Cmp>
    void alu_a_or_cmp(uint8_t m)
    {
        // A compare leaves A alone and keeps the result just for the flags.
        if (Cmp)
            ZN_ = op_cmp(A_, m);
        else
            A_ = ZN_ = Op(A_, m);
    }
    void cmp(uint8_t r, uint8_t m) { ZN_ = op_cmp(r, m); }

    // Memory destination: write the result, or (CMP) an idle cycle.
    template <Op2 Op, bool Cmp>
    void alu_m(uint16_t d, uint8_t r, uint8_t m)
    {
        // The destination's old value r is the left operand, which matters for compare and
        // subtract.
        uint8_t res = Op(r, m);
        ZN_ = res;
        // The idle cycle keeps a compare as long as the forms that write back.
        if (Cmp)
            wait();
        else
            write(d, res);
    }
    template <Op2 Op, bool Cmp>
    void alu_dpdp()
    {
        // The source is read before the destination offset is fetched. Cycles: opcode 0, source
        // offset 1, source 2, destination offset 3, destination 4, write or idle 5.
        uint8_t m = read(dp(fetch()));
        uint16_t d = dp(fetch());
        alu_m<Op, Cmp>(d, read(d), m);
    }
    template <Op2 Op, bool Cmp>
    void alu_dpimm()
    {
        uint8_t m = fetch();
        uint16_t d = dp(fetch());
        alu_m<Op, Cmp>(d, read(d), m);
    }
    template <Op2 Op, bool Cmp>
    void alu_xy()
    {
        idle_fetch();
        // Y points to the source and X to the destination, both in the direct page.
        uint8_t m = read(dp(Y_));
        uint16_t d = dp(X_);
        alu_m<Op, Cmp>(d, read(d), m);
    }
    // One read and one write at the same address; on an I/O register both take effect.
    template <Op1 Op>
    void rmw(uint16_t a) { uint8_t res = Op(read(a)); write(a, res); ZN_ = res; }
    template <Op1 Op>
    void rmw_reg(uint8_t &r) { idle_fetch(); r = ZN_ = Op(r); }
    void store(uint16_t a, uint8_t v) { dummy(a); write(a, v); }
    void load(uint8_t &r, uint8_t v) { r = ZN_ = v; }
    void transfer(uint8_t &d, uint8_t s) { idle_fetch(); d = ZN_ = s; }

    void call(uint16_t target)
    {
        // High byte first, so that a return pops the low byte first. pc is already past the
        // operands: a three-byte call at $0400 pushes $04 and then $03, and returns to $0403.
        push(uint8_t(pc >> 8));
        push(uint8_t(pc));
        pc = target;
    }
    uint16_t vector(uint16_t a)
    {
        uint8_t lo = raw(a);
        return uint16_t(lo | (raw(uint16_t(a + 1)) << 8));
    }
    void tcall(int n)
    {
        idle_fetch();
        wait();
        push(uint8_t(pc >> 8));
        push(uint8_t(pc));
        wait();
        // The table runs downwards, two bytes for each number: 0 uses $FFDE, 1 uses $FFDC and 15
        // uses $FFC0.
        pc = vector(uint16_t(0xFFDE - 2 * n));
    }
    void set_psw(uint8_t psw)
    {
        // PSW_ has to be stored first, as both helpers work from it. The member page keeps its old
        // value, so code that goes on using it must refresh it.
        PSW_ = psw;
        KelAPUUnpackStatus();
        KelAPUSelectDirectPage();
    }

    template <int N, bool Set>
    void bit_dp()
    {
        // The address is kept so that the offset is fetched once and read and write hit the same
        // byte. No flag changes.
        uint16_t a = ea_dp();
        uint8_t v = read(a);
        write(a, Set ? uint8_t(v | (1 << N)) : uint8_t(v & ~(1 << N)));
    }
    template <int N, bool Set>
    void bbit()
    {
        uint8_t v = read(ea_dp());
        wait();
        // The shift leaves 0 or 1, which compares directly with Set: true branches on a set bit,
        // false on a clear one.
        branch(((v >> N) & 1) == Set);
    }

    // mem.bit operand: the bit of the byte at the 13-bit address.
    struct MemBit {
        uint16_t a;
        int bit;
    };
    MemBit membit()
    {
        uint16_t w = fetch_word();
        // The top three bits name the bit: operand $6123 means bit 3 of address $0123.
        return MemBit{uint16_t(w & 0x1FFF), w >> 13};
    }
    // Gives exactly 0 or 1, so the results can be combined with IAPU.Carry, which must stay 0 or 1
    // because KelAPUPackStatus puts it into PSW unmasked.
    uint8_t membit_read(MemBit m) { return (read(m.a) >> m.bit) & 1; }

    // ---- 16-bit ----
    uint16_t word_read_wait(uint16_t d0)
    {
        uint8_t lo = read(d0);
        wait();
        // The high byte comes from the next offset in the same page: a word at $01FF has its high
        // byte at $0100.
        return uint16_t(lo | (read(dp(d0 + 1u)) << 8));
    }

    void run();
};

template <class B>
inline void Cpu<B>::run()
{
    // run() handles one opcode and returns with pc at the next instruction and k at the cycles
    // used. The caller stores pc and accounts for k.
    const uint8_t op = fetch();
    switch (op) {
// The 8-bit ALU matrix: opcode base + mode.
#define ALU_ROW(base, OP, CMP)                                                                       \
    case base + 0x04: alu_a_or_cmp<OP, CMP>(read(ea_dp())); break;                                   \
    case base + 0x05: alu_a_or_cmp<OP, CMP>(read(ea_abs())); break;                                  \
    case base + 0x06: alu_a_or_cmp<OP, CMP>(read(ea_ix())); break;                                   \
    case base + 0x07: alu_a_or_cmp<OP, CMP>(read(ea_idxind())); break;                               \
    case base + 0x08: alu_a_or_cmp<OP, CMP>(fetch()); break;                                         \
    case base + 0x09: alu_dpdp<OP, CMP>(); break;                                                    \
    case base + 0x14: alu_a_or_cmp<OP, CMP>(read(ea_dpx())); break;                                  \
    case base + 0x15: alu_a_or_cmp<OP, CMP>(read(ea_absx())); break;                                 \
    case base + 0x16: alu_a_or_cmp<OP, CMP>(read(ea_absy())); break;                                 \
    case base + 0x17: alu_a_or_cmp<OP, CMP>(read(ea_indidx())); break;                               \
    case base + 0x18: alu_dpimm<OP, CMP>(); break;                                                   \
    case base + 0x19: alu_xy<OP, CMP>(); break;
        // The second argument decides what happens to the result: only the $60 row is a compare
        // and drops it. Row $60 with mode $04 is opcode $64, CMP A,dp.
        ALU_ROW(0x00, op_or, false)
        ALU_ROW(0x20, op_and, false)
        ALU_ROW(0x40, op_eor, false)
        ALU_ROW(0x60, op_cmp, true)
        ALU_ROW(0x80, op_adc, false)
        ALU_ROW(0xA0, op_sbc, false)
#undef ALU_ROW

    // Compares with X and Y.
    case 0xC8: cmp(X_, fetch()); break;
    case 0x3E: cmp(X_, read(ea_dp())); break;
    case 0x1E: cmp(X_, read(ea_abs())); break;
    case 0xAD: cmp(Y_, fetch()); break;
    case 0x7E: cmp(Y_, read(ea_dp())); break;
    case 0x5E: cmp(Y_, read(ea_abs())); break;

    // Shifts, rotates, INC and DEC.
#define RMW_ROW(base, OP)                                                                            \
    case base + 0x0B: rmw<OP>(ea_dp()); break;                                                       \
    case base + 0x0C: rmw<OP>(ea_abs()); break;                                                      \
    case base + 0x1B: rmw<OP>(ea_dpx()); break;                                                      \
    case base + 0x1C: rmw_reg<OP>(A_); break;
        // Rows step by $20 as in the ALU matrix: $8B is row $80 with mode $0B, DEC dp.
        RMW_ROW(0x00, op_asl)
        RMW_ROW(0x20, op_rol)
        RMW_ROW(0x40, op_lsr)
        RMW_ROW(0x60, op_ror)
        RMW_ROW(0x80, op_dec)
        RMW_ROW(0xA0, op_inc)
#undef RMW_ROW
    case 0x3D: rmw_reg<op_inc>(X_); break;
    case 0x1D: rmw_reg<op_dec>(X_); break;
    case 0xFC: rmw_reg<op_inc>(Y_); break;
    case 0xDC: rmw_reg<op_dec>(Y_); break;
    case 0x9F: idle_fetch(); waits(3); A_ = ZN_ = op_xcn(A_); break;

    // Loads.
    case 0xE8: load(A_, fetch()); break;
    case 0xE6: load(A_, read(ea_ix())); break;
    case 0xBF: {
        // X steps after the read, so the byte comes from the old X.
        uint8_t v = read(ea_ix());
        wait();
        X_++;
        load(A_, v);
        break;
    }
    case 0xE4: load(A_, read(ea_dp())); break;
    case 0xF4: load(A_, read(ea_dpx())); break;
    case 0xE5: load(A_, read(ea_abs())); break;
    case 0xF5: load(A_, read(ea_absx())); break;
    case 0xF6: load(A_, read(ea_absy())); break;
    case 0xE7: load(A_, read(ea_idxind())); break;
    case 0xF7: load(A_, read(ea_indidx())); break;
    case 0xCD: load(X_, fetch()); break;
    case 0xF8: load(X_, read(ea_dp())); break;
    case 0xF9: load(X_, read(ea_dpy())); break;
    case 0xE9: load(X_, read(ea_abs())); break;
    case 0x8D: load(Y_, fetch()); break;
    case 0xEB: load(Y_, read(ea_dp())); break;
    case 0xFB: load(Y_, read(ea_dpx())); break;
    case 0xEC: load(Y_, read(ea_abs())); break;

    // Stores: the destination is read first, except where noted.
    case 0xC6: store(ea_ix(), A_); break;
    case 0xAF: // no read first
        idle_fetch();
        wait();
        write(dp(X_), A_);
        // X steps after the write, for the same reason as in the load $BF.
        X_++;
        break;
    case 0xC4: store(ea_dp(), A_); break;
    case 0xD4: store(ea_dpx(), A_); break;
    case 0xC5: store(ea_abs(), A_); break;
    case 0xD5: store(ea_absx(), A_); break;
    case 0xD6: store(ea_absy(), A_); break;
    case 0xC7: store(ea_idxind(), A_); break;
    case 0xD7: { // the idle cycle comes after the pointer here
        uint8_t d = fetch();
        uint16_t p = pointer(d);
        wait();
        store(uint16_t(p + Y_), A_);
        break;
    }
    case 0xD8: store(ea_dp(), X_); break;
    case 0xD9: store(ea_dpy(), X_); break;
    case 0xC9: store(ea_abs(), X_); break;
    case 0xCB: store(ea_dp(), Y_); break;
    case 0xDB: store(ea_dpx(), Y_); break;
    case 0xCC: store(ea_abs(), Y_); break;
    case 0xFA: { // no read of the destination
        uint8_t v = read(dp(fetch()));
        write(dp(fetch()), v);
        break;
    }
    case 0x8F: {
        uint8_t v = fetch();
        store(dp(fetch()), v);
        break;
    }

    // Register transfers.
    case 0x7D: transfer(A_, X_); break;
    case 0xDD: transfer(A_, Y_); break;
    case 0x5D: transfer(X_, A_); break;
    case 0xFD: transfer(Y_, A_); break;
    case 0x9D: transfer(X_, SP_); break;
    // Not a transfer(): moving X to SP leaves N and Z alone.
    case 0xBD: idle_fetch(); SP_ = X_; break;

    // Branches.
    case 0x2F: branch(true); break;
    // One byte holds both flags: bit 7 is N, and the value 0 means Z. $80 is negative and nonzero,
    // $01 neither.
    case 0x10: branch(!(ZN_ & 0x80)); break;
    case 0x30: branch((ZN_ & 0x80) != 0); break;
    case 0x50: branch(!IAPU.Overflow); break;
    case 0x70: branch(IAPU.Overflow != 0); break;
    case 0x90: branch(!IAPU.Carry); break;
    case 0xB0: branch(IAPU.Carry != 0); break;
    case 0xD0: branch(ZN_ != 0); break;
    case 0xF0: branch(ZN_ == 0); break;
#define BIT_ROW(n)                                                                                   \
    case 0x02 + 0x20 * n: bit_dp<n, true>(); break;                                                  \
    case 0x12 + 0x20 * n: bit_dp<n, false>(); break;                                                 \
    case 0x03 + 0x20 * n: bbit<n, true>(); break;                                                    \
    case 0x13 + 0x20 * n: bbit<n, false>(); break;
        BIT_ROW(0) BIT_ROW(1) BIT_ROW(2) BIT_ROW(3) BIT_ROW(4) BIT_ROW(5) BIT_ROW(6) BIT_ROW(7)
#undef BIT_ROW
    case 0x2E: {
        uint8_t v = read(ea_dp());
        wait();
        // Compare and branch without touching the flags; ZN_ still has its old value afterwards.
        branch(v != A_);
        break;
    }
    case 0xDE: {
        uint8_t v = read(ea_dpx());
        wait();
        branch(v != A_);
        break;
    }
    case 0x6E: {
        uint16_t a = ea_dp();
        // Counts down in eight bits, so 0 becomes $FF and the branch is taken: a start value of 0
        // loops 256 times. The flags stay as they were.
        uint8_t v = uint8_t(read(a) - 1);
        write(a, v);
        branch(v != 0);
        break;
    }
    case 0xFE:
        idle_fetch();
        wait();
        Y_--;
        branch(Y_ != 0);
        break;

    // Jumps, calls, returns.
    case 0x5F: pc = fetch_word(); break;
    case 0x1F: {
        // X is added to the address of the pointer, not to the target. The word is fetched with
        // read(), so unlike vectors it leaves marks.
        uint16_t t = uint16_t(fetch_word() + X_);
        wait();
        uint8_t lo = read(t);
        pc = uint16_t(lo | (read(uint16_t(t + 1)) << 8));
        break;
    }
    case 0x3F: {
        uint16_t t = fetch_word();
        wait();
        call(t);
        waits(2);
        break;
    }
    case 0x4F: {
        uint8_t u = fetch();
        wait();
        // The operand is the low byte of a target in page $FF; one byte of operand is enough.
        call(uint16_t(0xFF00 | u));
        wait();
        break;
    }
#define TCALL_CASE(n) case 0x01 + 0x10 * n: tcall(n); break;
        TCALL_CASE(0) TCALL_CASE(1) TCALL_CASE(2) TCALL_CASE(3) TCALL_CASE(4) TCALL_CASE(5)
        TCALL_CASE(6) TCALL_CASE(7) TCALL_CASE(8) TCALL_CASE(9) TCALL_CASE(10) TCALL_CASE(11)
        TCALL_CASE(12) TCALL_CASE(13) TCALL_CASE(14) TCALL_CASE(15)
#undef TCALL_CASE
    case 0x0F: // BRK: through the TCALL 0 vector
        idle_fetch();
        push(uint8_t(pc >> 8));
        push(uint8_t(pc));
        // C, Z, N and V live in IAPU between instructions, so they are folded in before the push.
        // B is set after it, and the stacked status shows the old B.
        KelAPUPackStatus();
        push(PSW_);
        wait();
        PSW_ = uint8_t((PSW_ | APU_BREAK) & ~APU_INTERRUPT);
        pc = vector(0xFFDE);
        break;
    case 0x6F: {
        idle_fetch();
        wait();
        uint8_t lo = pop();
        pc = uint16_t(lo | (pop() << 8));
        APURegisters.PC = pc;
        break;
    }
    case 0x7F: {
        idle_fetch();
        wait();
        // Status comes off the stack first and the address after it, the reverse of the pushes in
        // BRK.
        set_psw(pop());
        page = uint16_t((PSW_ & APU_DIRECT_PAGE) << 3);
        uint8_t lo = pop();
        pc = uint16_t(lo | (pop() << 8));
        APURegisters.PC = pc;
        break;
    }

    // Stack.
    case 0x0D: idle_fetch(); KelAPUPackStatus(); push(PSW_); wait(); break;
    case 0x2D: idle_fetch(); push(A_); wait(); break;
    case 0x4D: idle_fetch(); push(X_); wait(); break;
    case 0x6D: idle_fetch(); push(Y_); wait(); break;
    case 0x8E: idle_fetch(); wait(); set_psw(pop()); break;
    // Popping a register changes no flags, hence no load() here.
    case 0xAE: idle_fetch(); wait(); A_ = pop(); break;
    case 0xCE: idle_fetch(); wait(); X_ = pop(); break;
    case 0xEE: idle_fetch(); wait(); Y_ = pop(); break;

    // TSET1, TCLR1: N and Z as CMP A with the byte.
    case 0x0E:
    case 0x4E: {
        uint16_t a = ea_abs();
        uint8_t v = read(a);
        // The second read repeats any I/O effect of the first; v keeps what the first one
        // returned.
        dummy(a);
        write(a, op == 0x0E ? uint8_t(v | A_) : uint8_t(v & ~A_));
        // Uses the byte from before the change, and leaves carry alone. With A = $0F and v = $0F
        // the result is 0, so Z is set.
        ZN_ = uint8_t(A_ - v);
        break;
    }

    // Carry-bit instructions: the bit is always read.
    case 0x0A: { uint8_t b = membit_read(membit()); wait(); IAPU.Carry |= b; break; }
    case 0x2A: { uint8_t b = membit_read(membit()); wait(); IAPU.Carry |= b ^ 1; break; }
    // & and not &&: with carry already clear, && would skip the bus read and lose its cycle.
    case 0x4A: IAPU.Carry &= membit_read(membit()); break;
    case 0x6A: IAPU.Carry &= membit_read(membit()) ^ 1; break;
    case 0x8A: { uint8_t b = membit_read(membit()); wait(); IAPU.Carry ^= b; break; }
    case 0xAA: IAPU.Carry = membit_read(membit()); break;
    case 0xCA: {
        MemBit m = membit();
        uint8_t v = read(m.a);
        wait();
        // Clears the target bit and puts carry, 0 or 1, in its place: v = $FF, bit 3 and carry 0
        // give $F7.
        write(m.a, uint8_t((v & ~(1 << m.bit)) | (IAPU.Carry << m.bit)));
        break;
    }
    case 0xEA: {
        MemBit m = membit();
        write(m.a, uint8_t(read(m.a) ^ (1 << m.bit)));
        break;
    }

    // Flags and NOP.
    case 0x00: idle_fetch(); break;
    case 0x20:
    case 0x40:
        idle_fetch();
        PSW_ = uint8_t(op == 0x40 ? (PSW_ | APU_DIRECT_PAGE) : (PSW_ & ~APU_DIRECT_PAGE));
        // Keeps IAPU.DirectPage in step with the flag just changed.
        KelAPUSelectDirectPage();
        break;
    case 0x60: idle_fetch(); IAPU.Carry = 0; break;
    case 0x80: idle_fetch(); IAPU.Carry = 1; break;
    case 0xED: idle_fetch(); wait(); IAPU.Carry ^= 1; break;
    // Overflow is kept in IAPU but half carry in PSW itself, so one instruction clears two places.
    case 0xE0: idle_fetch(); IAPU.Overflow = 0; PSW_ &= uint8_t(~APU_HALF_CARRY); break;
    case 0xA0: idle_fetch(); wait(); PSW_ |= APU_INTERRUPT; break;
    case 0xC0: idle_fetch(); wait(); PSW_ &= uint8_t(~APU_INTERRUPT); break;

    // 16-bit.
    case 0x1A:
    case 0x3A: {
        const int delta = op == 0x3A ? 1 : -1;
        uint16_t a = ea_dp();
        uint8_t lo = read(a);
        write(a, uint8_t(lo + delta));
        uint16_t a1 = dp(a + 1u);
        // The low byte is written back before the high one is read. The step is redone on the
        // whole word to carry over: $00FF plus 1 writes $00, then $01 from $0100.
        uint16_t w = uint16_t((lo | (read(a1) << 8)) + delta);
        write(a1, uint8_t(w >> 8));
        ZN_ = zn16(w);
        break;
    }
    case 0x5A: {
        uint16_t a = ea_dp();
        uint8_t lo = read(a);
        uint16_t w = uint16_t(lo | (read(dp(a + 1u)) << 8));
        uint16_t ya = APURegisters.YA.W;
        // Carry set means no borrow: $1000 against $1000 sets it, against $1001 clears it. YA
        // itself is not changed.
        IAPU.Carry = ya >= w;
        ZN_ = zn16(uint16_t(ya - w));
        break;
    }
    case 0x7A:
    case 0x9A: {
        uint16_t w = word_read_wait(ea_dp());
        uint16_t ya = APURegisters.YA.W;
        uint16_t res;
        if (op == 0x7A) {
            // Summed in 32 bits so the carry out stays visible: $F000 + $2000 = $11000 leaves
            // $1000 with carry set. The incoming carry is not added.
            uint32_t s = uint32_t(ya) + w;
            res = uint16_t(s);
            IAPU.Carry = s > 0xFFFF;
            // Overflow when both operands have the same sign and the result the other: $7000 +
            // $1000 = $8000.
            IAPU.Overflow = ((~(ya ^ w) & (w ^ res)) >> 15) & 1;
            // Half carry is the carry out of bit 11: $0FFF + $0001 sets it.
            set_half((ya & 0x0FFF) + (w & 0x0FFF) > 0x0FFF);
        } else {
            res = uint16_t(ya - w);
            IAPU.Carry = ya >= w;
            // For subtraction the signs must differ, and the result must differ from YA: $8000 -
            // $0001 = $7FFF overflows.
            IAPU.Overflow = (((ya ^ w) & (ya ^ res)) >> 15) & 1;
            // Set when the low twelve bits need no borrow, the same sense as carry.
            set_half((ya & 0x0FFF) >= (w & 0x0FFF));
        }
        APURegisters.YA.W = res;
        ZN_ = zn16(res);
        break;
    }
    case 0xBA:
        APURegisters.YA.W = word_read_wait(ea_dp());
        ZN_ = zn16(APURegisters.YA.W);
        break;
    case 0xDA: { // the low byte is read first, the high one is not
        uint16_t a = ea_dp();
        dummy(a);
        write(a, A_);
        write(dp(a + 1u), Y_);
        break;
    }
    case 0xCF:
        idle_fetch();
        waits(7);
        APURegisters.YA.W = uint16_t(Y_ * A_);
        // Flags follow the high byte alone: 8 times 8 is $0040, so Y is 0 and Z is set although
        // the product is not zero.
        ZN_ = Y_;
        break;
    case 0x9E: {
        idle_fetch();
        waits(10);
        op_div_ya_x();
        break;
    }
    case 0xDF:
        idle_fetch();
        wait();
        // Adding $60 does not touch the low digit, so the test below still sees the original one.
        // $99 + $01 gives $9A, then $FA with carry set, then $00: decimal 100.
        if (IAPU.Carry || A_ > 0x99) {
            A_ += 0x60;
            IAPU.Carry = 1;
        }
        if ((PSW_ & APU_HALF_CARRY) || (A_ & 0x0F) > 9)
            A_ += 6;
        ZN_ = A_;
        break;
    case 0xBE:
        idle_fetch();
        wait();
        // After a subtraction a clear carry or half carry means a borrow. $42 - $15 gives $2D with
        // carry set and half carry clear, so just 6 comes off: $27.
        if (!IAPU.Carry || A_ > 0x99) {
            A_ -= 0x60;
            IAPU.Carry = 0;
        }
        if (!(PSW_ & APU_HALF_CARRY) || (A_ & 0x0F) > 9)
            A_ -= 6;
        ZN_ = A_;
        break;
    case 0xEF:
    case 0xFF:
        idle_fetch();
        // pc stays on the byte after the opcode. The runners decide what halting means; here the
        // instruction ends after two cycles.
        KelApuBusHalted = true;
        break;
    }
}

} // namespace

// Flattened: the whole instruction set in one body, no calls but the I/O
// paths.
__attribute__((flatten)) uint32_t KelApuStepBus()
{
    // Runs one instruction and returns its cycles. Unlike KelApuRunBus it neither advances
    // spc_accurate_cycles nor marks the address as executed; both are left to the caller.
    exec_marks_check_epoch();
    Cpu<UnitBus> cpu;
    cpu.run();
    IAPU.PCPtr = IAPU.RAM + cpu.pc;
    return cpu.k;
}

// The program counter and the clock stay in registers from one instruction
// to the next; the globals are brought up to date for whoever looks. On a
// cache line, as the DSP's runners (dsp/hw_schedule.cpp).
__attribute__((flatten, aligned(64))) void KelApuRunBus(uint64_t end, uint64_t run_end)
{
    exec_marks_check_epoch();
    uint16_t pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
    uint64_t cycles = spc_accurate_cycles;
    uint16_t last = uint16_t(last_pc);
    // Tested between instructions, so the last one may pass the limit: at 98 with end 100, a
    // five-cycle instruction stops the loop at 103.
    while (cycles < end) {
        const uint8_t op = IAPU.RAM[pc];
        // Marked before execution, with the instruction's length, since the instruction may
        // overwrite its own bytes.
        mark_exec_once(pc, KelApuLength[op]);
        last = pc;
        Cpu<UnitBus> cpu(pc);
        cpu.run();
        cycles += cpu.k;
        // Stored after each instruction, so while one runs the global holds its starting time and
        // k is the offset from it.
        spc_accurate_cycles = cycles;
        if (__builtin_expect(KelApuBusHalted, 0)) {
            pc = cpu.pc;
            break;
        }
        // A backward jump or a jump to itself may be the turn of a waiting loop. Straight code
        // skips the hook and the reloading of the globals.
        if (cpu.pc <= pc) {
            IAPU.PCPtr = IAPU.RAM + cpu.pc;
            last_pc = last;
            // The hook gets run_end, not the end that limits this loop. It may move the program
            // counter, the clock and last_pc, so these are stored before the call and read back
            // after it.
            KelApuWaitLoop(run_end);
            pc = uint16_t(IAPU.PCPtr - IAPU.RAM);
            cycles = spc_accurate_cycles;
            last = uint16_t(last_pc);
            if (KelApuBusHalted)
                break;
            continue;
        }
        pc = cpu.pc;
    }
    IAPU.PCPtr = IAPU.RAM + pc;
    last_pc = last;
}

// Adds to KelApuTraceNow without clearing it: the accesses can turn quiet off but not on, so the
// caller sets it up first.
__attribute__((flatten)) uint32_t KelApuStepTraced()
{
    exec_marks_check_epoch();
    Cpu<TracingBus> cpu;
    cpu.run();
    IAPU.PCPtr = IAPU.RAM + cpu.pc;
    return cpu.k;
}

uint32_t KelApuStepRecorded(KelBusEvent events[KEL_BUS_MAX_EVENTS], uint32_t cycles)
{
    // The array must have KEL_BUS_MAX_EVENTS slots; slots after the last cycle keep their old
    // contents.
    rec_events = events;
    KelApuBusHalted = false;
    Cpu<RecordingBus> cpu;
    cpu.run();
    IAPU.PCPtr = IAPU.RAM + cpu.pc;
    // The halted processor goes on idling and reading the byte after the
    // opcode.
    while (KelApuBusHalted && cpu.k < cycles && cpu.k < KEL_BUS_MAX_EVENTS) {
        cpu.wait();
        // Idle and read cycles alternate, so the limit is tested between them too. With cycles = 5
        // the opcode takes 0 and 1, then follow an idle 2, a read 3 and an idle 4.
        if (cpu.k < cycles)
            RecordingBus::fetch(cpu.pc, cpu.k++);
    }
    return cpu.k;
}

void kel_bus_regions(KelStateRegions &r)
{
    // KelApuWaitLoop and rec_events are not in this list: they hold addresses in the running
    // program, not machine state.
    r.of(KelApuBusHalted);
    r.of(KelApuTraceNow);
    r.of(KelApuTraceEchoLo);
    r.of(KelApuTraceEchoSize);
    r.of(KelApuBranchesTaken);
    r.of(KelApuWrote);
    r.of(KelApuLogAddress);
    r.of(KelApuLogOld);
    r.of(KelApuLogCount);
    r.of(KelApuReadCounter);
}

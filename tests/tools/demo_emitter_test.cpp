// The demo's SPC700 emitter: encodings, label fix-ups and their errors, and
// a small program run on the emulator.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "apu/apu.h"
#include "marks_fixture.h"
#include "spc/spc.h"
#include "tools/demo/spc700_emitter.h"
#include "tools/demo/spc_file.h"

namespace {

// Checks the emitter from single instructions up to a running program. Each case takes a fresh
// Emitter, sets an origin, emits code or data and calls finish(), whose result says whether the
// program is valid; bytes, addresses and messages are compared after that call. The last test
// wraps the emitter's RAM in an SPC file held in memory and runs it on the emulator. emitted()
// copies a half-open range, so both bounds must lie inside the RAM, with from not above to.
std::vector<uint8_t> emitted(const Emitter &e, uint32_t from, uint32_t to)
{
    return std::vector<uint8_t>(e.ram.begin() + from, e.ram.begin() + to);
}

TEST(DemoEmitter, EncodesOperandsInMachineOrder)
{
    struct Case {
        const char *text;
        std::function<void(Emitter &)> emit;
        // The bit instructions carry the bit number in the top three bits of the opcode: set1 of
        // bit 5 is 5 << 5 | $02 = $A2, and clr1 of bit 7 is 7 << 5 | $12 = $F2.
        std::vector<uint8_t> bytes;
    };
    // The two-operand forms store their operands source (or immediate)
    // first, destination second: the reverse of how they are written.
    const std::vector<Case> cases = {
        {"mov $f2,#$5c", [](Emitter &e) { e.mov_dp_imm(0xF2, 0x5C); }, {0x8F, 0x5C, 0xF2}},
        {"mov $f3,$0c", [](Emitter &e) { e.mov_dp_dp(0xF3, 0x0C); }, {0xFA, 0x0C, 0xF3}},
        {"or $04,$07", [](Emitter &e) { e.or_dp_dp(0x04, 0x07); }, {0x09, 0x07, 0x04}},
        {"or $04,#$40", [](Emitter &e) { e.or_dp_imm(0x04, 0x40); }, {0x18, 0x40, 0x04}},
        {"mov a,[$10]+y", [](Emitter &e) { e.mov_a_dpind_y(0x10); }, {0xF7, 0x10}},
        {"mov (x)+,a", [](Emitter &e) { e.mov_xinc_a(); }, {0xAF}},
        {"xcn a", [](Emitter &e) { e.xcn_a(); }, {0x9F}},
        {"set1 $06.5", [](Emitter &e) { e.set1(0x06, 5); }, {0xA2, 0x06}},
        {"clr1 $06.7", [](Emitter &e) { e.clr1(0x06, 7); }, {0xF2, 0x06}},
        {"adc a,$03", [](Emitter &e) { e.adc_a_dp(0x03); }, {0x84, 0x03}},
        {"cmp x,#$e0", [](Emitter &e) { e.cmp_x_imm(0xE0); }, {0xC8, 0xE0}},
        {"movw ya,$10", [](Emitter &e) { e.movw_ya_dp(0x10); }, {0xBA, 0x10}},
    };
    for (const Case &c : cases) {
        Emitter e;
        e.org(0x0400);
        c.emit(e);
        ASSERT_TRUE(e.finish()) << c.text;
        // Slicing up to e.pc checks the length too: one byte too many or too few makes the vectors
        // differ.
        EXPECT_EQ(emitted(e, 0x0400, e.pc), c.bytes) << c.text;
    }
}

TEST(DemoEmitter, BranchesAndAddressesResolveBothWays)
{
    Emitter e;
    e.org(0x0300);
    e.label("back");                 // $0300
    e.nop();                         // $0300
    e.bne("back");                   // $0301: D0 FD
    // Displacements count from the end of the instruction. This one ends at $0306, so reaching
    // $0312 takes $0C; the dbnz after it ends at $0309, so going back to $0300 takes -9, stored as
    // $F7.
    e.bbs(0x06, 3, "fwd");           // $0303: 63 06 rel
    e.dbnz_dp(0x09, "back");         // $0306: 6E 09 rel
    e.call("fwd");                   // $0309: 3F lo hi
    // The offset is added to the resolved address before it is split into bytes: $1234 + 2 =
    // $1236, stored as 36 12.
    e.mov_a_absx("table+2");         // $030C: F5 lo hi
    e.mov_dp_imm_hi(0x11, "table");  // $030F: 8F hi 11
    e.label("fwd");                  // $0312
    e.ret();
    e.org(0x1234);
    e.label("table");
    e.db({1, 2, 3});
    ASSERT_TRUE(e.finish());
    EXPECT_EQ(emitted(e, 0x0300, 0x0313),
              (std::vector<uint8_t>{0x00, 0xD0, 0xFD, 0x63, 0x06, 0x0C, 0x6E, 0x09, 0xF7, 0x3F,
                                    0x12, 0x03, 0xF5, 0x36, 0x12, 0x8F, 0x12, 0x11, 0x6F}));
    EXPECT_EQ(e.address_of("fwd"), 0x0312);
}

TEST(DemoEmitter, ReportsBadPrograms)
{
    struct Case {
        const char *what;
        std::function<void(Emitter &)> emit;
        const char *message;
    };
    const std::vector<Case> cases = {
        {"missing label", [](Emitter &e) { e.jmp("nowhere"); }, "undefined label 'nowhere'"},
        {"branch too far",
         [](Emitter &e) {
             e.label("top");
             // 127 one-byte nops put the bra at $027F and its end at $0281. Going back to $0200
             // needs -129, one more than a signed byte can hold.
             for (int i = 0; i < 127; i++)
                 e.nop();
             e.bra("top");
         },
         "cannot reach 'top'"},
        {"label twice",
         [](Emitter &e) {
             e.label("x");
             e.label("x");
         },
         "defined twice"},
        {"overlapping sections",
         [](Emitter &e) {
             e.db({1, 2, 3, 4});
             // The first section fills $0200 to $0203, so both bytes emitted from here land on
             // used addresses, yet they must give a single message.
             e.org(0x0202);
             e.db({5, 6});
         },
         "emitted twice"},
    };
    for (const Case &c : cases) {
        Emitter e;
        e.org(0x0200);
        c.emit(e);
        EXPECT_FALSE(e.finish()) << c.what;
        ASSERT_FALSE(e.errors.empty()) << c.what;
        EXPECT_NE(e.errors[0].find(c.message), std::string::npos) << c.what << ": " << e.errors[0];
        // One message per fault, not one per byte.
        EXPECT_EQ(e.errors.size(), 1u) << c.what;
    }
    // The farthest reachable backward branch is fine.
    Emitter ok;
    ok.org(0x0200);
    ok.label("top");
    // One nop fewer than in the failing case: the branch ends at $0280 and needs exactly -128.
    for (int i = 0; i < 126; i++)
        ok.nop();
    ok.bra("top");
    EXPECT_TRUE(ok.finish());
}

TEST(DemoEmitter, ProgramRunsOnTheEmulator)
{
    // Sums a table, calls a subroutine and reports through the output ports.
    Emitter e;
    e.org(0x0200);
    e.label("start");
    e.mov_x_imm(0);
    e.mov_a_imm(0);
    e.label("sum");
    // ADC adds the carry flag as well, so it is cleared on each pass to keep the sum at 1 + 2 + 3
    // + 40 = 46.
    e.clrc();
    e.adc_a_absx("table");
    e.inc_x();
    e.cmp_x_imm(4);
    e.bne("sum");
    e.mov_dp_a(0xF4);
    e.call("sub");
    // Runs only if the subroutine returns, so port 2 proves the ret as port 1 proves the call.
    e.mov_dp_imm(0xF6, 0x77);
    e.label("forever");
    // A branch to itself keeps the program counter at one address, however many instructions the
    // batch still has to run.
    e.bra("forever");
    e.label("sub");
    e.mov_dp_imm(0xF5, 0x5A);
    e.ret();
    e.org(0x0800);
    e.label("table");
    e.db({1, 2, 3, 40});
    ASSERT_TRUE(e.finish());

    SpcSnapshot s;
    s.ram = e.ram;
    s.pc = e.address_of("start");
    const std::vector<uint8_t> file = spc_file_bytes(s);
    FILE *fp = fmemopen(const_cast<uint8_t *>(file.data()), file.size(), "rb");
    ASSERT_NE(fp, nullptr);
    SpcConfig config;
    std::vector<uint8_t> buf(size_t(SPC_init(&config)));
    clear_marks();
    ASSERT_EQ(SPC_loadFP(fp), 1);
    fclose(fp);
    SPC_update(buf.data());
    EXPECT_EQ(APU.OutPorts[0], 46);
    EXPECT_EQ(APU.OutPorts[1], 0x5A);
    EXPECT_EQ(APU.OutPorts[2], 0x77);
    EXPECT_EQ(IAPU.PCPtr - IAPU.RAM, e.address_of("forever"));
}

} // namespace

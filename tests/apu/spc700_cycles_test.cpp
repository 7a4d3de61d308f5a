// The timing tables against the hardware reference and the vectors: base
// cycles and taken-branch extras from the cycle list, instruction lengths
// from where each vector's program counter ends up.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "apu/spc700_cycles.h"

namespace {

// Checks the opcode timing tables against reference data read from a shared directory. One test
// parses a text list and compares base cycles, taken-branch extras and the branch predicate for
// all 256 opcodes; the other infers instruction lengths from the start and end program counters in
// JSON vectors. If the list or the first vector file cannot be opened, the test concerned is
// skipped, not failed.
const std::string kShared = AURALENS_SHARED_DIR;

TEST(Spc700Cycles, TableMatchesTheHardwareList)
{
    std::ifstream in(kShared + "/hardware/spc700-cycles.txt");
    if (!in)
        GTEST_SKIP() << "no cycle list in " << kShared;
    std::string line;
    int opcodes = 0;
    std::set<int> taken;
    while (std::getline(in, line)) {
        // Must come before the comment check below, since this line also starts with '#' and would
        // be dropped.
        if (line.rfind("# TAKEN+2:", 0) == 0) {
            std::istringstream words(line.substr(10));
            std::string w;
            while (words >> w)
                taken.insert(std::stoi(w, nullptr, 16));
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        unsigned op, n;
        // Both checks are fatal because op indexes the table next. The opcode is hexadecimal, the
        // count decimal.
        ASSERT_EQ(std::sscanf(line.c_str(), "%x %u", &op, &n), 2) << line;
        ASSERT_LT(op, 256u);
        EXPECT_EQ(KelApuCycles[op], n) << "opcode " << std::hex << op;
        opcodes++;
    }
    EXPECT_EQ(opcodes, 256);
    // 28 is 8 flag branches, 16 bit branches, and two each of CBNE and DBNZ.
    ASSERT_EQ(taken.size(), 28u);
    for (int op = 0; op < 256; op++) {
        const bool listed = taken.count(op) != 0;
        EXPECT_EQ(KelApuIsConditionalBranch(uint8_t(op)), listed) << std::hex << op;
        EXPECT_EQ(KelApuTakenCycles[op], listed ? 2 : 0) << std::hex << op;
        EXPECT_EQ(KelApuCyclesOf(uint8_t(op), false), KelApuCycles[op]);
        EXPECT_EQ(KelApuCyclesOf(uint8_t(op), true), KelApuCycles[op] + (listed ? 2u : 0u));
    }
    // BRA is always taken and its 4 cycles are all base.
    EXPECT_EQ(KelApuCyclesOf(0x2F, true), 4u);
}

// Instructions that can leave the program counter anywhere.
bool transfers_control(int op)
{
    // The mask $1F picks the flag branches ($10, $30 up to $F0), and low nibble 3 the bit
    // branches.
    return (op & 0x0F) == 0x01 /* TCALL */ || (op & 0x1F) == 0x10 || (op & 0x0F) == 0x03 ||
           op == 0x2E || op == 0xDE || op == 0x6E || op == 0xFE || op == 0x2F || op == 0x5F ||
           op == 0x1F || op == 0x3F || op == 0x4F || op == 0x0F || op == 0x6F || op == 0x7F;
}

TEST(Spc700Cycles, LengthsMatchWhereTheVectorsEnd)
{
    const std::string dir = kShared + "/spc700-tests";
    std::ifstream probe(dir + "/00.json");
    // Only the first file decides on skipping; once it exists, any other missing file is a
    // failure.
    if (!probe)
        GTEST_SKIP() << "no vectors in " << dir;
    for (int op = 0; op < 256; op++) {
        EXPECT_GE(KelApuLength[op], 1);
        EXPECT_LE(KelApuLength[op], 3);
        char name[16];
        std::snprintf(name, sizeof name, "/%02x.json", op);
        std::ifstream f(dir + name);
        ASSERT_TRUE(f) << name;
        // With exceptions off, bad JSON yields a discarded value, which the array check then
        // rejects.
        nlohmann::json vectors = nlohmann::json::parse(f, nullptr, false);
        ASSERT_TRUE(vectors.is_array()) << name;
        // Counting moved vectors limits the report to one failure per opcode.
        int straight = 0, moved = 0;
        for (const auto &v : vectors) {
            unsigned from = v["initial"]["pc"].get<unsigned>();
            unsigned to = v["final"]["pc"].get<unsigned>();
            // The cast wraps the sum as the processor does: $FFFF + 2 gives $0001.
            if (uint16_t(from + KelApuLength[op]) == to)
                straight++;
            else if (moved++ == 0 && !transfers_control(op))
                ADD_FAILURE() << v["name"].get<std::string>() << " ends at " << to
                              << ", not past its " << int(KelApuLength[op]) << " bytes";
        }
        // Only calls, jumps and returns never end right after themselves.
        bool always_moves = op == 0x2F || op == 0x5F || op == 0x1F || op == 0x3F ||
                            op == 0x4F || op == 0x0F || op == 0x6F || op == 0x7F ||
                            (op & 0x0F) == 0x01;
        // A conditional branch needs at least one untaken vector here, as a taken one does not
        // reveal the length.
        if (!always_moves) {
            EXPECT_GT(straight, 0) << "opcode " << std::hex << op;
        }
    }
}

} // namespace

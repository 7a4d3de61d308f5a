// The conformance runner on a small fixture: skip rules, failure report,
// bus checks cycle by cycle, figures, summary line and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_dir_fixture.h"
#include "run_command.h"

namespace {

// Used to test whether the program exists; run_runner starts it by its short name.
const std::string kRunner = std::string(AURALENS_BUILD_DIR) + "/spc700-conformance";

// MOV A,#$4A at $3B40.
std::string mov_vector(const char *name, int initial_psw, int final_a, const char *extra_ram = "")
{
    // The numbers are decimal, as in JSON: 15168 is $3B40, 232 is $E8 and 74 is $4A. The final PSW
    // is fixed at 40, so a vector meant to pass starts with 40 too. extra_ram goes into both RAM
    // lists and must begin with a comma; snprintf would cut a text longer than the buffer.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "{\"name\": \"%s\", \"initial\": {\"pc\": 15168, \"a\": 133, \"x\": 20, \"y\": 170, "
                  "\"sp\": 99, \"psw\": %d, \"ram\": [[15168, 232], [15169, 74]%s]}, "
                  "\"final\": {\"a\": %d, \"x\": 20, \"y\": 170, \"sp\": 99, \"pc\": 15170, "
                  "\"psw\": 40, \"ram\": [[15168, 232], [15169, 74]%s]}, \"cycles\": []}",
                  name, initial_psw, extra_ram, final_a, extra_ram);
    return buf;
}

// BNE at $0200 with displacement +$10; zero_flag decides whether it is taken.
std::string bne_vector(const char *name, bool zero_flag, int cycles)
{
    char buf[512];
    // PSW bit 1 is Z, and BNE leaves the flags alone, so the same value is expected afterwards.
    // The final pc is 512 + 2 = 514 when not taken and 514 + 16 = 530 when taken.
    int psw = zero_flag ? 2 : 0;
    std::snprintf(buf, sizeof buf,
                  "{\"name\": \"%s\", \"initial\": {\"pc\": 512, \"a\": 0, \"x\": 0, \"y\": 0, "
                  "\"sp\": 239, \"psw\": %d, \"ram\": [[512, 208], [513, 16]]}, "
                  "\"final\": {\"a\": 0, \"x\": 0, \"y\": 0, \"sp\": 239, \"pc\": %d, "
                  "\"psw\": %d, \"ram\": [[512, 208], [513, 16]]}, \"cycles\": %d}",
                  name, psw, zero_flag ? 514 : 530, psw, cycles);
    return buf;
}

// Puts a count where mov_vector has an empty list, the form with no count to check. The vector
// must contain that exact text; otherwise find returns npos and replace throws.
std::string with_cycles(std::string vector, int cycles)
{
    const std::string none = "\"cycles\": []";
    vector.replace(vector.find(none), none.size(), "\"cycles\": " + std::to_string(cycles));
    return vector;
}

// SLEEP at $0200: the halted processor idles and reads $0201 in turn.
std::string sleep_vector()
{
    // 239 is $EF. Seven cycles are the opcode fetch and three pairs of read and wait. The value at
    // $0201 is null, as the vector's RAM does not define it.
    return "{\"name\": \"EF 0000\", \"initial\": {\"pc\": 512, \"a\": 0, \"x\": 0, \"y\": 0, "
           "\"sp\": 239, \"psw\": 0, \"ram\": [[512, 239]]}, \"final\": {\"a\": 0, \"x\": 0, "
           "\"y\": 0, \"sp\": 239, \"pc\": 513, \"psw\": 0, \"ram\": [[512, 239]]}, \"cycles\": 7, "
           "\"bus\": [[512, 239, \"read\"], [513, null, \"read\"], [null, null, \"wait\"], "
           "[513, null, \"read\"], [null, null, \"wait\"], [513, null, \"read\"], "
           "[null, null, \"wait\"]]}";
}

// MOV $10,A at $0200 with A = $55 over $07: the store reads its
// destination first. bus is the list's text.
const char *const kStoreBus =
    "[[512, 196, \"read\"], [513, 16, \"read\"], [16, 7, \"read\"], [16, 85, \"write\"]]";

std::string store_vector(const char *name, const std::string &bus, int psw = 0)
{
    // A store to memory changes no flags, so one psw serves as both start and end state. The bus
    // text is inserted as it is and must be a complete JSON list.
    const std::string p = std::to_string(psw);
    return std::string("{\"name\": \"") + name +
           "\", \"initial\": {\"pc\": 512, \"a\": 85, \"x\": 0, \"y\": 0, \"sp\": 239, "
           "\"psw\": " + p + ", \"ram\": [[16, 7], [512, 196], [513, 16]]}, \"final\": {\"a\": 85, "
           "\"x\": 0, \"y\": 0, \"sp\": 239, \"pc\": 514, \"psw\": " + p + ", \"ram\": [[16, 85], "
           "[512, 196], [513, 16]]}, \"cycles\": 4, \"bus\": " +
           bus + "}";
}

// The list with entry i (from 0) replaced by `entry`.
std::string with_entry(int i, const std::string &entry)
{
    std::string bus = kStoreBus;
    // Position 1 is the first entry's bracket, just inside the list's own. Each step finds "], ["
    // and moves 3 characters on, to the next entry's bracket. i must be 0 to 3, and the new entry
    // brings its own brackets.
    size_t start = 1;
    for (int k = 0; k < i; k++)
        start = bus.find("], [", start) + 3;
    size_t end = bus.find(']', start) + 1;
    return bus.replace(start, end - start, entry);
}

struct Result {
    int status;
    std::string out;
};

Result run_runner(const std::string &dir)
{
    const command_result r = run_program("spc700-conformance", dir);
    return {r.status, r.out};
}

std::string last_line(const std::string &s)
{
    // Trailing newlines are ignored: for "a\nb\n", end is 2 and the newline before it is at 1,
    // which gives "b". Text that is empty or all newlines gives "".
    size_t end = s.find_last_not_of('\n');
    if (end == std::string::npos)
        return "";
    size_t start = s.rfind('\n', end);
    return s.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

class Runner : public TempDirTest {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so neither the base set-up nor the test body runs without
        // the program.
        if (access(kRunner.c_str(), X_OK) != 0)
            GTEST_SKIP() << "runner not built";
        // This override replaces the base version, so it has to be called by hand for the test
        // folder to be ready.
        TempDirTest::SetUp();
    }
    void write(const char *file, const std::string &body)
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the runner starts.
        std::ofstream(dir + "/" + file) << body;
    }
};

TEST_F(Runner, SkipsCountsAndReportsFailures)
{
    // In order: a vector that passes, one expecting the wrong A ($4B), one whose RAM list contains
    // $F4, and one that starts with PSW $82.
    write("e8.json", "[" + mov_vector("E8 0000", 40, 74) + ", " +
                         mov_vector("E8 0001", 40, 75) + ", " +
                         mov_vector("E8 0002", 40, 74, ", [244, 0]") + ", " + // port cell
                         mov_vector("E8 0003", 0x82, 74) + "]");               // Z with N
    write("ef.json", "[" + sleep_vector() + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    // The port cell and SLEEP run on the cycle-by-cycle processor alone; Z
    // with N on neither.
    EXPECT_EQ(last_line(r.out), "3 passed, 1 failed, 1 skipped") << r.out;
    // The difference appears twice, once from the opcode table and once from the cycle-by-cycle
    // processor.
    EXPECT_NE(r.out.find("E8 0001: table: A = $4A, expected $4B; A = $4A, expected $4B;"),
              std::string::npos)
        << r.out;
    // Vectors that pass are not named in the report.
    EXPECT_EQ(r.out.find("E8 0000"), std::string::npos) << r.out;
    // SLEEP alone has a bus list, hence 1/1. Registers are compared for SLEEP and the first three
    // E8 vectors, with E8 0001 wrong: 3/4. The table runs E8 0000 and 0001: 1/2. E8 0003 has no
    // bus list or count, so the last pair stays 0/0.
    EXPECT_NE(r.out.find("cycle by cycle: bus 1/1, cycles 4/4, registers and RAM 3/4; "
                         "opcode table: 1/2; Z with N, bus and cycles only: 0/0\n"),
              std::string::npos)
        << r.out;
}

TEST_F(Runner, ExitsZeroWhenEverythingPasses)
{
    write("e8.json", "[" + mov_vector("E8 0000", 40, 74) + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 0);
    // The complete output, so any extra line on a clean pass fails the test.
    EXPECT_EQ(r.out, "cycle by cycle: bus 0/0, cycles 1/1, registers and RAM 1/1; opcode table: 1/1; "
                     "Z with N, bus and cycles only: 0/0\n"
                     "1 passed, 0 failed, 0 skipped\n");
}

TEST_F(Runner, NothingCheckedIsNoPass)
{
    // An empty folder, and one with other files only.
    Result r = run_runner(dir);
    // Status 2 differs from both success and a failed vector, so a wrong folder cannot look like a
    // pass.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(last_line(r.out), "0 passed, 0 failed, 0 skipped");
    write("notes.txt", "not vectors");
    r = run_runner(dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(last_line(r.out), "0 passed, 0 failed, 0 skipped");
    // One vector checked is a pass.
    write("e8.json", "[" + mov_vector("E8 0000", 40, 74) + "]");
    EXPECT_EQ(run_runner(dir).status, 0);
}

TEST_F(Runner, ChecksCycleCountsWhereTheVectorHasThem)
{
    // MOV A,#imm takes 2 cycles; BNE 2 when not taken, 4 when taken.
    write("e8.json", "[" + with_cycles(mov_vector("E8 0000", 40, 74), 2) + ", " +
                         with_cycles(mov_vector("E8 0001", 40, 74), 3) + "]");
    // The flag argument is Z, so false means taken. The first two rows have the right counts, 4
    // and 2; the last two have them exchanged and must fail.
    write("d0.json", "[" + bne_vector("D0 0000", false, 4) + ", " + bne_vector("D0 0001", true, 2) +
                         ", " + bne_vector("D0 0002", false, 2) + ", " +
                         bne_vector("D0 0003", true, 4) + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    // Passing are E8 0000, D0 0000 and D0 0001; the other three each have a wrong count.
    EXPECT_EQ(last_line(r.out), "3 passed, 3 failed, 0 skipped") << r.out;
    // The count is wrong in both processors, so it too is reported twice.
    EXPECT_NE(r.out.find("E8 0001: table: cycles = 2, expected 3; cycles = 2, expected 3;"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("D0 0002: table: cycles = 4, expected 2; cycles = 4, expected 2;"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("D0 0003: table: cycles = 2, expected 4; cycles = 2, expected 4;"),
              std::string::npos)
        << r.out;
}

// Every cycle's kind, address and value, in order; a null value is not
// compared; the report names the first cycle that differs.
TEST_F(Runner, ChecksTheBusCycleByCycle)
{
    // All rows run the same store and differ in the bus list alone. Entries count from 0 in
    // with_entry but cycles from 1 in the report, so entry 2 is bus cycle 3.
    struct Case {
        const char *name;
        std::string bus;
        const char *report; // null: passes
    } cases[] = {
        {"C4 0000", kStoreBus, nullptr},
        {"C4 0001", with_entry(2, "[16, null, \"read\"]"), nullptr},
        {"C4 0002", with_entry(2, "[17, 7, \"read\"]"),
         "bus cycle 3: read $0010 = $07, expected read $0011 = $07;"},
        {"C4 0003", with_entry(3, "[16, 86, \"write\"]"),
         "bus cycle 4: write $0010 = $55, expected write $0010 = $56;"},
        {"C4 0004", with_entry(2, "[null, null, \"wait\"]"),
         "bus cycle 3: read $0010 = $07, expected wait;"},
        {"C4 0005", with_entry(2, "[16, 85, \"write\"]"),
         "bus cycle 3: read $0010 = $07, expected write $0010 = $55;"},
        {"C4 0006", "[[512, 196, \"read\"], [513, 16, \"read\"], [16, 7, \"read\"]]",
         "bus cycle 4: write $0010 = $55, expected nothing;"},
        {"C4 0007", with_entry(0, "[512, 196, \"write\"]"),
         "bus cycle 1: read $0200 = $C4, expected write $0200 = $C4;"},
    };
    // Collects all rows in one file; a size above 1 means that a vector is already there and a
    // comma is needed.
    std::string file = "[";
    for (const Case &c : cases)
        file += std::string(file.size() > 1 ? ", " : "") + store_vector(c.name, c.bus);
    write("c4.json", file + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.out), "2 passed, 6 failed, 0 skipped") << r.out;
    // Registers and cycle counts are right in all eight, so a bus mismatch must not spoil the
    // other two figures.
    EXPECT_NE(r.out.find("cycle by cycle: bus 2/8, cycles 8/8, registers and RAM 8/8;"),
              std::string::npos)
        << r.out;
    for (const Case &c : cases) {
        // Three reports per file, then a count.
        const size_t at = r.out.find(std::string(c.name) + ":");
        if (!c.report) {
            EXPECT_EQ(at, std::string::npos) << c.name << "\n" << r.out;
        } else if (&c - cases < 5) {
            EXPECT_NE(r.out.find(std::string(c.name) + ": " + c.report), std::string::npos)
                << c.name << "\n" << r.out;
        }
    }
    EXPECT_NE(r.out.find("c4.json: 6 failing vectors in all"), std::string::npos) << r.out;
}

// With Z and N both set the registers cannot be compared, but the bus and
// the cycle count are: a wrong entry still fails.
TEST_F(Runner, ZeroWithNegativeStillChecksTheBus)
{
    // 0x82 is N (0x80) with Z (0x02). The first vector has a correct bus and ends as skipped, not
    // passed; the second expects the write at $0011.
    write("c4.json", "[" + store_vector("C4 0000", kStoreBus, 0x82) + ", " +
                         store_vector("C4 0001", with_entry(3, "[17, 85, \"write\"]"), 0x82) + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.out), "0 passed, 1 failed, 1 skipped") << r.out;
    EXPECT_NE(r.out.find("C4 0001: bus cycle 4: write $0010 = $55, expected write $0011 = $55;"),
              std::string::npos)
        << r.out;
    // Both vectors had their bus checked and one matched.
    EXPECT_NE(r.out.find("Z with N, bus and cycles only: 1/2\n"), std::string::npos) << r.out;
}

// One real vector from the shared set, as it is and with one bus entry
// changed: the changed one fails at that cycle.
TEST_F(Runner, ARealVectorWithOneWrongBusEntryFails)
{
    const std::string shared = std::string(AURALENS_SHARED_DIR) + "/spc700-tests/13.json";
    std::ifstream in(shared);
    if (!in)
        GTEST_SKIP() << "no vectors at " << shared;
    // The extra brackets around the first argument keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first vector: BBC dp.0,rel, whose third cycle reads the operand.
    const size_t start = text.find('{');
    // Scans from the first brace and counts the nesting; depth returns to 0 at the brace that
    // closes the vector, where end stops. Starting on an opening brace keeps the unsigned depth
    // from going below zero.
    size_t depth = 0, end = start;
    for (; end < text.size(); end++) {
        depth += text[end] == '{';
        depth -= text[end] == '}';
        if (depth == 0)
            break;
    }
    // Fails if the braces do not balance, and also if the file has no brace at all.
    ASSERT_LT(end, text.size());
    const std::string vector = text.substr(start, end - start + 1);
    const size_t bus = vector.find("\"bus\"");
    ASSERT_NE(bus, std::string::npos);
    // The third entry's address, one higher (past the list's own bracket).
    size_t entry = bus;
    // Four brackets are passed: the list's own, then those of entries one, two and three.
    for (int k = 0; k < 4; k++)
        entry = vector.find('[', entry + 1);
    size_t digits = entry + 1;
    // stoul stops at the comma after the digits. It would throw on a null address, so the entry
    // must have a number here.
    const unsigned address = unsigned(std::stoul(vector.substr(digits)));
    const size_t comma = vector.find(',', digits);
    std::string doctored = vector;
    // The replaced length is measured up to the comma, so an address that gains a digit, such as
    // 99 to 100, still fits.
    doctored.replace(digits, comma - digits, std::to_string(address + 1));
    write("13.json", "[" + vector + ", " + doctored + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    // The untouched copy must pass beside the changed one, which ties the failure to the single
    // altered address.
    EXPECT_EQ(last_line(r.out), "1 passed, 1 failed, 0 skipped") << r.out;
    char expected[64];
    // The processor still reads the true address; the one raised by 1 must appear as the expected
    // value.
    std::snprintf(expected, sizeof expected, "bus cycle 3: read $%04X", address);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    std::snprintf(expected, sizeof expected, "expected read $%04X", address + 1);
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

} // namespace

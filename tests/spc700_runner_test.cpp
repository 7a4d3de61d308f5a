// The conformance runner on a small fixture: skip rules, failure report,
// summary line and exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "temp_dir_fixture.h"

namespace {

const std::string kRunner = std::string(AURALENS_BUILD_DIR) + "/spc700-conformance";

// MOV A,#$4A at $3B40.
std::string mov_vector(const char *name, int initial_psw, int final_a, const char *extra_ram = "")
{
    // 232 is opcode $E8 and 74 the operand $4A, which sets neither N nor Z, so an initial PSW of
    // 40 stays 40 as the final state demands. extra_ram enters both RAM lists and must bring its
    // own leading comma.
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
    // PSW bit 1 is Z. With Z clear the branch goes from 514, the address after the two-byte
    // instruction, to 514 + 16 = 530; with Z set it ends at 514.
    int psw = zero_flag ? 2 : 0;
    std::snprintf(buf, sizeof buf,
                  "{\"name\": \"%s\", \"initial\": {\"pc\": 512, \"a\": 0, \"x\": 0, \"y\": 0, "
                  "\"sp\": 239, \"psw\": %d, \"ram\": [[512, 208], [513, 16]]}, "
                  "\"final\": {\"a\": 0, \"x\": 0, \"y\": 0, \"sp\": 239, \"pc\": %d, "
                  "\"psw\": %d, \"ram\": [[512, 208], [513, 16]]}, \"cycles\": %d}",
                  name, psw, zero_flag ? 514 : 530, psw, cycles);
    return buf;
}

// The vector must still hold mov_vector's empty cycle list; otherwise find gives npos and replace
// throws std::out_of_range.
std::string with_cycles(std::string vector, int cycles)
{
    const std::string none = "\"cycles\": []";
    vector.replace(vector.find(none), none.size(), "\"cycles\": " + std::to_string(cycles));
    return vector;
}

// Opcode 239 ($EF) is SLEEP, which the tests below expect the runner to skip.
std::string sleep_vector()
{
    return "{\"name\": \"EF 0000\", \"initial\": {\"pc\": 512, \"a\": 0, \"x\": 0, \"y\": 0, "
           "\"sp\": 239, \"psw\": 0, \"ram\": [[512, 239]]}, \"final\": {\"a\": 0, \"x\": 0, "
           "\"y\": 0, \"sp\": 239, \"pc\": 512, \"psw\": 0, \"ram\": [[512, 239]]}}";
}

// status is -1 when popen fails or the process does not exit normally; out holds standard output
// only.
struct Result {
    int status;
    std::string out;
};

Result run_runner(const std::string &dir)
{
    Result r{-1, ""};
    FILE *p = popen((kRunner + " " + dir).c_str(), "r");
    if (!p)
        return r;
    char line[512];
    // Lines over 511 characters arrive in pieces and are joined by appending.
    while (std::fgets(line, sizeof line, p))
        r.out += line;
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// For "a\nbc\n", end is 3 and start 1, so two characters from index 2 are returned. Empty or
// newline-only text gives "".
std::string last_line(const std::string &s)
{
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
        // Skipping returns before the base SetUp, so no folder is made; TearDown then passes an
        // empty dir, which remove_temp_dir ignores.
        if (access(kRunner.c_str(), X_OK) != 0)
            GTEST_SKIP() << "runner not built";
        TempDirTest::SetUp();
    }
    void write(const char *file, const std::string &body)
    {
        // The temporary stream closes at the end of the statement, so the runner finds a complete
        // file.
        std::ofstream(dir + "/" + file) << body;
    }
};

TEST_F(Runner, SkipsCountsAndReportsFailures)
{
    // The second vector fails, expecting 75 where the load gives 74. The last two are skipped, one
    // for RAM cell 244 ($F4), one for PSW $82 with N and Z both set; the sleep vector makes it 3.
    write("e8.json", "[" + mov_vector("E8 0000", 40, 74) + ", " +
                         mov_vector("E8 0001", 40, 75) + ", " +
                         mov_vector("E8 0002", 40, 74, ", [244, 0]") + ", " + // port cell
                         mov_vector("E8 0003", 0x82, 74) + "]");               // Z with N
    write("ef.json", "[" + sleep_vector() + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.out), "1 passed, 1 failed, 3 skipped");
    EXPECT_NE(r.out.find("E8 0001"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("A = $4A, expected $4B"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("E8 0000"), std::string::npos) << r.out;
}

TEST_F(Runner, ExitsZeroWhenEverythingPasses)
{
    write("e8.json", "[" + mov_vector("E8 0000", 40, 74) + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "1 passed, 0 failed, 0 skipped\n");
}

TEST_F(Runner, NothingCheckedIsNoPass)
{
    // An empty folder, other files only, and vectors that are all skipped.
    Result r = run_runner(dir);
    // Status 2 keeps a run with nothing checked apart from 0 for success and 1 for failures.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "0 passed, 0 failed, 0 skipped\n");
    write("notes.txt", "not vectors");
    EXPECT_EQ(run_runner(dir).status, 2);
    write("ef.json", "[" + sleep_vector() + "]");
    r = run_runner(dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "0 passed, 0 failed, 1 skipped\n");
}

TEST_F(Runner, ChecksCycleCountsWhereTheVectorHasThem)
{
    // MOV A,#imm takes 2 cycles; BNE 2 when not taken, 4 when taken.
    write("e8.json", "[" + with_cycles(mov_vector("E8 0000", 40, 74), 2) + ", " +
                         with_cycles(mov_vector("E8 0001", 40, 74), 3) + "]");
    // Registers, PC and flags are right in all four, so the cycle count alone decides: two pass,
    // two fail. e8.json adds one of each.
    write("d0.json", "[" + bne_vector("D0 0000", false, 4) + ", " + bne_vector("D0 0001", true, 2) +
                         ", " + bne_vector("D0 0002", false, 2) + ", " +
                         bne_vector("D0 0003", true, 4) + "]");
    Result r = run_runner(dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.out), "3 passed, 3 failed, 0 skipped") << r.out;
    EXPECT_NE(r.out.find("E8 0001: cycles = 2, expected 3;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("D0 0002: cycles = 4, expected 2;"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("D0 0003: cycles = 2, expected 4;"), std::string::npos) << r.out;
}

} // namespace

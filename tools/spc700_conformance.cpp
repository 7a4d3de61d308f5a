// spc700-conformance DIR: runs every JSON file of single-instruction
// vectors in DIR through the opcode table and compares registers, RAM and,
// where a vector records it as a number, the cycle count.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apu/apu.h"
#include "apu/spc700.h"
#include "apu/spc700_cycles.h"

using nlohmann::json;

namespace {

const int kMaxReportsPerOpcode = 3;

// Vectors the core cannot reproduce by design: I/O cells (the vectors see
// plain RAM there), SLEEP/STOP (they halt on hardware), and Z together with
// N (one byte holds both here).
bool skipped(const json &v)
{
    for (const char *side : {"initial", "final"}) {
        for (const auto &cell : v[side]["ram"]) {
            unsigned a = cell[0].get<unsigned>();
            if (a >= 0x00F0 && a <= 0x00FF)
                return true;
        }
        unsigned psw = v[side]["psw"].get<unsigned>();
        if ((psw & 0x82) == 0x82)
            return true;
    }
    const auto &ram = v["initial"]["ram"];
    unsigned pc = v["initial"]["pc"].get<unsigned>();
    for (const auto &cell : ram) {
        if (cell[0].get<unsigned>() == pc) {
            unsigned op = cell[1].get<unsigned>();
            return op == 0xEF || op == 0xFF;
        }
    }
    return false;
}

// A RAM address of a vector; one past $FFFF makes the file unusable.
unsigned ram_address(const json &cell)
{
    unsigned a = cell[0].get<unsigned>();
    if (a > 0xFFFF)
        throw std::out_of_range("address " + std::to_string(a) + " is past $FFFF");
    return a;
}

void load(const json &in)
{
    APU.RomShown = 0;
    for (const auto &cell : in["ram"]) {
        unsigned a = ram_address(cell);
        uint8_t b = uint8_t(cell[1].get<unsigned>());
        IAPU.RAM[a] = b;
        if (a >= 0xFFC0)
            APU.ExtraRAM[a - 0xFFC0] = b;
    }
    APURegisters.YA.B.A = uint8_t(in["a"].get<unsigned>());
    APURegisters.YA.B.Y = uint8_t(in["y"].get<unsigned>());
    APURegisters.X = uint8_t(in["x"].get<unsigned>());
    APURegisters.SP = uint8_t(in["sp"].get<unsigned>());
    APURegisters.PSW = uint8_t(in["psw"].get<unsigned>());
    APURegisters.PC = uint16_t(in["pc"].get<unsigned>());
    IAPU.PCPtr = IAPU.RAM + APURegisters.PC;
    KelAPUUnpackStatus();
    KelAPUSelectDirectPage();
}

// Appends one line per difference to out; returns the number found.
// cycles is what the instruction took by the table.
int compare(const json &v, unsigned cycles, std::vector<std::string> &out)
{
    const json &fin = v["final"];
    int n = 0;
    char line[160];
    const auto want_cycles = v.find("cycles");
    if (want_cycles != v.end() && want_cycles->is_number_unsigned() &&
        cycles != want_cycles->get<unsigned>()) {
        std::snprintf(line, sizeof line, "cycles = %u, expected %u", cycles,
                      want_cycles->get<unsigned>());
        out.push_back(line);
        n++;
    }
    auto reg = [&](const char *name, unsigned got, unsigned want) {
        if (got != want) {
            std::snprintf(line, sizeof line, "%s = $%02X, expected $%02X", name, got, want);
            out.push_back(line);
            n++;
        }
    };
    reg("A", APURegisters.YA.B.A, fin["a"].get<unsigned>());
    reg("X", APURegisters.X, fin["x"].get<unsigned>());
    reg("Y", APURegisters.YA.B.Y, fin["y"].get<unsigned>());
    reg("SP", APURegisters.SP, fin["sp"].get<unsigned>());
    reg("PC", unsigned(IAPU.PCPtr - IAPU.RAM), fin["pc"].get<unsigned>());
    reg("PSW", APURegisters.PSW, fin["psw"].get<unsigned>());
    for (const auto &cell : fin["ram"]) {
        unsigned a = ram_address(cell);
        unsigned want = cell[1].get<unsigned>();
        if (IAPU.RAM[a] != want) {
            std::snprintf(line, sizeof line, "RAM[$%04X] = $%02X, expected $%02X", a,
                          IAPU.RAM[a], want);
            out.push_back(line);
            n++;
        }
    }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    DIR *d = opendir(dir.c_str());
    if (!d) {
        std::perror(dir.c_str());
        return 2;
    }
    std::vector<std::string> files;
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
            files.push_back(name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());

    if (!KelInitAPU()) {
        std::fprintf(stderr, "out of memory\n");
        return 2;
    }

    long passed = 0, failed = 0, skip = 0;
    for (const auto &name : files) {
        // A FIFO would hold the open until something writes to it.
        struct stat st;
        const std::string path = dir + "/" + name;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            std::printf("%s: %s\n", name.c_str(),
                        S_ISFIFO(st.st_mode) ? "it is a FIFO, not a regular file"
                                             : "not a regular file");
            failed++;
            continue;
        }
        std::ifstream f(path);
        json vectors = json::parse(f, nullptr, false);
        if (vectors.is_discarded() || !vectors.is_array()) {
            std::printf("%s: not a vector file\n", name.c_str());
            failed++;
            continue;
        }
        try {
            int reports = 0;
            long file_failed = 0;
            for (const auto &v : vectors) {
                if (skipped(v)) {
                    skip++;
                    continue;
                }
                load(v["initial"]);
                const uint8_t op = *IAPU.PCPtr;
                const uint32_t taken = KelApuBranchesTaken;
                KelApuOpcodes[op]();
                const unsigned cycles = KelApuCyclesOf(op, KelApuBranchesTaken != taken);
                KelAPUPackStatus();
                std::vector<std::string> diffs;
                if (compare(v, cycles, diffs) == 0) {
                    passed++;
                    continue;
                }
                failed++;
                file_failed++;
                if (reports++ < kMaxReportsPerOpcode) {
                    std::printf("%s %s:", name.c_str(), v["name"].get<std::string>().c_str());
                    for (const auto &s : diffs)
                        std::printf(" %s;", s.c_str());
                    std::printf("\n");
                }
            }
            if (file_failed > kMaxReportsPerOpcode)
                std::printf("%s: %ld failing vectors in all\n", name.c_str(), file_failed);
        } catch (const std::exception &e) {
            // Well-formed JSON of another shape, or addresses past $FFFF.
            std::printf("%s: not a vector file (%s)\n", name.c_str(), e.what());
            failed++;
        }
    }
    std::printf("%ld passed, %ld failed, %ld skipped\n", passed, failed, skip);
    if (passed == 0 && failed == 0) {
        // A folder without vectors proves nothing.
        std::fprintf(stderr, "%s: no vector was checked\n", dir.c_str());
        return 2;
    }
    return failed ? 1 : 0;
}

// spc700-conformance DIR: runs every JSON file of single-instruction
// vectors in DIR through both processors: the opcode table (registers, RAM
// and, where a vector records it as a number, the cycle count by the cycle
// table) and the cycle-by-cycle one of the hardware-timed mode (the same,
// and where the vector has a `bus` list, every cycle's access: kind,
// address and value, in order). A vector passes when both reproduce it.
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
#include "apu/spc700_bus.h"
#include "apu/spc700_cycles.h"

using nlohmann::json;

namespace {

const int kMaxReportsPerOpcode = 3;

// Z together with N: one byte holds both here, in both processors.
bool zero_and_negative(const json &v)
{
    for (const char *side : {"initial", "final"}) {
        unsigned psw = v[side]["psw"].get<unsigned>();
        if ((psw & 0x82) == 0x82)
            return true;
    }
    return false;
}

// Vectors the opcode table cannot reproduce by design: I/O cells (the
// vectors see plain RAM there, the table's accessors the registers) and
// SLEEP/STOP (they halt on hardware). The cycle-by-cycle processor runs on
// a plain-RAM bus and halts, so it takes these.
bool skipped_by_table(const json &v)
{
    for (const char *side : {"initial", "final"}) {
        for (const auto &cell : v[side]["ram"]) {
            unsigned a = cell[0].get<unsigned>();
            if (a >= 0x00F0 && a <= 0x00FF)
                return true;
        }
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

// The vector's cycle count, or -1 when it records none as a number.
long wanted_cycles(const json &v)
{
    const auto c = v.find("cycles");
    return c != v.end() && c->is_number_unsigned() ? long(c->get<unsigned>()) : -1;
}

// Appends the difference in cycle count to out; 1 when there is one.
int compare_cycles(const json &v, unsigned cycles, const char *who, std::vector<std::string> &out)
{
    const long want = wanted_cycles(v);
    if (want < 0 || cycles == unsigned(want))
        return 0;
    char line[160];
    std::snprintf(line, sizeof line, "%scycles = %u, expected %ld", who, cycles, want);
    out.push_back(line);
    return 1;
}

std::string describe(bool have, unsigned kind, unsigned address, int value)
{
    if (!have)
        return "nothing";
    if (kind == KEL_BUS_WAIT)
        return "wait";
    char buf[48];
    const char *k = kind == KEL_BUS_READ ? "read" : "write";
    if (value < 0)
        std::snprintf(buf, sizeof buf, "%s $%04X", k, address);
    else
        std::snprintf(buf, sizeof buf, "%s $%04X = $%02X", k, address, unsigned(value));
    return buf;
}

// The vector's bus list against the recorded events: kind, address and
// value of every cycle, in order; a null value is not compared. Appends
// the first differing cycle (from 1) to out; 1 when there is one, -1 when
// the vector has no bus list.
int compare_bus(const json &v, const KelBusEvent *events, unsigned n, std::vector<std::string> &out)
{
    const auto bus = v.find("bus");
    if (bus == v.end() || !bus->is_array())
        return -1;
    const unsigned want_n = unsigned(bus->size());
    for (unsigned c = 0; c < want_n || c < n; c++) {
        const bool have_got = c < n, have_want = c < want_n;
        unsigned wk = 0, wa = 0;
        int wv = -1;
        if (have_want) {
            const json &e = (*bus)[c];
            const std::string kind = e.at(2).get<std::string>();
            if (kind == "read")
                wk = KEL_BUS_READ;
            else if (kind == "write")
                wk = KEL_BUS_WRITE;
            else if (kind == "wait")
                wk = KEL_BUS_WAIT;
            else
                throw std::invalid_argument("bus kind \"" + kind + "\"");
            if (wk != KEL_BUS_WAIT) {
                wa = e.at(0).get<unsigned>();
                if (!e.at(1).is_null())
                    wv = int(e.at(1).get<unsigned>());
            }
        }
        bool same = have_got && have_want && events[c].kind == wk;
        if (same && wk != KEL_BUS_WAIT)
            same = events[c].address == wa && (wv < 0 || events[c].value == wv);
        if (!same) {
            const std::string got =
                describe(have_got, have_got ? events[c].kind : 0, have_got ? events[c].address : 0,
                         have_got ? events[c].value : -1);
            out.push_back("bus cycle " + std::to_string(c + 1) + ": " + got + ", expected " +
                          describe(have_want, wk, wa, wv));
            return 1;
        }
    }
    return 0;
}

// Appends one line per difference in registers and RAM to out, each
// starting with who; returns the number found.
int compare_state(const json &v, const char *who, std::vector<std::string> &out)
{
    const json &fin = v["final"];
    int n = 0;
    char line[160];
    auto reg = [&](const char *name, unsigned got, unsigned want) {
        if (got != want) {
            std::snprintf(line, sizeof line, "%s%s = $%02X, expected $%02X", who, name, got, want);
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
            std::snprintf(line, sizeof line, "%sRAM[$%04X] = $%02X, expected $%02X", who, a,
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
    // The cycle-by-cycle processor's figures: vectors run, and how many of
    // them match in their bus list (of those that have one), cycle count
    // and registers with RAM; the opcode table's vectors run and matched.
    long bus_run = 0, bus_lists = 0, bus_ok = 0, cycles_ok = 0, state_ok = 0;
    long table_run = 0, table_ok = 0;
    // Vectors with Z and N both set whose bus and cycle count were checked.
    long zn_run = 0, zn_ok = 0;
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
                std::vector<std::string> diffs;
                if (zero_and_negative(v)) {
                    // Registers cannot be compared, but where neither the
                    // path nor a value on the bus turns on Z (all but BEQ,
                    // BNE, and PUSH PSW and BRK, which store it) the bus and
                    // the cycle count can.
                    load(v["initial"]);
                    const uint8_t op = *IAPU.PCPtr;
                    const bool uses_z = op == 0xF0 || op == 0xD0 || op == 0x0D || op == 0x0F;
                    if (!uses_z && v.contains("bus")) {
                        KelBusEvent events[KEL_BUS_MAX_EVENTS];
                        const long want = wanted_cycles(v);
                        const unsigned n =
                            KelApuStepRecorded(events, want > 0 ? uint32_t(want) : 0);
                        zn_run++;
                        if (compare_bus(v, events, n, diffs) + compare_cycles(v, n, "", diffs) == 0)
                            zn_ok++;
                    }
                    if (diffs.empty()) {
                        skip++;
                        continue;
                    }
                } else {
                    if (!skipped_by_table(v)) {
                        load(v["initial"]);
                        const uint8_t op = *IAPU.PCPtr;
                        const uint32_t taken = KelApuBranchesTaken;
                        KelApuOpcodes[op]();
                        const unsigned cycles = KelApuCyclesOf(op, KelApuBranchesTaken != taken);
                        KelAPUPackStatus();
                        table_run++;
                        const int d = compare_cycles(v, cycles, "table: ", diffs) +
                                      compare_state(v, "table: ", diffs);
                        table_ok += d == 0;
                    }
                    load(v["initial"]);
                    KelBusEvent events[KEL_BUS_MAX_EVENTS];
                    const long want = wanted_cycles(v);
                    const unsigned n = KelApuStepRecorded(events, want > 0 ? uint32_t(want) : 0);
                    KelAPUPackStatus();
                    bus_run++;
                    const int bus_diff = compare_bus(v, events, n, diffs);
                    bus_lists += bus_diff >= 0;
                    bus_ok += bus_diff == 0;
                    const int cycle_diff = compare_cycles(v, n, "", diffs);
                    cycles_ok += cycle_diff == 0;
                    const int state_diff = compare_state(v, "", diffs);
                    state_ok += state_diff == 0;
                }
                if (diffs.empty()) {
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
    std::printf("cycle by cycle: bus %ld/%ld, cycles %ld/%ld, registers and RAM %ld/%ld; "
                "opcode table: %ld/%ld; Z with N, bus and cycles only: %ld/%ld\n",
                bus_ok, bus_lists, cycles_ok, bus_run, state_ok, bus_run, table_ok, table_run,
                zn_ok, zn_run);
    std::printf("%ld passed, %ld failed, %ld skipped\n", passed, failed, skip);
    if (passed == 0 && failed == 0) {
        // A folder without vectors proves nothing.
        std::fprintf(stderr, "%s: no vector was checked\n", dir.c_str());
        return 2;
    }
    return failed ? 1 : 0;
}

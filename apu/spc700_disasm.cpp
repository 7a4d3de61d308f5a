#include "apu/spc700_disasm.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

#define KEL_OPCODE(op, family, mnemonic, ...) mnemonic,
const char *const patterns[256] = {
#include "apu/spc700_map.def"
};
#undef KEL_OPCODE

// Operand placeholders and their sizes; every operand holds at most one.
struct placeholder {
    const char *name;
    int bytes;
};
const placeholder placeholders[] = {
    {"!abs", 2}, {"mem.bit", 2}, {"dp", 1}, {"#imm", 1}, {"rel", 1}, {"up", 1},
};

// The placeholder in operand text t (and where), or null.
const placeholder *placeholder_in(const std::string &t, size_t *at)
{
    for (const placeholder &k : placeholders) {
        const size_t i = t.find(k.name);
        if (i != std::string::npos) {
            *at = i;
            return &k;
        }
    }
    return nullptr;
}

// The pattern's mnemonic, and its operands split at the commas.
void split(const char *pattern, std::string *mnemonic, std::string ops[3], int *count)
{
    const char *sp = strchr(pattern, ' ');
    *count = 0;
    if (!sp) {
        *mnemonic = pattern;
        return;
    }
    mnemonic->assign(pattern, size_t(sp - pattern));
    std::string rest = sp + 1;
    size_t from = 0;
    while (*count < 3) {
        const size_t comma = rest.find(',', from);
        ops[(*count)++] = rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
}

int operand_bytes(const char *pattern)
{
    std::string m, ops[3];
    int count, n = 0;
    split(pattern, &m, ops, &count);
    for (int i = 0; i < count; i++) {
        size_t at;
        if (const placeholder *k = placeholder_in(ops[i], &at))
            n += k->bytes;
    }
    return n;
}

// Two one-byte memory operands ("dp,dp", "dp,#imm") are encoded source
// first: the text's second operand is the instruction's first byte.
bool reversed_pair(const char *pattern)
{
    const char *sp = strchr(pattern, ' ');
    return sp && (strcmp(sp + 1, "dp,dp") == 0 || strcmp(sp + 1, "dp,#imm") == 0);
}

} // namespace

const char *KelDisasmPattern(uint8_t op) { return patterns[op]; }

int KelDisasmLength(uint8_t op) { return 1 + operand_bytes(patterns[op]); }

int KelDisassemble(const uint8_t *ram, uint16_t pc, char *out, size_t out_size)
{
    const uint8_t op = ram[pc];
    const char *pattern = patterns[op];
    const int len = KelDisasmLength(op);
    uint8_t b[2] = {ram[uint16_t(pc + 1)], ram[uint16_t(pc + 2)]};
    if (reversed_pair(pattern)) {
        const uint8_t t = b[0];
        b[0] = b[1];
        b[1] = t;
    }
    std::string m, ops[3];
    int count, next = 0;
    split(pattern, &m, ops, &count);
    std::string s = m;
    char num[16];
    for (int i = 0; i < count; i++) {
        std::string t = ops[i];
        size_t at;
        if (const placeholder *k = placeholder_in(t, &at)) {
            const std::string name = k->name;
            if (name == "rel") {
                snprintf(num, sizeof num, "$%04X", unsigned(uint16_t(pc + len + int8_t(b[next]))));
            } else if (k->bytes == 2) {
                const unsigned w = unsigned(b[next] | b[next + 1] << 8);
                if (name == "mem.bit")
                    snprintf(num, sizeof num, "$%04X.%u", w & 0x1FFF, w >> 13);
                else
                    snprintf(num, sizeof num, "$%04X", w);
            } else if (name == "up") {
                snprintf(num, sizeof num, "$FF%02X", b[next]);
            } else {
                snprintf(num, sizeof num, name == "#imm" ? "#$%02X" : "$%02X", b[next]);
            }
            next += k->bytes;
            t.replace(at, name.size(), num);
        }
        s += (i == 0 ? " " : ",") + t;
    }
    snprintf(out, out_size, "%s", s.c_str());
    return len;
}

uint16_t KelDisasmBack(const uint8_t *ram, uint16_t pc, int lines)
{
    // Instructions vary in length, so decoding starts well above pc at each
    // of three offsets; the first start whose run lands on pc exactly gives
    // the lines above it.
    for (int lead = 3 * lines + 8; lead < 3 * lines + 11; lead++) {
        uint16_t starts[64];
        int n = 0;
        uint16_t a = uint16_t(pc - lead);
        int walked = 0;
        while (walked < lead) {
            starts[n++ % 64] = a;
            const int len = KelDisasmLength(ram[a]);
            a = uint16_t(a + len);
            walked += len;
        }
        if (walked == lead && n >= lines)
            return starts[(n - lines) % 64];
    }
    return uint16_t(pc - lines); // no run lands on pc: bytes above it
}

// The dispatch table: entry n is the handler of opcode n, in the order of
// the opcode map.
#include <cstddef>

#include "apu/spc700.h"

namespace {

// The table is filled line by line, so the map must list every opcode
// once, in order.
constexpr unsigned char kListed[] = {
#define KEL_OPCODE(op, family, mnemonic, ...) 0x##op,
#include "apu/spc700_map.def"
#undef KEL_OPCODE
};

constexpr bool listed_in_order()
{
    for (size_t i = 0; i < sizeof kListed; i++)
        if (kListed[i] != i)
            return false;
    return true;
}

static_assert(sizeof kListed == 256 && listed_in_order(),
              "the opcode map lists $00 to $FF once each, in order");

} // namespace

KelApuHandler KelApuOpcodes[256] = {
#define KEL_OPCODE(op, family, mnemonic, ...) Apu##op,
#include "apu/spc700_map.def"
#undef KEL_OPCODE
};

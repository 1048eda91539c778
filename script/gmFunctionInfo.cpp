#include "script/gmFunctionInfo.h"

namespace {
// Operand bytes per opcode (0 to 64) of in-memory code.
constexpr u8 kOperandBytes[65] = {
    8, 8, 0, 0, 0, 0, 0, 0, 0, 0,  // 0-9: getdot, setdot (names)
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 10-19
    0, 0, 0, 0, 0, 0, 4, 4, 4, 4,  // 20-29: bra, brz, brnz, brzk
    4, 4, 0, 0, 4, 0, 0, 0, 0, 0,  // 30-39: brnzk, call, foreach
    0, 4, 0, 0, 4, 8, 0, 8, 8, 8,  // 40-49: pushint, pushfp, pushstr, pushtbl_c, pushfn, pushfn_c
    0, 4, 4, 8, 8, 8, 8, 0, 0, 4,  // 50-59: getlocal, setlocal, get/setglobal, get/setthis, fork
    4, 0, 4, 4, 0,                 // 60-64: foreachrange, cleanup, forkspawn
};
}  // namespace

u32 gmByteCodeOperandBytes(u32 opcode) { return opcode < 65 ? kOperandBytes[opcode] : 0; }

bool gmByteCodeIsObjectConstant(u32 opcode) { return opcode == 45 || opcode == 47 || opcode == 48 || opcode == 49; }

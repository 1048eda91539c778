/*
 * Builds the run form of byte code over a list of instruction offsets. The code is copied whole
 * and scanned into that list; opcodes out of range become nop, and a truncated final instruction
 * is left out. A first pass writes a fused opcode over each instruction that starts a known
 * sequence. A second pass then reads those results at loop targets and turns a counted loop's step
 * into one opcode, overwriting the word the first pass gave it.
 */
#include "script/gmExecCode.h"

#include "script/gmFunctionInfo.h"

#include <cstring>
#include <vector>

namespace {
u32 WordAt(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Index of an int operator in GM_FUSED_ARITH, -1 for others.
int ArithIndex(u32 op)
{
    switch (op) {
        case BC_OP_ADD: return 0;
        case BC_OP_SUB: return 1;
        case BC_OP_MUL: return 2;
        case BC_OP_DIV: return 3;
        case BC_OP_REM: return 4;
        case BC_BIT_AND: return 5;
        case BC_BIT_OR: return 6;
        case BC_BIT_XOR: return 7;
        case BC_BIT_SHL: return 8;
        case BC_BIT_SHR: return 9;
        default: return -1;
    }
}
// Relies on the comparison opcodes running from BC_OP_LT to BC_OP_NEQ in the order of
// GM_FUSED_CMP.
int CmpIndex(u32 op) { return op >= BC_OP_LT && op <= BC_OP_NEQ ? int(op - BC_OP_LT) : -1; }

// Each operator has five fused forms (LKAS, LKA, KA, AS, LLA), so this stride is 5, and a form of
// operator index a is its ADD entry + a * 5.
constexpr u32 kArithStride = FX_LKAS_SUB - FX_LKAS_ADD;  // fused opcodes per operator
static_assert(FX_LKCBZ_GT - FX_LKCBZ_LT == 2, "two fused opcodes per comparison");
static_assert(FX_LLCBZ_GT - FX_LLCBZ_LT == 2, "two fused opcodes per comparison");
}  // namespace

void gmBuildExecCode(const u8* code, i32 length, u8* out)
{
    if (length <= 0) return;
    std::memcpy(out, code, size_t(length));
    struct Ins {
        i32 at;
        u32 op;
    };
    std::vector<Ins> ins;
    for (i32 at = 0; at + 4 <= length;) {
        u32 op = WordAt(code + at);
        if (op >= BC_COUNT) {
            op = BC_NOP;
            std::memcpy(out + at, &op, 4);
        }
        const u32 size = 4 + gmByteCodeOperandBytes(op);
        // An instruction whose operands run past the end stops the scan; its bytes keep their
        // copied values.
        if (u64(at) + size > u64(length)) break;
        ins.push_back({at, op});
        at += i32(size);
    }
    const size_t n = ins.size();
    std::vector<bool> starts(size_t(length / 4) + 1, false);
    for (const Ins& x : ins) starts[size_t(x.at / 4)] = true;
    // Past the last instruction this yields BC_COUNT, which no pattern matches, so the look-aheads
    // need no bounds checks.
    auto opAt = [&](size_t i) { return i < n ? ins[i].op : u32(BC_COUNT); };
    // The int constant of a push at instruction i; false when it has none or
    // it does not fit the fused forms.
    auto constantAt = [&](size_t i, i32& k, u32& flags) {
        switch (opAt(i)) {
            // pushint0 sets bit 8 only and pushint1 sets bits 8 and 9; a full pushint reads its
            // 4-byte operand and sets no flags.
            case BC_PUSHINT0: k = 0; flags = 1u << 8; return true;
            case BC_PUSHINT1: k = 1; flags = 3u << 8; return true;
            case BC_PUSHINT: std::memcpy(&k, code + ins[i].at + 4, 4); flags = 0; return true;
            default: return false;
        }
    };
    auto put = [&](size_t i, u32 word) { std::memcpy(out + ins[i].at, &word, 4); };

    for (size_t i = 0; i < n; ++i) {
        const u32 op = ins[i].op;
        i32 k = 0;
        u32 flags = 0;
        if (op == BC_GETLOCAL) {
            // Six instructions: getlocal c; getlocal b; pushint k; op; op2; setlocal d.
            if (opAt(i + 1) == BC_GETLOCAL && constantAt(i + 2, k, flags) && opAt(i + 5) == BC_SETLOCAL) {
                const int a = ArithIndex(opAt(i + 3));
                int acc = -1;
                switch (opAt(i + 4)) {
                    case BC_OP_ADD: acc = FX_ACC_ADD; break;
                    case BC_OP_SUB: acc = FX_ACC_SUB; break;
                    case BC_OP_MUL: acc = FX_ACC_MUL; break;
                    case BC_BIT_AND: acc = FX_ACC_BAND; break;
                    case BC_BIT_OR: acc = FX_ACC_BOR; break;
                    case BC_BIT_XOR: acc = FX_ACC_BXOR; break;
                    default: break;
                }
                // A div or rem by 0 or -1 is never fused, so those cases run the ordinary
                // instructions.
                if (a >= 0 && acc >= 0 && !((a == 3 || a == 4) && (k == 0 || k == -1))) {
                    // Short-form flags move from bits 8, 9 to bits 8, 12.
                    const u32 f = (flags & (1u << 8)) | ((flags & (1u << 9)) << 3);
                    // For example, pushint1 gives flags 0x300, which move to 0x1100, and op2 sub
                    // puts 1 into bits 9 to 11, giving FX_ACCK_ADD + a | 0x1300.
                    put(i, (FX_ACCK_ADD + u32(a)) | f | (u32(acc) << 9));
                    continue;
                }
            }
            if (constantAt(i + 1, k, flags)) {
                const int c = CmpIndex(opAt(i + 2));
                const u32 br = opAt(i + 3);
                if (c >= 0 && (br == BC_BRZ || br == BC_BRNZ)) {
                    // Z and NZ forms alternate, so lte (index 2) with brnz gives FX_LKCBZ_LT + 5,
                    // which is FX_LKCBNZ_LTE.
                    put(i, (FX_LKCBZ_LT + u32(c) * 2 + (br == BC_BRNZ ? 1 : 0)) | flags);
                    continue;
                }
                const int a = ArithIndex(opAt(i + 2));
                if (a >= 0 && !((a == 3 || a == 4) && (k == 0 || k == -1))) {
                    const u32 base = FX_LKAS_ADD + u32(a) * kArithStride;
                    // For every operator, the LKA form sits one after LKAS, so the same offset
                    // works at any index a.
                    put(i, (opAt(i + 3) == BC_SETLOCAL ? base : base + (FX_LKA_ADD - FX_LKAS_ADD)) | flags);
                    continue;
                }
            }
            if (opAt(i + 1) == BC_GETLOCAL) {
                const int c = CmpIndex(opAt(i + 2));
                const u32 br = opAt(i + 3);
                if (c >= 0 && (br == BC_BRZ || br == BC_BRNZ)) {
                    put(i, FX_LLCBZ_LT + u32(c) * 2 + (br == BC_BRNZ ? 1 : 0));
                    continue;
                }
                const int a = ArithIndex(opAt(i + 2));
                if (a >= 0) put(i, FX_LLA_ADD + u32(a) * kArithStride);
                else if (opAt(i + 2) == BC_GETIND) put(i, FX_LLGETIND);
                // Two locals and an index read: that one goes with the next.
                else if (!(opAt(i + 2) == BC_GETLOCAL && opAt(i + 3) == BC_GETIND)) put(i, FX_LL);
                continue;
            }
            if (opAt(i + 1) == BC_GETDOT) put(i, FX_LGETDOT);
            else if (opAt(i + 1) == BC_GETGLOBAL) put(i, FX_LGETGLOBAL);
            else if (opAt(i + 1) == BC_RETV) put(i, FX_LRETV);
            else if (opAt(i + 1) == BC_DUP && opAt(i + 2) == BC_GETDOT) put(i, FX_LDUPGETDOT);
            continue;
        }
        if (op == BC_PUSHNULL && opAt(i + 1) == BC_GETGLOBAL) {
            put(i, FX_NULLGETGLOBAL);
            continue;
        }
        if (op == BC_GETGLOBAL && opAt(i + 1) == BC_DUP && opAt(i + 2) == BC_GETDOT) {
            put(i, FX_GDUPGETDOT);
            continue;
        }
        if (op == BC_DUP && opAt(i + 1) == BC_GETDOT) {
            put(i, FX_DUPGETDOT);
            continue;
        }
        if (op == BC_CALL && opAt(i + 1) == BC_POP) {
            put(i, FX_CALLPOP);
            continue;
        }
        if (op == BC_GETTHIS && opAt(i + 1) == BC_GETLOCAL && opAt(i + 3) == BC_SETTHIS) {
            const int a = ArithIndex(opAt(i + 2));
            u64 x, y;
            std::memcpy(&x, code + ins[i].at + 4, 8);
            std::memcpy(&y, code + ins[i + 3].at + 4, 8);
            // Fuses only when the getthis and the setthis carry the same 8 operand bytes;
            // otherwise the getthis stays as it is.
            if (a >= 0 && x == y) put(i, FX_TLAS_ADD + u32(a));
            continue;
        }
        if (constantAt(i, k, flags)) {
            const int a = ArithIndex(opAt(i + 1));
            if (a >= 0 && !((a == 3 || a == 4) && (k == 0 || k == -1))) put(i, (FX_KA_ADD + u32(a) * kArithStride) | flags);
            continue;
        }
        const int a = ArithIndex(op);
        if (a >= 0 && opAt(i + 1) == BC_SETLOCAL) put(i, FX_AS_ADD + u32(a) * kArithStride);
    }

    // Loop steps that jump back to a fused test of the same local.
    auto localAt = [&](size_t i) { return WordAt(code + ins[i].at + 4); };
    // Matches getlocal a; pushint k; add|sub; setlocal a; bra T, where the step reads and stores
    // the same local.
    for (size_t i = 0; i + 4 < n; ++i) {
        i32 k = 0;
        u32 flags = 0;
        if (ins[i].op != BC_GETLOCAL || !constantAt(i + 1, k, flags)) continue;
        const u32 step = opAt(i + 2);
        if ((step != BC_OP_ADD && step != BC_OP_SUB) || opAt(i + 3) != BC_SETLOCAL || localAt(i + 3) != localAt(i) ||
            opAt(i + 4) != BC_BRA)
            continue;
        const i32 target = i32(WordAt(code + ins[i + 4].at + 4));
        // T must lie inside the code, be word-aligned and be an instruction start recorded by the
        // scan.
        if (target < 0 || target > length - 4 || (target & 3) != 0 || !starts[size_t(target / 4)]) continue;
        const u32 tw = WordAt(out + target);
        // Only the twelve fused local-constant compare-branch opcodes qualify; they come first in
        // gmFusedOp, from FX_LKCBZ_LT to FX_LKCBNZ_NEQ.
        if ((tw & 0xFFu) < FX_LKCBZ_LT || (tw & 0xFFu) > FX_LKCBNZ_NEQ) continue;
        // The test is a fused compare and branch, so an instruction starts
        // there; it must read the same local.
        if (WordAt(code + target + 4) != localAt(i)) continue;
        // The distance in bytes from past this opcode word to past the test.
        const i32 distance = target + ((tw & (1u << 8)) ? 24 : 28) - (ins[i].at + 4);
        // Bits 13 to 31 hold 19 bits, a signed range of -262144 to 262143.
        if (distance < -(1 << 18) || distance >= (1 << 18)) continue;
        const u32 kind = (tw & 0xFFu) - FX_LKCBZ_LT;  // comparison * 2 + branch kind
        // The step constant's flags stay in bits 8 and 9, the test's flags move from 8 and 9 to 11
        // and 12, and the distance's two's-complement bits fill 13 to 31.
        put(i, (FX_FORZ_LT + kind) | flags | (step == BC_OP_SUB ? 1u << 10 : 0u) | ((tw & (3u << 8)) << 3) |
                   (u32(distance) << 13));
    }
}

// The form of a function's code the interpreter runs: a copy of the byte code
// with the same length and instruction offsets, in which the opcode word of an
// instruction that starts a common short sequence is replaced by a fused
// opcode doing the whole sequence at once. Only opcode words change, and a
// fused opcode at an instruction does exactly what running the code from that
// instruction would do, so a jump or a return into the middle of a sequence
// still finds the original instructions, and a fused opcode whose operands
// are not of the kinds it handles runs its first instruction the ordinary way.
//
// A fused opcode word holds the fused opcode number in its low 8 bits and,
// for the sequences with an int constant, bit 8 set when the constant is a
// pushint0/pushint1 (bit 9 then gives the constant).
#pragma once
#include "engine/core/types.h"
#include "script/compiler/gmByteCode.h"

// The int operators of the fused sequences, in this order.
#define GM_FUSED_ARITH(X) X(ADD) X(SUB) X(MUL) X(DIV) X(REM) X(BAND) X(BOR) X(BXOR) X(SHL) X(SHR)
// The comparisons, in this order.
#define GM_FUSED_CMP(X) X(LT) X(GT) X(LTE) X(GTE) X(EQ) X(NEQ)

enum gmFusedOp : u32 {
    FX_BEFORE_FIRST = BC_COUNT - 1,  // the fused opcodes follow the byte-code opcodes
#define GM_FX_CB(C) FX_LKCBZ_##C, FX_LKCBNZ_##C,
    // getlocal a; pushint k; <cmp>; brz|brnz target
    GM_FUSED_CMP(GM_FX_CB)
#undef GM_FX_CB
#define GM_FX_A(A) FX_LKAS_##A, FX_LKA_##A, FX_KA_##A, FX_AS_##A, FX_LLA_##A,
    // LKAS: getlocal a; pushint k; <op>; setlocal c
    // LKA:  getlocal a; pushint k; <op>
    // KA:   pushint k; <op>
    // AS:   <op>; setlocal c
    // LLA:  getlocal a; getlocal b; <op>
    GM_FUSED_ARITH(GM_FX_A)
#undef GM_FX_A
    FX_LL,        // getlocal a; getlocal b
    FX_LGETDOT,   // getlocal a; getdot name
    FX_LLGETIND,  // getlocal a; getlocal b; getind
    // getlocal a; pushint k; add|sub; setlocal a; bra T, where T is
    // getlocal a; pushint k2; <cmp>; brz|brnz: the step and test of a counted
    // loop, one opcode per comparison and branch kind. Bit 10 of the word
    // marks sub, bit 11 a pushint0/pushint1 in the test (value in bit 12),
    // bits 13 to 31 the distance in bytes (signed) from past the opcode word
    // to the instruction after the test.
#define GM_FX_ACC(A) FX_ACCK_##A,
    // getlocal c; getlocal b; pushint k; <op>; <op2>; setlocal d: d = c op2
    // (b op k), one opcode per op; op2 (add, sub, mul, and, or, xor) in bits
    // 9 to 11 of the word (gmFusedAccOp), bit 8 and bit 12 as for the other
    // sequences with a constant (short form, value).
    GM_FUSED_ARITH(GM_FX_ACC)
#undef GM_FX_ACC
#define GM_FX_TLAS(A) FX_TLAS_##A,
    // getthis x; getlocal a; <op>; setthis x: this.x = this.x op a
    GM_FUSED_ARITH(GM_FX_TLAS)
#undef GM_FX_TLAS
    FX_LDUPGETDOT,  // getlocal a; dup; getdot name: an object and its member
    FX_CALLPOP,     // call n; pop: a call whose result is not kept
    FX_NULLGETGLOBAL,  // pushnull; getglobal name: this and function of a global call
#define GM_FX_FOR(C) FX_FORZ_##C, FX_FORNZ_##C,
    GM_FUSED_CMP(GM_FX_FOR)
#undef GM_FX_FOR
#define GM_FX_LLCB(C) FX_LLCBZ_##C, FX_LLCBNZ_##C,
    // getlocal a; getlocal b; <cmp>; brz|brnz target
    GM_FUSED_CMP(GM_FX_LLCB)
#undef GM_FX_LLCB
    FX_LRETV,  // getlocal a; retv: return a local
    FX_DUPGETDOT,  // dup; getdot name: an object and its member (a method call's this and function)
    FX_GDUPGETDOT,  // getglobal g; dup; getdot name: the same for an object held in a global
    FX_LGETGLOBAL,  // getlocal a; getglobal name: a local and a global (f(x, CONSTANT), x + g)
    FX_END
};
enum gmFusedAccOp : u32 { FX_ACC_ADD, FX_ACC_SUB, FX_ACC_MUL, FX_ACC_BAND, FX_ACC_BOR, FX_ACC_BXOR };
static_assert(FX_END <= 256, "fused opcodes fit the low byte of an opcode word");

// Writes the code to run for byte code of length bytes into out (length
// bytes). Unknown opcode words at instruction starts become nop, as the
// interpreter treats them.
void gmBuildExecCode(const u8* code, i32 length, u8* out);

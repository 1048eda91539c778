// The script instruction set and the record a finished function travels in.
//
// A compiled function is a sequence of 32-bit words: an opcode word, followed by
// one operand word when the opcode has an operand (gmOpcodeInfo::operandSize is
// then 4). Words are little-endian, or byte-swapped when the code was written for
// a target of the other byte order. Code offsets (jump operands) count bytes from
// the start of the function's code. Every walker of code steps from one
// instruction to the next by 4 + operandSize of the opcode it reads; code is never
// walked any other way (see gmNextInstruction).
//
// Two layouts: in a compiled library every operand is one 32-bit word (a
// reference is an offset or index the loader resolves); in the machine's memory
// an object-reference operand (names, strings, tables, functions) is the 64-bit
// address of the object itself, so those operands take 8 bytes
// (gmOpcodeInfo::memoryOperandSize, written with gmByteCodeGen::PutOpWithOperand64).
#pragma once
#include "engine/core/types.h"
#include "script/gmFunctionInfo.h"  // gmFunctionInfo, gmLineEntry: the finished-function record

// Opcode numbers. The lower-case names in gmOpcodeInfo are the names byte code is
// known by in dumps and messages.
enum gmByteCode : u32 {
    BC_GETDOT = 0,       // [obj] -> [obj.name]                      operand: symbol
    BC_SETDOT = 1,       // [obj, v] -> []  obj.name = v             operand: symbol
    BC_GETIND = 2,       // [obj, i] -> [obj[i]]
    BC_SETIND = 3,       // [obj, i, v] -> []
    BC_OP_ADD = 4,       // [a, b] -> [a + b]
    BC_OP_SUB = 5,
    BC_OP_MUL = 6,
    BC_OP_DIV = 7,
    BC_OP_REM = 8,
    BC_BIT_OR = 9,
    BC_BIT_XOR = 10,
    BC_BIT_AND = 11,
    BC_BIT_SHL = 12,
    BC_BIT_SHR = 13,
    BC_BIT_INV = 14,     // [a] -> [~a]
    BC_OP_LT = 15,
    BC_OP_GT = 16,
    BC_OP_LTE = 17,
    BC_OP_GTE = 18,
    BC_OP_EQ = 19,
    BC_OP_NEQ = 20,
    BC_OP_NEG = 21,      // [a] -> [-a]
    BC_OP_POS = 22,      // [a] -> [+a]
    BC_OP_NOT = 23,      // [a] -> [!a]
    BC_NOP = 24,         // never emitted
    BC_LINE = 25,        // marks a source-line change for the debugger
    BC_BRA = 26,         // jump                                     operand: code offset
    BC_BRZ = 27,         // pop; jump when false
    BC_BRNZ = 28,        // pop; jump when true
    BC_BRZK = 29,        // jump when the top is false, keeping it
    BC_BRNZK = 30,       // jump when the top is true, keeping it
    BC_CALL = 31,        // [this, f, a1..an] -> [result]            operand: n
    BC_RET = 32,         // return null
    BC_RETV = 33,        // return the top value
    BC_FOREACH = 34,     // [coll, it] -> [coll, it, flag]           operand: keySlot << 16 | valueSlot
    BC_POP = 35,
    BC_POP2 = 36,
    BC_DUP = 37,
    BC_DUP2 = 38,
    BC_SWAP = 39,        // never emitted
    BC_PUSHNULL = 40,
    BC_PUSHINT = 41,     // operand: the int
    BC_PUSHINT0 = 42,
    BC_PUSHINT1 = 43,
    BC_PUSHFP = 44,      // operand: float bits
    BC_PUSHSTR = 45,     // operand: string reference
    BC_PUSHTBL = 46,     // push a new empty table
    BC_PUSHTBL_C = 47,   // operand: table reference
    BC_PUSHFN = 48,      // operand: function reference
    BC_PUSHFN_C = 49,    // operand: function reference (same action as pushfn)
    BC_PUSHTHIS = 50,
    BC_GETLOCAL = 51,    // operand: local slot
    BC_SETLOCAL = 52,
    BC_GETGLOBAL = 53,   // operand: symbol
    BC_SETGLOBAL = 54,
    BC_GETTHIS = 55,     // operand: symbol
    BC_SETTHIS = 56,
    BC_ISNULL = 57,
    BC_ISNOTNULL = 58,
    BC_FORK = 59,        // operand: code offset the forking thread jumps to
    BC_FOREACHRANGE = 60,  // operand: a local slot (its kind says code offset)
    BC_PUSHLASTIND = 61,   // [coll] -> [coll, element count]
    BC_CLEANUP = 62,       // operand: code offset past the clean-up block
    BC_FORKSPAWN = 63,     // as fork; the new thread's parent is the forking thread
    BC_ENDFOREACH = 64,    // drop the collection and iterator (same as pop2)

    BC_COUNT = 65
};

// What an opcode's operand word holds.
enum gmOperandKind : u32 {
    GM_OPERAND_NONE = 0,
    GM_OPERAND_INT = 1,       // signed int, a count, or a table/function reference (pushtbl_c, pushfn_c)
    GM_OPERAND_OFFSET = 2,    // code offset in bytes from the start of the function
    GM_OPERAND_LOCAL = 3,     // local slot
    GM_OPERAND_FLOAT = 4,     // IEEE single-precision bits
    GM_OPERAND_SYMBOL = 5,    // name or string reference (gmCodeGenHooks::SymbolRef / StringRef)
    GM_OPERAND_FUNCTION = 6,  // function reference (gmCodeGenHooks::NewFunctionRef)
};

// One record per opcode, indexed by opcode number.
struct gmOpcodeInfo {
    u32 opcode;
    const char* name;   // "getdot", "pushint", ...
    u32 operandKind;    // gmOperandKind
    u32 operandSize;    // 0 for GM_OPERAND_NONE, else 4 (compiled-library layout)
    i32 depth;          // the change the emitter's stack-depth count applies
    u32 memoryOperandSize;  // in-memory layout: 8 for object references, else operandSize
};

extern const gmOpcodeInfo gmOpcodeInfoTable[BC_COUNT];

// The record of an opcode, or null for a number above the last opcode (the
// interpreter skips such words as if they were nop).
inline const gmOpcodeInfo* gmGetOpcodeInfo(u32 opcode) {
    return opcode < BC_COUNT ? &gmOpcodeInfoTable[opcode] : nullptr;
}

// Byte offset of the instruction after the one at `offset` whose opcode is
// `opcode`, in the compiled-library layout (inMemory false) or the machine's.
inline u32 gmNextInstruction(u32 offset, u32 opcode, bool inMemory = false) {
    const gmOpcodeInfo* info = gmGetOpcodeInfo(opcode);
    return offset + 4 + (info ? (inMemory ? info->memoryOperandSize : info->operandSize) : 0);
}

// Reads the 32-bit word at `p` (little-endian, or byte-swapped when `swapped`).
u32 gmReadCodeWord(const void* p, bool swapped = false);

inline u32 gmByteSwap32(u32 v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// How a finished function travels from the code generator (or the library
// loader) to the machine: the function record. The consumer copies what it
// keeps; the record and its arrays belong to the producer.
//
// In-memory byte code: an instruction is a 32-bit opcode word followed by its
// operand, if any. Object-reference operands (the name/string references of
// getdot, setdot, getglobal, setglobal, getthis, setthis, pushstr, and the
// object operands of pushtbl_c, pushfn and pushfn_c) are 64-bit addresses;
// every other operand is one 32-bit word.
#pragma once
#include "script/gmConfig.h"

struct gmLineEntry {
    i32 m_address;  // byte-code offset
    i32 m_lineNumber;
};

struct gmFunctionInfo {
    void* m_id = nullptr;                  // the function object (gmCodeGenHooks::NewFunctionRef)
    bool m_root = false;                   // the program's main function
    const void* m_byteCode = nullptr;
    i32 m_byteCodeLength = 0;              // bytes
    i32 m_numParams = 0;
    i32 m_numLocals = 0;                   // slots beyond the parameters
    i32 m_maxStackSize = 0;
    const char* m_debugName = nullptr;
    const char* const* m_symbols = nullptr;  // params + locals names, or null
    i32 m_lineInfoCount = 0;
    const gmLineEntry* m_lineInfo = nullptr;
};

// Byte-code walking: the operand bytes that follow an opcode word in memory
// (0, 4 or 8), and whether the operand is an object the function keeps alive
// (pushstr, pushtbl_c, pushfn, pushfn_c).
u32 gmByteCodeOperandBytes(u32 opcode);
bool gmByteCodeIsObjectConstant(u32 opcode);

// The byte-code emitter: writes instructions into its own dynamic stream and
// counts the stack depth they need.
//
// The depth count starts at 0 for every function; each instruction written adds
// the depth value of its opcode (gmOpcodeInfo::depth) and the maximum records the
// greatest running value reached. The maximum becomes the function's maximum stack
// size. The count is the table's, not always the run-time effect: `call` counts 0
// and the code generator sets the count after it with SetTos.
//
// Forward jumps: Reserve leaves room (zero bytes) for an instruction whose target
// is not known yet; once it is, move back with SetPosition, write the instruction
// with PutOpWithOperand, and move forward again. Reserving counts no depth; the
// jump's depth change is counted when it is written.
#pragma once
#include "script/compiler/gmByteCode.h"
#include "script/compiler/gmStreamBuffer.h"

class gmByteCodeGen : public gmStreamBufferDynamic {
public:
    // Called before every instruction is written, with the code offset it is
    // written at and the emitter's user data (used to build line tables).
    using LineCallback = void (*)(u32 codePosition, void* userData);

    gmByteCodeGen() = default;

    // Writes `opcode` (which must have no operand). Always true.
    bool PutOp(u32 opcode);
    // Writes `opcode` followed by its 32-bit operand. Always true.
    bool PutOpWithOperand(u32 opcode, u32 operand);
    // Writes `opcode` followed by a 64-bit operand (an object address in the
    // machine's in-memory layout) as two words, low word first. Always true.
    bool PutOpWithOperand64(u32 opcode, u64 operand);
    // Writes `count` bytes of `fill`; returns the position before them.
    u32 Reserve(u32 count, u8 fill = 0);

    // Position and length 0 (the buffer stays allocated), flags back to their
    // initial value, depth and maximum 0, no line callback, the given user data.
    void Reset(void* userData);

    void SetLineCallback(LineCallback callback) { m_lineCallback = callback; }
    void* GetUserData() const { return m_userData; }

    i32 GetTos() const { return m_tos; }        // running depth
    void SetTos(i32 tos) { m_tos = tos; if (m_tos > m_maxTos) m_maxTos = m_tos; }
    i32 GetMaxTos() const { return m_maxTos; }  // maximum depth reached

private:
    void BeginInstruction(u32 opcode);

    LineCallback m_lineCallback = nullptr;
    i32 m_tos = 0;
    i32 m_maxTos = 0;
    void* m_userData = nullptr;
};

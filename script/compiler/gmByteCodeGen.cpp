/*
 * Writes instructions into the generator's own stream. Before each write it updates the running
 * and maximum stack depth from the opcode table and passes the instruction's offset to the line
 * callback.
 */
#include "script/compiler/gmByteCodeGen.h"

void gmByteCodeGen::BeginInstruction(u32 opcode) {
    if (m_lineCallback) m_lineCallback(u32(GetPosition()), m_userData);
    if (const gmOpcodeInfo* info = gmGetOpcodeInfo(opcode)) {
        // An opcode above the table is still written but changes no depth.
        m_tos += info->depth;
        if (m_tos > m_maxTos) m_maxTos = m_tos;
    }
}

bool gmByteCodeGen::PutOp(u32 opcode) {
    BeginInstruction(opcode);
    gmStreamWriteWord(*this, opcode);
    return true;
}

bool gmByteCodeGen::PutOpWithOperand(u32 opcode, u32 operand) {
    BeginInstruction(opcode);
    gmStreamWriteWord(*this, opcode);
    gmStreamWriteWord(*this, operand);
    return true;
}

bool gmByteCodeGen::PutOpWithOperand64(u32 opcode, u64 operand) {
    BeginInstruction(opcode);
    gmStreamWriteWord(*this, opcode);
    gmStreamWriteWord(*this, u32(operand));
    gmStreamWriteWord(*this, u32(operand >> 32));
    return true;
}

u32 gmByteCodeGen::Reserve(u32 count, u8 fill) {
    u32 position = u32(GetPosition());
    u8 bytes[16];
    for (u8& b : bytes) b = fill;
    // Writes in chunks of up to 16 bytes. A count of 0 writes nothing and returns the current
    // position.
    while (count) {
        u32 n = count < sizeof(bytes) ? count : u32(sizeof(bytes));
        WriteBytes(bytes, n);
        count -= n;
    }
    return position;
}

void gmByteCodeGen::Reset(void* userData) {
    ResetLength();
    SetFlags(INITIAL_FLAGS_DYNAMIC);
    m_tos = 0;
    m_maxTos = 0;
    m_lineCallback = nullptr;
    m_userData = userData;
}

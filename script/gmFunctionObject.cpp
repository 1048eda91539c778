/*
 * Turns a function record into a collectable function object. Init copies the byte code into
 * machine memory, builds the interpreter's code from it, and walks it to gather the objects the
 * code pushes. With debug set, it also copies the name, the variable names and the line table, and
 * enters the function in its source's list. FreeContents undoes all of this, and Init calls it
 * first so that filling a function again does not leak. The debug queries read only these copies,
 * and Trace keeps the gathered constants alive while the function itself is reachable.
 */
#include "script/gmFunctionObject.h"

#include "script/gmExecCode.h"
#include "script/gmMachine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Null stays null; otherwise the text and its terminator go into machine memory, which
// FreeContents gives back with Sys_Free.
char* CopyText(gmMachine* machine, const char* text)
{
    if (!text) return nullptr;
    const size_t len = std::strlen(text);
    char* copy = static_cast<char*>(machine->Sys_Alloc(u32(len + 1)));
    std::memcpy(copy, text, len + 1);
    return copy;
}
}  // namespace

void gmFunctionObject::FreeContents(gmMachine* machine)
{
    if (m_debugInfo) {
        gmFunctionDebugInfo* d = m_debugInfo;
        if (d->m_source) {
            auto& list = d->m_source->m_functions;
            // The source list holds raw pointers, so the function leaves it before it is freed.
            auto it = std::find(list.begin(), list.end(), this);
            if (it != list.end()) list.erase(it);
        }
        machine->Sys_Free(d->m_name);
        if (d->m_symbols) {
            // The count is the one Init used to size the array; Init runs FreeContents before it
            // changes m_numParamsLocals.
            for (i32 i = 0; i < m_numParamsLocals; ++i) machine->Sys_Free(d->m_symbols[i]);
            machine->Sys_Free(d->m_symbols);
        }
        machine->Sys_Free(d->m_lineInfo);
        // The record was built by placement new in Init, so its destructor is called by hand
        // before its memory is freed.
        d->~gmFunctionDebugInfo();
        machine->Sys_Free(d);
        m_debugInfo = nullptr;
    }
    machine->Sys_Free(m_byteCode);
    m_byteCode = nullptr;
    machine->Sys_Free(m_execCode);
    m_execCode = nullptr;
    m_byteCodeLength = 0;
    machine->Sys_Free(m_constants);
    m_constants = nullptr;
    m_constantCount = 0;
}

bool gmFunctionObject::Init(gmMachine* machine, bool debug, const gmFunctionInfo& info, u32 sourceId)
{
    FreeContents(machine);
    // A negative length or null code leaves the function with no code.
    const i32 length = info.m_byteCodeLength > 0 && info.m_byteCode ? info.m_byteCodeLength : 0;
    if (length > 0) {
        m_byteCode = static_cast<u8*>(machine->Sys_Alloc(u32(length)));
        std::memcpy(m_byteCode, info.m_byteCode, size_t(length));
        m_execCode = static_cast<u8*>(machine->Sys_Alloc(u32(length)));
        gmBuildExecCode(m_byteCode, length, m_execCode);
    }
    m_byteCodeLength = length;
    m_maxStackSize = info.m_maxStackSize;
    m_numLocals = info.m_numLocals;
    m_numParams = info.m_numParams;
    m_numParamsLocals = info.m_numParams + info.m_numLocals;

    // The objects the code pushes, each once.
    bool wellFormed = true;
    std::vector<gmObject*> constants;
    // Each step reads a 32-bit opcode and skips its operand: pushstr (47) at offset 0 takes 4 + 8
    // bytes, so the next opcode is read at offset 12. A truncated instruction ends the walk, and
    // the constants found before it are kept.
    for (i32 at = 0; at < length;) {
        if (at + 4 > length) {
            wellFormed = false;
            break;
        }
        u32 op;
        std::memcpy(&op, m_byteCode + at, 4);
        const u32 operandBytes = gmByteCodeOperandBytes(op);
        // Widened to 64 bits so that at + 4 + operandBytes cannot overflow.
        if (u64(at) + 4 + operandBytes > u64(length)) {
            wellFormed = false;
            break;
        }
        if (gmByteCodeIsObjectConstant(op)) {
            gmObject* obj;
            std::memcpy(&obj, m_byteCode + at + 4, sizeof(obj));
            // Null operands are skipped, and an object pushed several times is listed once.
            if (obj && std::find(constants.begin(), constants.end(), obj) == constants.end()) constants.push_back(obj);
        }
        at += i32(4 + operandBytes);
    }
    if (!constants.empty()) {
        m_constants = static_cast<gmObject**>(machine->Sys_Alloc(u32(sizeof(gmObject*) * constants.size())));
        std::memcpy(static_cast<void*>(m_constants), constants.data(), sizeof(gmObject*) * constants.size());
        m_constantCount = i32(constants.size());
    }

    if (debug) {
        gmFunctionDebugInfo* d = new (machine->Sys_Alloc(sizeof(gmFunctionDebugInfo))) gmFunctionDebugInfo();
        d->m_sourceId = sourceId;
        d->m_source = machine->FindSourceCode(sourceId);
        if (d->m_source) d->m_source->m_functions.push_back(this);
        d->m_name = CopyText(machine, info.m_debugName);
        // When info.m_symbols is given, it must have m_numParams + m_numLocals entries.
        if (info.m_symbols && m_numParamsLocals > 0) {
            d->m_symbols = static_cast<char**>(machine->Sys_Alloc(u32(sizeof(char*) * size_t(m_numParamsLocals))));
            for (i32 i = 0; i < m_numParamsLocals; ++i) d->m_symbols[i] = CopyText(machine, info.m_symbols[i]);
        }
        if (info.m_lineInfo && info.m_lineInfoCount > 0) {
            d->m_lineInfoCount = info.m_lineInfoCount;
            d->m_lineInfo =
                static_cast<gmLineEntry*>(machine->Sys_Alloc(u32(sizeof(gmLineEntry) * size_t(info.m_lineInfoCount))));
            std::memcpy(d->m_lineInfo, info.m_lineInfo, sizeof(gmLineEntry) * size_t(info.m_lineInfoCount));
        }
        m_debugInfo = d;
    }
    return wellFormed;
}

const char* gmFunctionObject::FormatSignature(char* buffer, int size) const
{
    if (!buffer || size <= 0) return buffer;
    buffer[0] = 0;
    if (!m_debugInfo) return buffer;
    const char* name = m_debugInfo->m_name ? m_debugInfo->m_name : "__unknown";
    // snprintf returns the untruncated length, so pos can pass size. With a size of 8 and the name
    // "update", "update(" leaves pos at 7, and the next put writes only the terminator and moves
    // pos to 8. Every later put then writes nothing.
    int pos = snprintf(buffer, size_t(size), "%s(", name);
    auto put = [&](const char* text) {
        if (pos < 0 || pos >= size) return;
        const int n = snprintf(buffer + pos, size_t(size - pos), "%s", text);
        // A formatting error sets pos to size, which stops all later writes.
        pos = n < 0 ? size : pos + n;
    };
    if (m_numParams <= 0) {
        put(")");
        return buffer;
    }
    put(" ");
    for (i32 i = 0; i < m_numParams; ++i) {
        if (i) put(", ");
        put(VariableName(i));
    }
    put(" )");
    return buffer;
}

i32 gmFunctionObject::LineAtOffset(i32 offset) const
{
    if (!m_debugInfo || m_debugInfo->m_lineInfoCount <= 0) return 0;
    const gmLineEntry* lines = m_debugInfo->m_lineInfo;
    // The result is the last entry whose address is at most offset, read in table order. Offsets
    // before the first entry give the first entry's line. With {0,10}, {12,11}, {30,14}, offset 20
    // gives 11.
    i32 line = lines[0].m_lineNumber;
    for (i32 i = 0; i < m_debugInfo->m_lineInfoCount; ++i) {
        if (lines[i].m_address > offset) break;
        line = lines[i].m_lineNumber;
    }
    return line;
}

bool gmFunctionObject::FindLineCodeRange(i32 line, const u8*& start, const u8*& end) const
{
    start = end = nullptr;
    if (!m_debugInfo || m_debugInfo->m_lineInfoCount <= 0) return false;
    const gmLineEntry* lines = m_debugInfo->m_lineInfo;
    const i32 count = m_debugInfo->m_lineInfoCount;
    i32 at = -1, next = -1;
    for (i32 i = 0; i < count; ++i) {
        if (lines[i].m_lineNumber == line) at = i;
        else if (lines[i].m_lineNumber > line && (next < 0 || lines[i].m_lineNumber < lines[next].m_lineNumber))
            next = i;
    }
    if (at < 0) return false;
    // The pointers are into m_byteCode, not m_execCode.
    start = m_byteCode + lines[at].m_address;
    end = next >= 0 ? m_byteCode + lines[next].m_address : m_byteCode + m_byteCodeLength;
    return true;
}

const char* gmFunctionObject::VariableName(i32 index) const
{
    if (!m_debugInfo || !m_debugInfo->m_symbols || index < 0 || index >= m_numParamsLocals) return "__unknown";
    const char* name = m_debugInfo->m_symbols[index];
    return name ? name : "__unknown";
}

void gmFunctionObject::Destruct(gmMachine* machine)
{
    // A bound method's registration is dropped first, while the object is still intact.
    if (m_bound) machine->ForgetBoundMethod(this);
    FreeContents(machine);
    machine->FreeFunctionObject(this);
}

bool gmFunctionObject::Trace(gmMachine*, gmGarbageCollector* gc, int, int& workDone)
{
    // Each constant is greyed, with one unit of work per constant and one for the function. The
    // function finishes in one call and ignores the work left.
    for (i32 i = 0; i < m_constantCount; ++i) {
        gc->GreyObject(m_constants[i]);
        ++workDone;
    }
    ++workDone;
    return true;
}

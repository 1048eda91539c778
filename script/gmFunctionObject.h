// A script function: compiled byte code with its constants and optional debug
// information, or a native callback.
#pragma once
#include "script/gmFunctionInfo.h"
#include "script/gmObject.h"
#include "script/gmVariable.h"

struct gmSourceCode;

struct gmFunctionDebugInfo {
    char* m_name = nullptr;
    char** m_symbols = nullptr;    // frame-size names, parameters first
    i32 m_lineInfoCount = 0;
    u32 m_sourceId = 0;
    gmSourceCode* m_source = nullptr;
    gmLineEntry* m_lineInfo = nullptr;
};

class gmFunctionObject : public gmObject {
public:
    static constexpr i32 kAccountedSize = 60;

    // Fills a function from a record of the code generator or library loader.
    // Returns false (and keeps the function empty) when the code is malformed.
    bool Init(gmMachine* machine, bool debug, const gmFunctionInfo& info, u32 sourceId);

    bool IsNative() const { return m_native != nullptr; }
    gmNativeFunction GetNative() const { return m_native; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    const u8* GetByteCode() const { return m_byteCode; }
    i32 GetByteCodeLength() const { return m_byteCodeLength; }
    i32 GetMaxStackSize() const { return m_maxStackSize; }
    i32 GetNumLocals() const { return m_numLocals; }
    i32 GetNumParams() const { return m_numParams; }
    i32 GetNumParamsLocals() const { return m_numParamsLocals; }
    i32 GetConstantCount() const { return m_constantCount; }
    gmObject* GetConstant(i32 i) const { return m_constants[i]; }
    const gmFunctionDebugInfo* GetDebugInfo() const { return m_debugInfo; }

    // The debug name or null.
    const char* GetDebugName() const { return m_debugInfo ? m_debugInfo->m_name : nullptr; }
    // "name()" or "name( a, b )"; empty without debug information.
    const char* FormatSignature(char* buffer, int size) const;
    // The source line of a byte-code offset; 0 without a line table.
    i32 LineAtOffset(i32 offset) const;
    // The code range of a source line (start: its table entry, the last one
    // when several; end: the entry of the next greater line, or the end).
    bool FindLineCodeRange(i32 line, const u8*& start, const u8*& end) const;
    gmSourceCode* SourceInfo() const { return m_debugInfo ? m_debugInfo->m_source : nullptr; }
    u32 SourceId() const { return m_debugInfo ? m_debugInfo->m_sourceId : 0; }
    // Name of parameter or local index, "__unknown" when out of range or absent.
    const char* VariableName(i32 index) const;

    void Destruct(gmMachine* machine) override;
    bool Trace(gmMachine* machine, gmGarbageCollector* gc, int workLeft, int& workDone) override;
    i32 GetType() const override { return GM_FUNCTION; }

    gmNativeFunction m_native = nullptr;
    void* m_userData = nullptr;
    // A method of a bound class: its direct entry, the type whose values
    // wrap objects of the class (m_userData), as long as the type keeps the
    // class (gmMachine::SetBoundMethod), and the fewest arguments a call
    // must have to be taken there (the interpreter's one test of whether a
    // call goes to the direct entry); null, and more arguments than any
    // call has, for other functions.
    gmBoundNative m_bound = nullptr;
    i32 m_boundType = 0;
    i32 m_boundArgc = GM_NO_BOUND_ARGC;
    gmFunctionDebugInfo* m_debugInfo = nullptr;
    u8* m_byteCode = nullptr;
    // The code the interpreter runs (gmExecCode.h): same length and offsets as
    // m_byteCode. Thread instruction pointers and frame addresses point into it.
    u8* m_execCode = nullptr;
    i32 m_byteCodeLength = 0;
    i32 m_maxStackSize = 1;
    i32 m_numLocals = 0;
    i32 m_numParams = 0;
    i32 m_numParamsLocals = 0;
    i32 m_constantCount = 0;
    gmObject** m_constants = nullptr;

private:
    void FreeContents(gmMachine* machine);
};

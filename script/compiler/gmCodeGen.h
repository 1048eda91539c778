// The code generator: turns the code tree into byte code, one function at a
// time, and hands every finished function to a hooks object.
//
// Names resolve to a local slot, a member of `this` or a global; reads of
// compile-time globals become constants; jumps of every control statement are
// laid out here. With debugging on, line tables and the names of locals are
// recorded. One generator serves the whole process (compiles never overlap).
#pragma once
#include "script/compiler/gmByteCodeGen.h"
#include "script/compiler/gmCodeTree.h"
#include "script/gmFunctionInfo.h"

class gmMachine;
class gmMachineLog;

// Where finished functions go: the machine's hooks make function objects at
// once, the library writer serialises them. References are object addresses
// when CanEmbedObjects is true (written as 64-bit operands), else 32-bit
// numbers the reader resolves.
class gmCodeGenHooks {
public:
    virtual ~gmCodeGenHooks() = default;
    virtual bool BeginCompile(bool debug) = 0;
    virtual bool TakeFunction(const gmFunctionInfo& info) = 0;
    virtual bool EndCompile(int errorCount) = 0;
    // Reference of a new function (operand of pushfn); gmFunctionInfo::m_id
    // of the finished function carries it back.
    virtual u64 NewFunctionRef() = 0;
    // Reference of a name (getdot, setdot, getglobal, setglobal, getthis,
    // setthis, and pushfn_c / pushtbl_c of compile-time globals).
    virtual u64 SymbolRef(const char* text) = 0;
    // Reference of a string constant (pushstr).
    virtual u64 StringRef(const char* text) = 0;
    virtual bool CanEmbedObjects() = 0;
    virtual bool IsByteSwapped() { return false; }
};

class gmCodeGen {
public:
    static gmCodeGen* Instance();

    // The machine whose compile-time globals reads are folded against.
    void AttachMachine(gmMachine* machine) { m_machine = machine; }
    // Frees the loop, patch and function-state storage unless busy.
    void ReleaseMemory();
    // Generates the program rooted at root (a statement chain). Returns the
    // error count (0 or 1); 1 at once when a compile is already running.
    int GenerateProgram(gmSyntaxNode* root, gmCodeGenHooks* hooks, bool debug, gmMachineLog* log);
    // Back to idle after a compile.
    void ResetState();

    struct Impl;

private:
    gmCodeGen();
    ~gmCodeGen();
    gmMachine* m_machine = nullptr;
    Impl* m_impl;
};

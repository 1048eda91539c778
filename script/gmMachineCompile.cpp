// The machine's compile entry: parse, then generate code through hooks that
// turn every finished function into a function object at once.
#include "script/compiler/gmCodeGen.h"
#include "script/compiler/gmCodeTree.h"
#include "script/gmMachine.h"

namespace {
// Code-generation hooks for one compile. Each function object is created up front by
// NewFunctionRef, and its pointer travels through the generator as a u64. TakeFunction fills that
// object in as each function finishes and remembers the root for CompileFunction.
class gmHooks : public gmCodeGenHooks {
public:
    gmHooks(gmMachine* machine, const char* source, const char* fileName)
        : m_machine(machine), m_source(source), m_fileName(fileName)
    {
    }

    bool BeginCompile(bool debug) override
    {
        m_debug = debug;
        // Collection stays off for the whole compile, and the previous setting is kept for
        // EndCompile. The objects handed to the generator as raw u64 refs are held by nothing else
        // until the program is finished.
        m_gcWasEnabled = m_machine->EnableGC(false);
        // Source text is registered only for debug builds, so m_sourceId stays 0 otherwise and
        // every function gets that id.
        if (debug) m_sourceId = m_machine->AddSourceCode(m_source, m_fileName);
        return true;
    }
    bool TakeFunction(const gmFunctionInfo& info) override
    {
        // m_id carries the pointer that NewFunctionRef returned; a null id fails the function.
        gmFunctionObject* f = static_cast<gmFunctionObject*>(info.m_id);
        if (!f) return false;
        // Only the function marked as root is returned by CompileFunction; if no info is marked,
        // m_root stays null and the compile counts as failed.
        if (info.m_root) m_root = f;
        return f->Init(m_machine, m_debug, info, m_sourceId);
    }
    bool EndCompile(int errorCount) override
    {
        m_errors = errorCount;
        // The only place that undoes the EnableGC(false) of BeginCompile.
        m_machine->EnableGC(m_gcWasEnabled);
        return true;
    }
    u64 NewFunctionRef() override { return reinterpret_cast<uintptr_t>(m_machine->NewFunction(nullptr)); }
    u64 SymbolRef(const char* text) override
    {
        // Symbols get persistent strings and string literals get plain ones; both reach the
        // generator as pointer-valued u64 refs.
        return reinterpret_cast<uintptr_t>(m_machine->NewPersistentString(text));
    }
    u64 StringRef(const char* text) override { return reinterpret_cast<uintptr_t>(m_machine->NewString(text)); }
    bool CanEmbedObjects() override { return true; }

    gmFunctionObject* m_root = nullptr;
    int m_errors = 0;

private:
    gmMachine* m_machine;
    const char* m_source;
    const char* m_fileName;
    bool m_debug = false;
    bool m_gcWasEnabled = true;
    u32 m_sourceId = 0;
};
}  // namespace

// Parses, then generates code through gmHooks, and returns the root function or null. When errors
// is given, it receives 0 on success or an error count of at least 1.
gmFunctionObject* gmMachine::CompileFunction(const char* source, int* errors, const char* fileName)
{
    if (errors) *errors = 0;
    gmSyntaxTree& tree = gmSyntaxTree::Get();
    // The syntax tree is a single shared instance, so a compile started while another holds it
    // fails at once with one error.
    if (tree.IsBusy()) {
        if (errors) *errors = 1;
        return nullptr;
    }
    // A null source compiles as empty text; the hooks get the same substitute.
    const int parsed = tree.Parse(source ? source : "", &m_log);
    if (parsed != 0) {
        // The tree is released on every path once Parse has run.
        tree.Release();
        if (errors) *errors = 1;
        return nullptr;
    }
    gmHooks hooks(this, source ? source : "", fileName);
    gmCodeGen* gen = gmCodeGen::Instance();
    gen->AttachMachine(this);
    const int generated = gen->GenerateProgram(tree.GetRoot(), &hooks, m_debug, &m_log);
    tree.Release();
    // The generator is also a shared instance, so it is reset after every generation, successful
    // or not.
    gen->ResetState();
    if (generated != 0 || !hooks.m_root) {
        // The generator's own count is used when it has one; a run with no errors that still
        // produced no root reports 1.
        if (errors) *errors = generated ? generated : 1;
        return nullptr;
    }
    return hooks.m_root;
}

/*
 * Turns a parsed syntax tree into byte code one function at a time and hands each finished
 * function to the caller's hooks. GenerateProgram prepares the shared Impl, opens a function state
 * for the top-level code, generates the root chain, appends ret and finishes it as "__main". Each
 * function literal takes its own state from a reusable ring, generates into it, finishes and pops
 * back. Loops collect break and continue jumps as chains in one shared patch list and patch them
 * when the loop closes. Nodes led by a child are generated iteratively through the chain vector.
 * The busy flag that GenerateProgram sets is cleared only by ResetState, so ResetState must run
 * before the next compile or ReleaseMemory can act.
 */
#include "script/compiler/gmCodeGen.h"

#include "script/gmMachine.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// A later global or member declaration of the same name keeps any slot already given.
struct VariableEntry {
    i32 slot;     // -1 when the name has no local slot
    i32 scope;    // gmScope
    const char* name;
};

// kind decides whether break and continue are allowed: they are refused when the innermost context
// is kLoopThread.
struct LoopContext {
    i32 breaks;     // head of the break chain in the patch list, -1 when empty
    i32 continues;  // head of the continue chain
    i32 kind;       // 0 loop, 1 foreach ... in, 2 fork, spawn or cleanup block
};

// next is the index of the previous patch in the same chain, with -1 ending it, so the patches of
// several open loops interleave in one vector.
struct JumpPatch {
    u32 position;  // code position of the 4-byte operand
    i32 next;
};

// The state of one function being generated. byName's string_view keys point at the syntax nodes'
// own text, so the tree must outlive the state's use. line is the current source line that
// RecordLine stamps onto each instruction.
struct FunctionState {
    const char* debugName = nullptr;
    std::vector<VariableEntry> variables;
    // Index into variables by name: a function with tens of thousands of
    // locals or parameters finds each in constant time.
    std::unordered_map<std::string_view, size_t> byName;
    // The next free local slot. Parameters are declared first, so parameter i gets slot i.
    i32 slots = 0;
    gmByteCodeGen code;
    i32 line = 1;
    std::vector<gmLineEntry> lines;
};

enum : i32 { kLoopPlain = 0, kLoopForeach = 1, kLoopThread = 2 };

// The lowest address the generator's recursion may reach on this thread: its
// stack's bottom plus room for what a node's own code calls (the hooks make
// objects). The tree's depth bound keeps the recursion within any thread's
// stack in ordinary builds; this catches threads with small stacks and the
// sanitizer build's larger frames, failing as too deep a tree does.
const char* StackFloor()
{
    // Computed once per thread, on first use. pthread_attr_getstack gives the stack's lowest
    // address, and the floor lies margin bytes above it, where margin is the smaller of 128 KiB
    // and a third of the stack. An 8 MiB stack gives 128 KiB and a 192 KiB stack gives 64 KiB.
    // When the stack cannot be queried the floor is null and Gen skips the check.
    thread_local const char* floor = [] {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return static_cast<const char*>(nullptr);
        const bool known = pthread_attr_getstack(&attr, &base, &size) == 0;
        pthread_attr_destroy(&attr);
        if (!known || !base) return static_cast<const char*>(nullptr);
        const size_t margin = std::min<size_t>(128 * 1024, size / 3);
        return static_cast<const char*>(base) + margin;
    }();
    return floor;
}

}  // namespace

// All generation state, kept between compiles so that buffers are reused.
struct gmCodeGen::Impl {
    // unique_ptr keeps each state at a fixed address while the vector grows. This matters because
    // each state's emitter holds that address as its user data for RecordLine.
    std::vector<std::unique_ptr<FunctionState>> ring;
    // The index of the next state to use; while any state is in use, fs is ring[depth - 1].
    i32 depth = 0;  // states in use
    FunctionState* fs = nullptr;
    std::vector<LoopContext> loops;
    std::vector<JumpPatch> patches;
    gmCodeGenHooks* hooks = nullptr;
    gmMachineLog* log = nullptr;
    bool debug = false;
    gmMachine* machine = nullptr;
    int errors = 0;
    bool busy = false;
    // Shared by nested functions, so a function literal whose first statement is on the line of
    // the last line instruction emits no new one.
    i32 lastLine = 0;  // line of the last `line` instruction, per compile
    const char* stackFloor = nullptr;  // see StackFloor
    // Nodes of the chains being generated (see GenLeading), innermost last;
    // each generation works above the size it found.
    struct ChainEntry {
        gmSyntaxNode* node;
        i32 tosBefore;  // a call's stack depth before its code
    };
    std::vector<ChainEntry> chain;
    // Open jumps to the end of the else-if chains being generated.
    std::vector<u32> ifEnds;

    // --- errors -----------------------------------------------------------
    bool Fail(const char* format, i32 line, const char* text = nullptr)
    {
        // Always returns false, so callers can write return Fail(...). Without a log the message
        // is dropped. format receives the line, then text when one is given.
        if (log) {
            if (text) log->Print(format, line, text);
            else log->Print(format, line);
        }
        return false;
    }
    bool FailPlain(const char* message)
    {
        if (log) log->Print("%s", message);
        return false;
    }

    // --- function states --------------------------------------------------
    static void RecordLine(u32 position, void* user)
    {
        // user is the FunctionState that PushState passed to Reset. An entry that exactly repeats
        // the last one is skipped.
        FunctionState* s = static_cast<FunctionState*>(user);
        const gmLineEntry e{i32(position), s->line};
        if (!s->lines.empty() && s->lines.back().m_address == e.m_address && s->lines.back().m_lineNumber == e.m_lineNumber)
            return;
        s->lines.push_back(e);
    }

    void PushState()
    {
        // Reuses the state at depth, or adds a new one when all are in use.
        if (depth == i32(ring.size())) ring.push_back(std::make_unique<FunctionState>());
        FunctionState* s = ring[size_t(depth++)].get();
        s->variables.clear();
        s->byName.clear();
        s->lines.clear();
        s->slots = 0;
        s->debugName = nullptr;
        s->line = 1;
        s->code.Reset(s);
        s->code.SetSwapEndian(hooks->IsByteSwapped());
        // The callback must be set after Reset, which clears it. It is set only when debugging, so
        // line tables exist only then.
        if (debug) s->code.SetLineCallback(&RecordLine);
        fs = s;
    }
    void PopState()
    {
        // Reset keeps the buffer allocated for the next function that reuses this state. The
        // parent state becomes current again, or none after the top level.
        fs->code.Reset(nullptr);
        --depth;
        fs = depth > 0 ? ring[size_t(depth - 1)].get() : nullptr;
    }

    // --- emitting -----------------------------------------------------------
    gmByteCodeGen& Code() { return fs->code; }
    u32 Here() { return u32(fs->code.GetPosition()); }
    void Op(u32 op) { fs->code.PutOp(op); }
    void OpInt(u32 op, u32 operand) { fs->code.PutOpWithOperand(op, operand); }
    // When objects can be embedded, the full 64-bit reference is written (the in-memory layout);
    // otherwise only its low 32 bits are written.
    void OpRef(u32 op, u64 ref)
    {
        if (hooks->CanEmbedObjects()) fs->code.PutOpWithOperand64(op, ref);
        else fs->code.PutOpWithOperand(op, u32(ref));
    }
    // A jump whose target is not known yet; returns the operand position.
    u32 OpenJump(u32 op)
    {
        // The operand follows the 4-byte opcode word, so a jump opened at offset 40 returns 44.
        // The operand stays 0 until PatchJump writes the target.
        const u32 at = Here();
        fs->code.PutOpWithOperand(op, 0);
        return at + 4;
    }
    void PatchJump(u32 operandPosition, u32 target)
    {
        // Overwrites the operand in place and returns the write position to the end, so code
        // written after the jump is kept. Targets are byte offsets from the start of the
        // function's code.
        gmByteCodeGen& c = fs->code;
        const i32 end = c.GetPosition();
        c.SetPosition(i32(operandPosition));
        gmStreamWriteWord(c, target);
        c.SetPosition(end);
    }

    // --- loops --------------------------------------------------------------
    void PushLoop(i32 kind) { loops.push_back({-1, -1, kind}); }
    void PopLoop(u32 breakTarget, u32 continueTarget)
    {
        // The context is copied before pop_back. Every jump in the break chain gets breakTarget
        // and every jump in the continue chain gets continueTarget. The patch entries stay in the
        // list until the next compile clears it.
        const LoopContext ctx = loops.back();
        loops.pop_back();
        for (i32 i = ctx.breaks; i >= 0; i = patches[size_t(i)].next) PatchJump(patches[size_t(i)].position, breakTarget);
        for (i32 i = ctx.continues; i >= 0; i = patches[size_t(i)].next)
            PatchJump(patches[size_t(i)].position, continueTarget);
    }

    // --- names --------------------------------------------------------------
    VariableEntry* FindVariable(const char* name)
    {
        // The returned pointer points into variables and holds only until Declare next appends to
        // it.
        const auto found = fs->byName.find(name);
        return found == fs->byName.end() ? nullptr : &fs->variables[found->second];
    }
    i32 Declare(const char* name, i32 scope)
    {
        // A known name takes the new scope, and gets a slot if it becomes local without one; an
        // existing slot is kept. The result is the slot, or -1 for a non-local name. Example:
        // declaring a name local gives slot 0; declaring it global then keeps slot 0 reserved;
        // declaring it local again returns 0.
        if (VariableEntry* v = FindVariable(name)) {
            v->scope = scope;
            if (scope == GM_SCOPE_LOCAL && v->slot < 0) v->slot = fs->slots++;
            return v->slot;
        }
        const i32 slot = scope == GM_SCOPE_LOCAL ? fs->slots++ : -1;
        fs->byName.emplace(name, fs->variables.size());
        fs->variables.push_back({slot, scope, name});
        return slot;
    }

    bool GlobalRead(const char* name)
    {
        // Without a machine, every undeclared name is read through getglobal. Names the machine
        // marks as compile-time globals are folded into the code when their current value is an
        // int, float, function or table. Ints and floats become immediate pushes. Functions and
        // tables become embedded addresses or, when objects cannot be embedded, the name's symbol
        // reference. Any other type, or a name with no value, falls back to getglobal.
        if (machine) {
            gmStringObject* s = machine->FindString(name);
            if (s && machine->IsCompileTimeGlobal(s)) {
                const gmVariable* v = machine->GetGlobals()->FindString(s);
                if (v) {
                    switch (v->m_type) {
                        case GM_INT: OpInt(BC_PUSHINT, u32(v->m_int)); return true;
                        case GM_FLOAT: OpInt(BC_PUSHFP, v->m_word0); return true;
                        case GM_FUNCTION:
                            if (hooks->CanEmbedObjects()) OpRef(BC_PUSHFN, reinterpret_cast<uintptr_t>(v->m_function));
                            else OpRef(BC_PUSHFN_C, hooks->SymbolRef(name));
                            return true;
                        case GM_TABLE:
                            if (hooks->CanEmbedObjects()) OpRef(BC_PUSHTBL_C, reinterpret_cast<uintptr_t>(v->m_table));
                            else OpRef(BC_PUSHTBL_C, hooks->SymbolRef(name));
                            return true;
                        default: break;
                    }
                }
            }
        }
        OpRef(BC_GETGLOBAL, hooks->SymbolRef(name));
        return true;
    }

    bool Read(gmSyntaxNode* id)
    {
        const char* name = id->value.text;
        // A dot name always reads a member of this. An undeclared name is read as a global, so
        // reading an unknown name is not an error here.
        if (id->flags & GM_NODE_DOT_NAME) {
            OpRef(BC_GETTHIS, hooks->SymbolRef(name));
            return true;
        }
        VariableEntry* v = FindVariable(name);
        if (!v) return GlobalRead(name);
        switch (v->scope) {
            case GM_SCOPE_LOCAL: OpInt(BC_GETLOCAL, u32(v->slot)); return true;
            case GM_SCOPE_MEMBER: OpRef(BC_GETTHIS, hooks->SymbolRef(name)); return true;
            case GM_SCOPE_GLOBAL: return GlobalRead(name);
            default: return FailPlain("internal error");
        }
    }

    bool Write(gmSyntaxNode* id, i32 line)
    {
        const char* name = id->value.text;
        if (id->flags & GM_NODE_DOT_NAME) {
            OpRef(BC_SETTHIS, hooks->SymbolRef(name));
            return true;
        }
        VariableEntry* v = FindVariable(name);
        // Unlike a read, an assignment to a name not declared in this function fails the compile.
        if (!v) return Fail("error (%d) assignment to un-scope-qualified variable ", line);
        switch (v->scope) {
            case GM_SCOPE_LOCAL: OpInt(BC_SETLOCAL, u32(v->slot)); return true;
            case GM_SCOPE_GLOBAL: OpRef(BC_SETGLOBAL, hooks->SymbolRef(name)); return true;
            case GM_SCOPE_MEMBER: OpRef(BC_SETTHIS, hooks->SymbolRef(name)); return true;
            default: return FailPlain("internal error");
        }
    }

    static bool IsIdentifier(const gmSyntaxNode* n)
    {
        return n && n->kind == GM_EXPRESSION && n->subkind == GM_EXPRESSION_IDENTIFIER;
    }
    static bool IsFunction(const gmSyntaxNode* n)
    {
        return n && n->kind == GM_EXPRESSION && n->subkind == GM_EXPRESSION_FUNCTION;
    }

    // --- generation ---------------------------------------------------------
    bool GenChain(gmSyntaxNode* n)
    {
        // Siblings are linked by next, and the first failure stops the chain.
        for (; n; n = n->next)
            if (!Gen(n)) return false;
        return true;
    }

    // A value; a function literal gets debugName when debugging.
    bool GenValue(gmSyntaxNode* n, const char* debugName)
    {
        // The line is set first so that the literal's pushfn carries it. debugName is the
        // assignment target or table key the literal is stored under.
        if (IsFunction(n)) {
            fs->line = n->line;
            return GenFunction(n, debugName);
        }
        return Gen(n);
    }

    // What every node's code starts with: its line becomes current, and when
    // debugging a `line` instruction marks a change of line.
    void Enter(const gmSyntaxNode* n)
    {
        // Block statements emit no line instruction; their statements do. Only debug compiles emit
        // them, and only when the line differs from the last one emitted in this compile.
        fs->line = n->line;
        const bool isBlock = n->kind == GM_STATEMENT && n->subkind == GM_STATEMENT_BLOCK;
        if (debug && !isBlock && n->line != lastLine) {
            Op(BC_LINE);
            lastLine = n->line;
        }
    }
    // And what it ends with: a value used as a statement is dropped.
    void Leave(const gmSyntaxNode* n)
    {
        if (n->flags & GM_NODE_DISCARD) Op(BC_POP);
    }

    bool Gen(gmSyntaxNode* n)
    {
        // A null child generates nothing, which optional parts rely on.
        if (!n) return true;
        // Before each node, this call's frame is compared with the thread's floor. Going below it
        // fails the compile with the same message as too deep a tree. __builtin_frame_address is a
        // GCC and Clang builtin.
        if (stackFloor && static_cast<const char*>(__builtin_frame_address(0)) < stackFloor)
            return Fail("error (%d) parser stack overflow", n->line);
        // A node with a lead child is handed over whole, and GenLeading does its own Enter and
        // Leave.
        if (gmSyntaxLeadChild(n)) return GenLeading(n);
        Enter(n);
        bool ok;
        switch (n->kind) {
            case GM_DECLARATION:
                if (n->subkind == GM_DECLARATION_VARIABLE) {
                    // A variable declaration only records the name and scope (the node's detail)
                    // and emits no code. A first child that is not an identifier records nothing.
                    if (IsIdentifier(n->children[0])) Declare(n->children[0]->value.text, n->detail);
                    ok = true;
                } else {
                    ok = false;  // a parameter outside a function head
                }
                break;
            case GM_STATEMENT: ok = GenStatement(n); break;
            case GM_EXPRESSION: ok = GenExpression(n); break;
            default: ok = FailPlain("internal error"); break;
        }
        if (!ok) return false;
        Leave(n);
        return true;
    }

    // Chains of nodes each led by the next (a + b + c ..., a.b.c, f()(),
    // a.f().g()) are generated in a loop, not by recursion: the part of every
    // node's code before its lead child from the outermost inwards, the
    // innermost lead, then the rest of every node's code from the innermost
    // outwards. The code is what recursion would give.
    bool GenLeading(gmSyntaxNode* n)
    {
        // mark is the chain size on entry. Nested chains started from After push above it and
        // remove their entries before returning. Example, a + b + c parsed as (a + b) + c: the
        // first loop enters both + nodes, outermost first, and generates a, the innermost lead.
        // The second loop runs After for a + b (b, add) and then for the outer node (c, add). The
        // code is a, b, add, c, add.
        const size_t mark = chain.size();
        gmSyntaxNode* lead = n;
        for (gmSyntaxNode* m = n; lead; m = lead) {
            Enter(m);
            // tosBefore is the depth before any of this node's code; a call's result is counted
            // from it.
            chain.push_back({m, Code().GetTos()});
            if (!Before(m)) {
                chain.resize(mark);
                return false;
            }
            lead = gmSyntaxLeadChild(m);
            // The loop stops at the first lead that has no lead child of its own, and that lead is
            // generated normally.
            if (!gmSyntaxLeadChild(lead)) {
                if (!Gen(lead)) {
                    chain.resize(mark);
                    return false;
                }
                break;
            }
        }
        for (size_t i = chain.size(); i-- > mark;) {
            const ChainEntry e = chain[i];  // After may generate more chains above
            if (!After(e.node, e.tosBefore)) {
                chain.resize(mark);
                return false;
            }
            // Leave runs after After, so a discarded chain drops its final value.
            Leave(e.node);
            chain.resize(i);
        }
        return true;
    }

    // The code of a chain node before its lead child (checks included).
    bool Before(gmSyntaxNode* n)
    {
        // For a call, this step fills the slot below the function that call reads as this. With an
        // explicit this, or for a dot call, nothing is pushed here, and After works on what the
        // lead child left. A callee that is a dot name or a member name pushes this; any other
        // callee pushes null.
        if (n->subkind == GM_EXPRESSION_CALL) {
            gmSyntaxNode* f = n->children[0];
            gmSyntaxNode* explicitThis = n->children[2];
            if (explicitThis) return true;
            if (f && f->IsOperation(GM_OP_DOT)) {
                if (!IsIdentifier(f->children[1])) return Fail("error (%d) illegal dot operator", f->line);
                return true;
            }
            if (IsIdentifier(f)) {
                const VariableEntry* v = (f->flags & GM_NODE_DOT_NAME) ? nullptr : FindVariable(f->value.text);
                if ((f->flags & GM_NODE_DOT_NAME) || (v && v->scope == GM_SCOPE_MEMBER)) Op(BC_PUSHTHIS);
                else Op(BC_PUSHNULL);
            } else {
                Op(BC_PUSHNULL);
            }
            return true;
        }
        // For operations only checks are made here: a dot needs an identifier name, and an index
        // needs an index expression.
        switch (n->detail) {
            case GM_OP_DOT:
                if (!IsIdentifier(n->children[1])) return Fail("error (%d) illegal dot operator", n->line);
                return true;
            case GM_OP_INDEX:
                if (!n->children[1]) return Fail("error (%d) no index specified for array subscript operator []", n->line);
                return true;
            default: return true;
        }
    }

    // The code of a chain node after its lead child.
    bool After(gmSyntaxNode* n, i32 tosBefore)
    {
        gmSyntaxNode* a = n->children[0];
        gmSyntaxNode* b = n->children[1];
        // For a call, the function goes on top of the lead's value. With an explicit this, the
        // callee expression is generated. For a dot call, the object is duplicated and the method
        // is read from the copy, so the object stays below as this. The arguments follow in order,
        // and their number becomes call's operand.
        if (n->subkind == GM_EXPRESSION_CALL) {
            if (n->children[2]) {
                if (!Gen(a)) return false;
            } else if (a && a->IsOperation(GM_OP_DOT)) {
                Op(BC_DUP);
                OpRef(BC_GETDOT, hooks->SymbolRef(a->children[1]->value.text));
            }
            u32 count = 0;
            for (gmSyntaxNode* arg = b; arg; arg = arg->next, ++count)
                if (!Gen(arg)) return false;
            // The arguments may have moved the current line. Setting it back makes the call
            // instruction's line entry name the call's own line.
            fs->line = n->line;
            OpInt(BC_CALL, count);
            // call counts 0 in the depth table, so the depth after it is set by hand to the depth
            // before the call's code plus one result. Example: at depth 2, this, f and three
            // arguments reach 7, and after the call the depth is 3.
            Code().SetTos(tosBefore + 1);
            return true;
        }
        const i32 op = n->detail;
        switch (op) {
            case GM_OP_DOT: OpRef(BC_GETDOT, hooks->SymbolRef(b->value.text)); return true;
            case GM_OP_POS:
            case GM_OP_NEG:
            case GM_OP_BIT_INV:
            case GM_OP_NOT:
            case GM_OP_IS_NULL:
            case GM_OP_IS_NOT_NULL: {
                // Indexed by op - GM_OP_POS, so GM_OP_POS through GM_OP_IS_NOT_NULL must stay
                // consecutive in this order.
                static const u32 kUnary[] = {BC_OP_POS, BC_OP_NEG, BC_BIT_INV, BC_OP_NOT, BC_ISNULL, BC_ISNOTNULL};
                Op(kUnary[op - GM_OP_POS]);
                return true;
            }
            case GM_OP_AND:
            case GM_OP_OR: {
                // The left value is on the stack. brzk (for and) or brnzk (for or) jumps to the
                // end, keeping that value, when it already decides the result. Otherwise the value
                // is popped and the right side's value takes its place. Example: for 0 && f(),
                // brzk jumps, 0 is the result and f is never called.
                const u32 toEnd = OpenJump(op == GM_OP_AND ? BC_BRZK : BC_BRNZK);
                Op(BC_POP);
                if (!Gen(b)) return false;
                PatchJump(toEnd, Here());
                return true;
            }
            default: {
                static const struct {
                    i32 op;
                    u32 code;
                } kBinary[] = {{GM_OP_INDEX, BC_GETIND}, {GM_OP_MUL, BC_OP_MUL},     {GM_OP_DIV, BC_OP_DIV},
                               {GM_OP_REM, BC_OP_REM},   {GM_OP_ADD, BC_OP_ADD},     {GM_OP_SUB, BC_OP_SUB},
                               {GM_OP_LT, BC_OP_LT},     {GM_OP_GT, BC_OP_GT},       {GM_OP_LTE, BC_OP_LTE},
                               {GM_OP_GTE, BC_OP_GTE},   {GM_OP_EQ, BC_OP_EQ},       {GM_OP_NEQ, BC_OP_NEQ},
                               {GM_OP_BIT_OR, BC_BIT_OR}, {GM_OP_BIT_XOR, BC_BIT_XOR}, {GM_OP_BIT_AND, BC_BIT_AND},
                               {GM_OP_SHL, BC_BIT_SHL},  {GM_OP_SHR, BC_BIT_SHR}};
                // The left operand is already on the stack; the right one is generated and the
                // matching opcode appended. An operator not in the table fails the compile.
                for (const auto& e : kBinary) {
                    if (e.op != op) continue;
                    if (!Gen(b)) return false;
                    Op(e.code);
                    return true;
                }
                return Fail("error (%d) unknown operator", n->line);
            }
        }
    }

    bool GenJumpStatement(gmSyntaxNode* n, bool isBreak)
    {
        // break and continue need an enclosing loop, and the innermost context must not be a fork,
        // spawn or cleanup block, so a jump never leaves such a block.
        if (loops.empty() || loops.back().kind == kLoopThread)
            return Fail(isBreak ? "error (%d) illegal break statement" : "error (%d) illegal continue statement", n->line);
        const u32 at = OpenJump(BC_BRA);
        LoopContext& ctx = loops.back();
        i32& head = isBreak ? ctx.breaks : ctx.continues;
        // The new patch links to the previous head and then becomes the head.
        patches.push_back({at, head});
        head = i32(patches.size()) - 1;
        return true;
    }

    bool GenStatement(gmSyntaxNode* n)
    {
        gmSyntaxNode** c = n->children;
        switch (n->subkind) {
            case GM_STATEMENT_RETURN:
                // Without a value, ret returns null. A function literal that is returned directly
                // gets no debug name.
                if (c[0]) {
                    if (!GenValue(c[0], nullptr)) return false;
                    Op(BC_RETV);
                } else {
                    Op(BC_RET);
                }
                return true;
            case GM_STATEMENT_BREAK: return GenJumpStatement(n, true);
            case GM_STATEMENT_CONTINUE: return GenJumpStatement(n, false);
            case GM_STATEMENT_IF: {
                // An else-if chain in a loop: each "if" whose else part is the
                // next leaves a jump to the chain's end open.
                const size_t mark = ifEnds.size();
                // Each link is laid out as condition, brz to the next link, then-part, bra to the
                // end. Example, if a {x} else if b {y} else {z}: a, brz L1, x, bra End, L1: b, brz
                // L2, y, bra End, L2: z, End. A last if without an else falls through to End with
                // no extra jump.
                for (gmSyntaxNode* m = n;;) {
                    if (!Gen(m->children[0])) return false;
                    const u32 toElse = OpenJump(BC_BRZ);
                    if (!Gen(m->children[1])) return false;
                    gmSyntaxNode* other = m->children[2];
                    if (!other) {
                        PatchJump(toElse, Here());
                        break;
                    }
                    ifEnds.push_back(OpenJump(BC_BRA));
                    PatchJump(toElse, Here());
                    if (!other->Is(GM_STATEMENT, GM_STATEMENT_IF)) {
                        if (!Gen(other)) return false;
                        break;
                    }
                    // The nested if is not passed through Gen, so its Enter is done here, and it
                    // gets no Leave.
                    Enter(other);
                    m = other;
                }
                // mark keeps if chains nested inside then-parts from patching these jumps.
                for (size_t i = ifEnds.size(); i-- > mark;) PatchJump(ifEnds[i], Here());
                ifEnds.resize(mark);
                return true;
            }
            case GM_STATEMENT_WHILE: {
                PushLoop(kLoopPlain);
                // The layout is top: condition, brz end, body, bra top, end. continue jumps to top
                // to test again, and break jumps to end.
                const u32 top = Here();
                if (!Gen(c[0])) return false;
                const u32 toEnd = OpenJump(BC_BRZ);
                if (!Gen(c[1])) return false;
                OpInt(BC_BRA, top);
                PatchJump(toEnd, Here());
                PopLoop(Here(), top);
                return true;
            }
            case GM_STATEMENT_DOWHILE: {
                // The body is c[1] and the condition c[0]. continue jumps to the condition, not
                // the body, and brnz repeats while the condition holds.
                PushLoop(kLoopPlain);
                const u32 top = Here();
                if (!Gen(c[1])) return false;
                const u32 cont = Here();
                if (!Gen(c[0])) return false;
                OpInt(BC_BRNZ, top);
                PopLoop(Here(), cont);
                return true;
            }
            case GM_STATEMENT_FOR: {
                // The layout is init, top: condition, brz end, body, cont: step, bra top, end.
                // continue goes to the step. Without a condition (c[1]) there is no exit jump, and
                // only break ends the loop.
                if (!Gen(c[0])) return false;
                PushLoop(kLoopPlain);
                const u32 top = Here();
                u32 toEnd = 0;
                if (c[1]) {
                    if (!Gen(c[1])) return false;
                    toEnd = OpenJump(BC_BRZ);
                }
                if (!Gen(c[3])) return false;
                const u32 cont = Here();
                if (!Gen(c[2])) return false;
                OpInt(BC_BRA, top);
                if (c[1]) PatchJump(toEnd, Here());
                PopLoop(Here(), cont);
                return true;
            }
            case GM_STATEMENT_FOREACH: {
                // The collection is pushed first. A missing key name uses the hidden local __t1,
                // so every keyless foreach in one function shares that slot, and -2 is pushed as
                // the first iterator value. The operand packs the key slot into the high 16 bits
                // and the value slot into the low 16: key slot 3 and value slot 1 give 0x00030001.
                // foreach pushes a flag that brz pops, leaving at zero. break and the loop's end
                // both land on endforeach, and continue re-runs foreach.
                if (!Gen(c[0])) return false;
                if (!IsIdentifier(c[1]) || (c[2] && !IsIdentifier(c[2]))) return FailPlain("internal error");
                const i32 valueSlot = Declare(c[1]->value.text, GM_SCOPE_LOCAL);
                const i32 keySlot = Declare(c[2] ? c[2]->value.text : "__t1", GM_SCOPE_LOCAL);
                PushLoop(kLoopForeach);
                OpInt(BC_PUSHINT, u32(-2));
                const u32 top = Here();
                OpInt(BC_FOREACH, (u32(keySlot) << 16) | (u32(valueSlot) & 0xFFFFu));
                const u32 toEnd = OpenJump(BC_BRZ);
                if (!Gen(c[3])) return false;
                OpInt(BC_BRA, top);
                const u32 end = Here();
                PatchJump(toEnd, end);
                Op(BC_ENDFOREACH);
                PopLoop(end, top);
                return true;
            }
            case GM_STATEMENT_FOREACHRANGE: {
                gmSyntaxNode* first = c[0];
                if (!IsIdentifier(c[1]) || !first) return FailPlain("internal error");
                // Three values are pushed: 0, then the range expressions. With two expressions,
                // first->next goes before first; with one, first is followed by 0. The top is
                // duplicated and stored into the loop variable before the first foreachrange. brnz
                // leaves on a true flag. break and the end reach pop2 and pop, which drop three
                // values, and continue re-runs foreachrange.
                OpInt(BC_PUSHINT, 0);
                if (first->next) {
                    if (!Gen(first->next) || !Gen(first)) return false;
                } else {
                    if (!Gen(first)) return false;
                    OpInt(BC_PUSHINT, 0);
                }
                Op(BC_DUP);
                const i32 slot = Declare(c[1]->value.text, GM_SCOPE_LOCAL);
                OpInt(BC_SETLOCAL, u32(slot));
                PushLoop(kLoopPlain);
                const u32 top = Here();
                OpInt(BC_FOREACHRANGE, u32(slot));
                const u32 toEnd = OpenJump(BC_BRNZ);
                if (!Gen(c[3])) return false;
                OpInt(BC_BRA, top);
                const u32 end = Here();
                PatchJump(toEnd, end);
                Op(BC_POP2);
                Op(BC_POP);
                PopLoop(end, top);
                return true;
            }
            case GM_STATEMENT_FORK:
            case GM_STATEMENT_SPAWN: {
                // The thread kind makes break and continue inside the block fail. c[2], or null,
                // is pushed, and fork or forkspawn sends the forking thread to End. The code from
                // there up to ret is the block's path. Both paths store the top into c[1]'s local,
                // or pop it when c[1] is not an identifier.
                PushLoop(kLoopThread);
                if (c[2]) {
                    if (!Gen(c[2])) return false;
                } else {
                    Op(BC_PUSHNULL);
                }
                const u32 toEnd = OpenJump(n->subkind == GM_STATEMENT_SPAWN ? BC_FORKSPAWN : BC_FORK);
                i32 slot = -1;
                if (IsIdentifier(c[1])) slot = Declare(c[1]->value.text, GM_SCOPE_LOCAL);
                if (slot >= 0) OpInt(BC_SETLOCAL, u32(slot));
                else Op(BC_POP);
                if (!Gen(c[0])) return false;
                Op(BC_RET);
                PatchJump(toEnd, Here());
                if (slot >= 0) OpInt(BC_SETLOCAL, u32(slot));
                else Op(BC_POP);
                // break and continue are refused inside, so both chains are empty and the targets
                // do not matter.
                PopLoop(Here(), Here());
                return true;
            }
            case GM_STATEMENT_CLEANUP: {
                PushLoop(kLoopThread);
                // cleanup's operand is the offset past the block. The block ends in ret, so its
                // code never runs into what follows.
                const u32 toEnd = OpenJump(BC_CLEANUP);
                if (!Gen(c[0])) return false;
                Op(BC_RET);
                PatchJump(toEnd, Here());
                PopLoop(Here(), Here());
                return true;
            }
            // A block is only its chain of statements; names are declared per function, not per
            // block.
            case GM_STATEMENT_BLOCK: return GenChain(c[0]);
            default: return FailPlain("internal error");
        }
    }

    bool GenExpression(gmSyntaxNode* n)
    {
        switch (n->subkind) {
            case GM_EXPRESSION_CONSTANT:
                switch (n->detail) {
                    case GM_CONSTANT_INT:
                        // 0 and 1 use the forms without an operand. Other ints are stored as their
                        // 32-bit two's-complement pattern.
                        if (n->value.intValue == 0) Op(BC_PUSHINT0);
                        else if (n->value.intValue == 1) Op(BC_PUSHINT1);
                        else OpInt(BC_PUSHINT, u32(n->value.intValue));
                        return true;
                    case GM_CONSTANT_FLOAT: {
                        u32 bits;
                        // The float's 4 bytes are copied, not converted, so the value is kept
                        // exactly.
                        std::memcpy(&bits, &n->value.floatValue, 4);
                        OpInt(BC_PUSHFP, bits);
                        return true;
                    }
                    case GM_CONSTANT_STRING: OpRef(BC_PUSHSTR, hooks->StringRef(n->value.text)); return true;
                    case GM_CONSTANT_NULL: Op(BC_PUSHNULL); return true;
                    default: return FailPlain("unkown constant type");
                }
            case GM_EXPRESSION_IDENTIFIER: return Read(n);
            case GM_EXPRESSION_THIS: Op(BC_PUSHTHIS); return true;
            case GM_EXPRESSION_OPERATION: return GenOperation(n);
            case GM_EXPRESSION_FUNCTION: return GenFunction(n, nullptr);
            case GM_EXPRESSION_TABLE: return GenTable(n);
            default: return FailPlain("internal error");
        }
    }

    // Assignments; the other operations are chain nodes (GenLeading).
    bool GenOperation(gmSyntaxNode* n)
    {
        switch (n->detail) {
            case GM_OP_ASSIGN: return GenAssign(n);
            case GM_OP_ASSIGN_IF_NULL: {
                // The target is read and tested with isnotnull, and the jump pops the flag. Only a
                // null target is assigned, and in that case GenAssign generates the target's
                // sub-expressions again.
                if (!Gen(n->children[0])) return false;
                Op(BC_ISNOTNULL);
                const u32 toEnd = OpenJump(BC_BRNZ);
                if (!GenAssign(n)) return false;
                PatchJump(toEnd, Here());
                return true;
            }
            default: return Fail("error (%d) unknown operator", n->line);
        }
    }

    bool GenAssign(gmSyntaxNode* n)
    {
        gmSyntaxNode* t = n->children[0];
        gmSyntaxNode* v = n->children[1];
        // For obj.name = v: the object, then the value, then setdot by name. A function literal
        // value takes the name as its debug name.
        if (t && t->IsOperation(GM_OP_DOT) && IsIdentifier(t->children[1])) {
            const char* name = t->children[1]->value.text;
            if (!Gen(t->children[0]) || !GenValue(v, name)) return false;
            OpRef(BC_SETDOT, hooks->SymbolRef(name));
            return true;
        }
        // For obj[i] = v written without an index, pushlastind supplies the collection's element
        // count as the index.
        if (t && t->IsOperation(GM_OP_INDEX)) {
            if (!Gen(t->children[0])) return false;
            if (t->children[1]) {
                if (!Gen(t->children[1])) return false;
            } else {
                Op(BC_PUSHLASTIND);
            }
            if (!GenValue(v, nullptr)) return false;
            Op(BC_SETIND);
            return true;
        }
        if (IsIdentifier(t)) {
            if (!GenValue(v, t->value.text)) return false;
            // After the value's code, the line is set back so that the store instruction's line
            // entry names the assignment.
            fs->line = n->line;
            return Write(t, n->line);
        }
        return Fail("error (%d) illegal l-value for '=' operator", n->line);
    }

    bool GenTable(gmSyntaxNode* n)
    {
        // Each field duplicates the new table, so the store consumes the copy and the table stays
        // for the next field. Positional fields count from 0 and skip keyed ones: {10, x = 5, 20}
        // stores 10 at 0, then x, then 20 at 1.
        Op(BC_PUSHTBL);
        i32 position = 0;
        for (gmSyntaxNode* field = n->children[0]; field; field = field->next) {
            Op(BC_DUP);
            if (field->IsOperation(GM_OP_FIELD)) {
                gmSyntaxNode* key = field->children[0];
                gmSyntaxNode* value = field->children[1];
                // Identifier and string keys both become named stores through the name's symbol.
                // Int and float keys are pushed as index values.
                if (IsIdentifier(key) || (key && key->IsConstant(GM_CONSTANT_STRING))) {
                    if (!GenValue(value, key->value.text)) return false;
                    OpRef(BC_SETDOT, hooks->SymbolRef(key->value.text));
                } else if (key && key->IsConstant(GM_CONSTANT_INT)) {
                    OpInt(BC_PUSHINT, u32(key->value.intValue));
                    if (!GenValue(value, nullptr)) return false;
                    Op(BC_SETIND);
                } else if (key && key->IsConstant(GM_CONSTANT_FLOAT)) {
                    u32 bits;
                    std::memcpy(&bits, &key->value.floatValue, 4);
                    OpInt(BC_PUSHFP, bits);
                    if (!GenValue(value, nullptr)) return false;
                    Op(BC_SETIND);
                } else {
                    // A null key stores nothing: the value is evaluated and dropped.
                    if (!GenValue(value, nullptr)) return false;
                    Op(BC_POP);
                    Op(BC_POP);
                }
            } else {
                OpInt(BC_PUSHINT, u32(position++));
                if (!Gen(field)) return false;
                Op(BC_SETIND);
            }
        }
        return true;
    }

    bool FinishFunction(bool root, i32 params, const char* name, u64 ref)
    {
        // info points into this call's local vectors and into the state's code buffer, which is
        // reused once the state is popped, so TakeFunction must copy whatever it keeps. Locals
        // exclude parameters: 5 slots with 2 parameters give 3 locals.
        FunctionState* s = fs;
        std::vector<const char*> symbols;
        std::vector<gmLineEntry> lines;
        gmFunctionInfo info;
        info.m_id = reinterpret_cast<void*>(uintptr_t(ref));
        info.m_root = root;
        info.m_byteCode = s->code.GetData();
        info.m_byteCodeLength = s->code.GetLength();
        info.m_numParams = params;
        info.m_numLocals = s->slots - params;
        info.m_maxStackSize = s->code.GetMaxTos();
        info.m_debugName = name;
        if (debug) {
            // Maps each slot to its name for the debugger. Declare never hands out a slot twice,
            // so each slot has at most one name.
            symbols.assign(size_t(s->slots), nullptr);
            for (const VariableEntry& v : s->variables)
                if (v.slot >= 0 && v.slot < s->slots) symbols[size_t(v.slot)] = v.name;
            info.m_symbols = symbols.empty() ? nullptr : symbols.data();
            lines = s->lines;
            // Entries are sorted by address, with equal addresses kept in recording order.
            // Consecutive entries with the same line are then merged into the first: (0,5), (8,5),
            // (12,6) become (0,5), (12,6).
            std::stable_sort(lines.begin(), lines.end(),
                             [](const gmLineEntry& a, const gmLineEntry& b) { return a.m_address < b.m_address; });
            std::vector<gmLineEntry> kept;
            for (const gmLineEntry& e : lines)
                if (kept.empty() || kept.back().m_lineNumber != e.m_lineNumber) kept.push_back(e);
            lines.swap(kept);
            info.m_lineInfoCount = i32(lines.size());
            info.m_lineInfo = lines.empty() ? nullptr : lines.data();
        }
        return hooks->TakeFunction(info);
    }

    bool GenFunction(gmSyntaxNode* n, const char* debugName)
    {
        // The reference is taken and pushfn written into the enclosing function before the new
        // state opens. Parameters are declared first as locals. A repeated name gets its earlier
        // slot, which differs from its position, and that is reported as already declared.
        const u64 ref = hooks->NewFunctionRef();
        OpRef(BC_PUSHFN, ref);
        PushState();
        fs->line = n->line;
        i32 params = 0;
        bool ok = true;
        for (gmSyntaxNode* p = n->children[0]; p && ok; p = p->next, ++params) {
            gmSyntaxNode* id = p->children[0];
            if (!IsIdentifier(id)) {
                ok = FailPlain("internal error");
                break;
            }
            if (Declare(id->value.text, GM_SCOPE_LOCAL) != params)
                ok = Fail("error (%d) parameter %s already declared", p->line, id->value.text);
        }
        // The body is generated only when every parameter was accepted. A trailing ret covers
        // bodies that fall off the end.
        if (ok) ok = Gen(n->children[1]);
        if (ok) {
            Op(BC_RET);
            ok = FinishFunction(false, params, debug ? debugName : nullptr, ref);
        }
        // The state is popped on failure too, so the enclosing function continues with its own
        // state.
        PopState();
        return ok;
    }
};

// The gmCodeGen owns its Impl and deletes it on destruction.
gmCodeGen::gmCodeGen() : m_impl(new Impl()) {}
gmCodeGen::~gmCodeGen() { delete m_impl; }

gmCodeGen* gmCodeGen::Instance()
{
    // One shared generator; its busy flag refuses a second compile until ResetState runs.
    static gmCodeGen instance;
    return &instance;
}

void gmCodeGen::ReleaseMemory()
{
    // Does nothing while busy is set, which includes the whole time after GenerateProgram until
    // ResetState. Otherwise the states are destroyed and the work vectors emptied; the next
    // compile rebuilds them.
    if (m_impl->busy) return;
    m_impl->ring.clear();
    m_impl->ring.shrink_to_fit();
    m_impl->loops = {};
    m_impl->patches = {};
    m_impl->chain = {};
    m_impl->ifEnds = {};
}

int gmCodeGen::GenerateProgram(gmSyntaxNode* root, gmCodeGenHooks* hooks, bool debug, gmMachineLog* log)
{
    Impl& g = *m_impl;
    // A busy generator, or missing hooks, returns 1 without calling any hook.
    if (g.busy || !hooks) return 1;
    g.busy = true;
    g.hooks = hooks;
    g.log = log;
    g.debug = debug;
    g.machine = m_machine;
    g.errors = 0;
    g.lastLine = 0;
    // The floor belongs to the calling thread and is looked up for each compile.
    g.stackFloor = StackFloor();
    g.loops.clear();
    g.patches.clear();
    g.chain.clear();
    g.ifEnds.clear();
    // BeginCompile and EndCompile bracket every compile that gets past the check above, whether it
    // fails or not.
    hooks->BeginCompile(debug);
    g.PushState();
    bool ok = g.GenChain(root);
    if (ok) {
        g.Op(BC_RET);
        // The top-level function takes its reference after all nested functions have taken theirs,
        // and it has no parameters.
        ok = g.FinishFunction(true, 0, "__main", hooks->NewFunctionRef());
    }
    // A failure can leave nested states open; all of them are popped before EndCompile.
    if (!ok) g.errors = 1;
    while (g.depth > 0) g.PopState();
    hooks->EndCompile(g.errors);
    // The result is 0 on success or 1 on any failure.
    return g.errors;
}

void gmCodeGen::ResetState()
{
    Impl& g = *m_impl;
    // Clears busy so the next GenerateProgram can run. The ring keeps its states for reuse, and
    // depth 0 makes the next PushState start from the first one.
    g.errors = 0;
    g.busy = false;
    g.hooks = nullptr;
    g.log = nullptr;
    g.loops.clear();
    g.patches.clear();
    g.depth = 0;
    g.fs = nullptr;
}

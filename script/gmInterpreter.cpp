// The byte-code interpreter: one computed-goto dispatch over the opcodes, the
// stack addressed through base and top registers, int and float operands of
// the arithmetic and comparison opcodes handled in line, everything else
// through the type registry's operators.
#include "engine/core/std_string.h"
#include "script/compiler/gmByteCode.h"
#include "script/gmExecCode.h"
#include "script/gmMachine.h"
#include "script/gmNativeCall.h"
#include "script/gmThread.h"
#include "script/gmTableObject.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

namespace {
GM_FORCEINLINE i32 ReadI32(const u8* p)
{
    i32 v;
    std::memcpy(&v, p, 4);
    return v;
}
GM_FORCEINLINE f32 ReadF32(const u8* p)
{
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}
template <typename T>
GM_FORCEINLINE T* ReadPtr(const u8* p)
{
    T* v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Values move as two 8-byte halves (payload words 0 and 1; word 2 with the
// type) and results are written as whole halves, so a value written by one
// instruction is read back by the next through store forwarding.
GM_FORCEINLINE void Copy(gmVariable* d, const gmVariable* s)
{
    u64 lo, hi;
    std::memcpy(&lo, reinterpret_cast<const u8*>(s), 8);
    std::memcpy(&hi, reinterpret_cast<const u8*>(s) + 8, 8);
    std::memcpy(reinterpret_cast<u8*>(d), &lo, 8);
    std::memcpy(reinterpret_cast<u8*>(d) + 8, &hi, 8);
}
GM_FORCEINLINE void Put(gmVariable* d, u64 lo, i32 type)
{
    const u64 hi = u64(u32(type)) << 32;
    std::memcpy(reinterpret_cast<u8*>(d), &lo, 8);
    std::memcpy(reinterpret_cast<u8*>(d) + 8, &hi, 8);
}
// The arguments of a call, as they are dropped while a collection cycle is
// open: each passes the store barrier.
[[gnu::noinline, gnu::cold]] void GreyDropped(gmGarbageCollector* gc, const gmVariable* args, i32 argc)
{
    for (const gmVariable* v = args; v < args + argc; ++v)
        if (gmIsRefType(v->m_type)) gc->GreyIfUnmarked(v->m_ref);
}

// What a direct entry returned, when the call does not end plainly: its
// status, or GM_OK with its result put in the receiver's slot (a killed
// thread keeps its stack until its outermost run returns).
[[gnu::noinline, gnu::cold]] int BoundReturned(gmVariable result, gmVariable* stack, ptrdiff_t argsAt)
{
    if (result.m_type < 0) return result.m_int;
    Copy(reinterpret_cast<gmVariable*>(reinterpret_cast<char*>(stack) + argsAt) - 2, &result);
    return GM_OK;
}

// Whether a direct entry's return is a status (a negative type): tested on
// the half that holds the type, as it comes back in its register.
GM_FORCEINLINE bool BoundStatus(const gmVariable& r)
{
    i64 hi;
    std::memcpy(&hi, reinterpret_cast<const u8*>(&r) + 8, 8);
    return hi < 0;
}
GM_FORCEINLINE void PutInt(gmVariable* d, i32 v) { Put(d, u64(u32(v)), GM_INT); }
GM_FORCEINLINE void PutNull(gmVariable* d) { Put(d, 0, GM_NULL); }
GM_FORCEINLINE void PutObject(gmVariable* d, const void* obj, i32 type) { Put(d, u64(reinterpret_cast<uintptr_t>(obj)), type); }
// Payload word 0 of an int or float result, with word 1 cleared.
GM_FORCEINLINE void PutWord0(gmVariable* d, u32 w) { d->m_bits = w; }
GM_FORCEINLINE u32 FloatBits(f32 f)
{
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Overwrites the value of a key already in table (value not null), with
// the store barrier on the value it replaces; false when the table's own
// store is needed (new key, deletion).
GM_FORCEINLINE bool StoreExisting(gmMachine* machine, gmTableObject* table, const gmVariable* slot,
                                  const gmVariable* value)
{
    if (!slot || value->m_type == GM_NULL) return false;
    gmVariable* s = const_cast<gmVariable*>(slot);
    if (gmIsRefType(s->m_type)) machine->GetGC()->GreyIfUnmarked(s->m_ref);
    table->NoteStored(*value);
    Copy(s, value);
    return true;
}

// What a kept slot holds for a key that is not there.
const gmVariable kNoGlobal{};

// Looks a name up in a table and keeps where it is in the name (see
// gmStringObject).
[[gnu::noinline]] const gmVariable* FindKept(const gmTableObject* table, gmStringObject* name)
{
    const gmVariable* v = table->FindString(name);
    name->m_keptSlot = v ? v : &kNoGlobal;
    name->m_keptStamp = table->m_layoutStamp;
    return name->m_keptSlot;
}

// A table's value for a name, kNoGlobal (null) when there is none, through
// the slot kept in the name: it holds while the table's keys and storage
// stay. For the globals, whose names rarely meet another table on the same
// path.
GM_FORCEINLINE const gmVariable* KeptSlot(const gmTableObject* table, gmStringObject* name)
{
    if (GM_LIKELY(name->m_keptStamp == table->m_layoutStamp)) return name->m_keptSlot;
    return FindKept(table, name);
}

// The member of a type's variables for a name (kNoGlobal when there is
// none) for a type whose members are read from them alone; null for a type
// that is not valid, or null, or has a getdot operator of its own. What it
// finds for a valid type is kept in the name for the type (null too).
[[gnu::noinline]] const gmVariable* FindKeptMember(const gmMachine* machine, i32 type, gmStringObject* name)
{
    if (type == GM_NULL || !machine->IsValidType(type)) return nullptr;
    const gmTableObject* vars = machine->GetTypeVariables(type);
    const gmVariable* v = nullptr;
    if (!machine->GetTypeNativeOperator(type, O_GETDOT)) {
        v = vars ? vars->FindString(name) : nullptr;
        if (!v) v = &kNoGlobal;
    }
    name->m_keptSlot = v;
    name->m_keptType = type;
    name->m_keptStamp = machine->MemberEpoch();
    return v;
}

// A member of a type's variables through the slot kept in the name: it
// holds while the machine's member epoch stays (see FindKeptMember).
GM_FORCEINLINE const gmVariable* KeptMember(const gmMachine* machine, i32 type, gmStringObject* name)
{
    if (GM_LIKELY(name->m_keptStamp == machine->MemberEpoch() && name->m_keptType == type)) return name->m_keptSlot;
    return FindKeptMember(machine, type, name);
}

// The accumulations other than a sum of the fused d = c op2 (b op k).
GM_FORCEINLINE u32 AccumulateRest(u32 op2, u32 z, u32 w)
{
    switch (op2) {
        case FX_ACC_SUB: return z - w;
        case FX_ACC_MUL: return z * w;
        case FX_ACC_BAND: return z & w;
        case FX_ACC_BOR: return z | w;
        default: return z ^ w;
    }
}

// What a failing instruction logs before its exception, so that the report
// of the error says what went wrong. Out of line: only failures reach them.
const char* TypeLabel(const gmMachine* machine, i32 type)
{
    const char* name = machine->TypeNameOf(type);
    return name && *name ? name : "an unknown type";
}

const char* OperatorSymbol(i32 op)
{
    static const char* const kSymbols[O_MAXOPERATORS] = {
        ".", ".", "[]", "[]", "+", "-", "*", "/", "%", "|", "^", "&",
        "<<", ">>", "~", "<", ">", "<=", ">=", "==", "!=", "-", "+", "!",
    };
    return op >= 0 && op < O_MAXOPERATORS ? kSymbols[op] : "?";
}

[[gnu::noinline, gnu::cold]] void FaultCall(gmThread* t, i32 type)
{
    t->LogFormat("attempt to call %s (not a function)", TypeLabel(t->GetMachine(), type));
}

[[gnu::noinline, gnu::cold]] void FaultMember(gmThread* t, bool write, const gmStringObject* name, i32 type,
                                              const char* why)
{
    t->LogFormat("%s of member '%s' of %s%s", write ? "write" : "read",
                 orm::ShownInLine(name ? name->GetString() : "").c_str(), TypeLabel(t->GetMachine(), type), why);
}

[[gnu::noinline, gnu::cold]] void FaultIndex(gmThread* t, bool write, i32 type, const char* why)
{
    t->LogFormat("index %s of %s%s", write ? "write" : "read", TypeLabel(t->GetMachine(), type), why);
}

[[gnu::noinline, gnu::cold]] void FaultOperator(gmThread* t, i32 op, i32 typeA, i32 typeB)
{
    gmMachine* m = t->GetMachine();
    if (typeB < 0)
        t->LogFormat("no operator %s for %s", OperatorSymbol(op), TypeLabel(m, typeA));
    else
        t->LogFormat("no operator %s for %s and %s", OperatorSymbol(op), TypeLabel(m, typeA), TypeLabel(m, typeB));
}

// The name a native function goes by: a global, a member of a global table
// or a method of a type; empty when none is found.
std::string NativeName(gmMachine* m, const gmFunctionObject* f)
{
    auto search = [&](gmTableObject* table, const char* owner, int depth, std::string& out, auto& self) -> bool {
        if (!table) return false;
        i32 it = -2;
        gmVariable k, v;
        while (table->NextEntry(it, k, v)) {
            if (!k.IsString()) continue;
            if (v.IsFunction() && v.m_function == f) {
                out = owner && *owner ? std::string(owner) + "." + k.m_string->GetString() : k.m_string->GetString();
                return true;
            }
            if (depth > 0 && v.IsTable() && self(v.m_table, k.m_string->GetString(), depth - 1, out, self)) return true;
        }
        return false;
    };
    std::string name;
    if (search(m->GetGlobals(), "", 1, name, search)) return name;
    for (i32 type = 0; type < m->TypeCount(); ++type)
        if (search(m->GetTypeVariables(type), m->TypeNameOf(type), 0, name, search)) return name;
    return name;
}

[[gnu::noinline, gnu::cold]] void FaultNative(gmThread* t, const gmFunctionObject* f)
{
    const std::string name = NativeName(t->GetMachine(), f);
    if (name.empty())
        t->LogFormat("a native function failed");
    else
        t->LogFormat("%s() failed", orm::ShownInLine(name).c_str());
}

// What a native threw, as one line's words: the exception's type and its own
// text.
std::string ThrownText()
{
    std::string type = "an exception";
    if (const std::type_info* info = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = status == 0 && demangled ? demangled : info->name();
        std::free(demangled);
    }
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return type + " (out of memory)";
    } catch (const std::exception& e) {
        return type + ": " + e.what();
    } catch (...) {
        return type;
    }
}

// The interpreter's dispatch tables (one label per low byte of an opcode
// word): the one it dispatches through and the two it is set from, for
// running and for stopping. The interpreter publishes them at its first run.
constexpr int kDispatchSize = 256;
struct DispatchTables {
    const void** live;
    const void* const* run;
    const void* const* stop;
};
std::atomic<const DispatchTables*> g_dispatch{nullptr};
static_assert(std::atomic<const DispatchTables*>::is_always_lock_free, "stop requests come from signal handlers");

void SetDispatch(const DispatchTables& t, bool stop)
{
    const void* const* from = stop ? t.stop : t.run;
    for (int i = 0; i < kDispatchSize; ++i)
        std::atomic_ref<const void*>(t.live[i]).store(from[i], std::memory_order_relaxed);
}

[[gnu::noinline, gnu::cold]] void PublishDispatch(const DispatchTables* t)
{
    g_dispatch.store(t);
    // A request made before the tables were known sets them now; one made
    // meanwhile sets them itself (both see the other's store).
    if (gmMachine::IsStopRequested()) SetDispatch(*t, true);
}

[[gnu::noinline, gnu::cold]] void FaultText(gmThread* t, const char* what, i32 type, const char* why)
{
    t->LogFormat("%s%s%s", what, TypeLabel(t->GetMachine(), type), why);
}
}  // namespace

void gmMachine::RequestStop()
{
    s_stopRequested.store(true);
    if (const DispatchTables* t = g_dispatch.load()) SetDispatch(*t, true);
}

void gmMachine::ClearStopRequest()
{
    s_stopRequested.store(false);
    if (const DispatchTables* t = g_dispatch.load()) {
        SetDispatch(*t, false);
        // A request that came while the table was being set back.
        if (IsStopRequested()) SetDispatch(*t, true);
    }
}

namespace {

// The line of a native that threw: its name, when one is found, and what it
// threw.
void LogThrown(gmThread* thread, const gmFunctionObject* f)
{
    const std::string what = ThrownText();
    const std::string name = f ? NativeName(thread->GetMachine(), f) : std::string();
    if (name.empty())
        thread->LogFormat("a native call failed: it threw %s", orm::ShownInLine(what).c_str());
    else
        thread->LogFormat("%s() failed: it threw %s", orm::ShownInLine(name).c_str(), orm::ShownInLine(what).c_str());
}

const gmFunctionObject* NativeIn(const gmVariable& v)
{
    return v.m_type == GM_FUNCTION && v.m_function && v.m_function->m_native ? v.m_function : nullptr;
}

// The native a run was calling when something was thrown, from what the
// interpreter wrote down before the call: a plain entry runs with the
// thread's base at its arguments (the function in the slot below) and the
// caller's base kept aside; a bound method's direct entry runs with the
// stack's top written down, its arguments just below and, below them, the
// method and the receiver of its type. Null when neither is found.
const gmFunctionObject* ThrowingNative(const gmThread* t)
{
    const gmVariable* stack = t->GetBottom();
    if (t->m_nativeCallerBase >= 0 && t->m_base >= 1)
        if (const gmFunctionObject* f = NativeIn(stack[t->m_base - 1])) return f;
    for (i32 k = t->m_top - 1; k >= 1 && k >= t->m_base; --k) {
        const gmFunctionObject* f = NativeIn(stack[k]);
        if (f && f->m_bound && stack[k - 1].m_type == f->m_boundType) return f;
    }
    return nullptr;
}

// Inside the handler of a run that something thrown ended: the line naming
// the native, then what the exception label of the interpreter does (the
// machine's report, the thread killed). The interpreter wrote down the
// stack's top and the instruction before the call, so the report shows the
// call stack as it was.
[[gnu::cold, gnu::noinline]] gmThreadState ThrownInRun(gmThread* thread)
{
    LogThrown(thread, ThrowingNative(thread));
    gmMachine* machine = thread->GetMachine();
    if (gmMachineCallback) gmMachineCallback(machine, MC_THREAD_EXCEPTION, thread);
    if (thread->m_state != GM_THREAD_KILLED) machine->SetThreadState(thread, GM_THREAD_KILLED);
    return GM_THREAD_KILLED;
}

}  // namespace

int gmNativeThrew(gmThread* thread, i32 functionSlot)
{
    LogThrown(thread, NativeIn(thread->GetBottom()[functionSlot]));
    return GM_EXCEPTION;
}

gmThreadState gmThread::Execute(gmVariable* returnValue)
{
    gmThread* previous = m_machine->GetCurrentThread();
    m_machine->SetCurrentThread(this);
    ++m_executing;
    ++m_machine->m_nativeNesting;
    // A C++ exception that a native called by this run lets out ends the
    // thread here (see ThrownInRun), as a script error would; the calls
    // themselves carry no handler, so they cost what they always did.
    gmThreadState state;
    try {
        state = Interpret(returnValue);
    } catch (...) {
        state = ThrownInRun(this);
    }
    --m_machine->m_nativeNesting;
    --m_executing;
    m_machine->SetCurrentThread(previous);
    // Killed while it ran: now that nothing runs on it, it is reset and cached.
    if (m_executing == 0 && m_retirePending) m_machine->RetireThread(this);
    return state;
}

gmThreadState gmThread::Interpret(gmVariable* returnValue)
{
    gmMachine* const machine = m_machine;
    if (m_parentId != 0 && !machine->FindThread(m_parentId)) {
        machine->SetThreadState(this, GM_THREAD_KILLED);
        return GM_THREAD_KILLED;
    }
    if (m_state != GM_THREAD_RUNNING) return m_state;
    if ((machine->m_runMask & m_modeMask & 0xFFFFFFu) == 0) return GM_THREAD_RUNNING;

    // The dispatch labels in opcode order. GM_BRANCHING wraps every opcode
    // that can take a branch: a branch, a comparison or an int constant (each
    // branches at once when a brz or brnz follows), a fused test and branch.
#define GM_FX_CB_LABELS(C) GM_BRANCHING(L_FX_LKCBZ_##C), GM_BRANCHING(L_FX_LKCBNZ_##C),
#define GM_FX_FOR_LABELS(C) GM_BRANCHING(L_FX_FORZ_##C), GM_BRANCHING(L_FX_FORNZ_##C),
#define GM_FX_LLCB_LABELS(C) GM_BRANCHING(L_FX_LLCBZ_##C), GM_BRANCHING(L_FX_LLCBNZ_##C),
#define GM_FX_A_LABELS(A) &&L_FX_LKAS_##A, &&L_FX_LKA_##A, &&L_FX_KA_##A, &&L_FX_AS_##A, &&L_FX_LLA_##A,
#define GM_FX_ACC_LABELS(A) &&L_FX_ACCK_##A,
#define GM_FX_TLAS_LABELS(A) &&L_FX_TLAS_##A,
#define GM_NOP_LABELS_4 &&L_NOP, &&L_NOP, &&L_NOP, &&L_NOP,
#define GM_NOP_LABELS_16 GM_NOP_LABELS_4 GM_NOP_LABELS_4 GM_NOP_LABELS_4 GM_NOP_LABELS_4
#define GM_NOP_LABELS_75                                                            \
    GM_NOP_LABELS_16 GM_NOP_LABELS_16 GM_NOP_LABELS_16 GM_NOP_LABELS_16                  \
    GM_NOP_LABELS_4 GM_NOP_LABELS_4 &&L_NOP, &&L_NOP, &&L_NOP,
#define GM_DISPATCH_LABELS                                                                        \
    &&L_GETDOT, &&L_SETDOT, &&L_GETIND, &&L_SETIND, &&L_OP_ADD, &&L_OP_SUB, &&L_OP_MUL, &&L_OP_DIV,  \
    &&L_OP_REM, &&L_BIT_OR, &&L_BIT_XOR, &&L_BIT_AND, &&L_BIT_SHL, &&L_BIT_SHR, &&L_BIT_INV,         \
    GM_BRANCHING(L_OP_LT), GM_BRANCHING(L_OP_GT), GM_BRANCHING(L_OP_LTE), GM_BRANCHING(L_OP_GTE),    \
    GM_BRANCHING(L_OP_EQ), GM_BRANCHING(L_OP_NEQ), &&L_OP_NEG, &&L_OP_POS, &&L_OP_NOT, &&L_NOP,      \
    &&L_LINE, GM_BRANCHING(L_BRA), GM_BRANCHING(L_BRZ), GM_BRANCHING(L_BRNZ), GM_BRANCHING(L_BRZK),  \
    GM_BRANCHING(L_BRNZK), &&L_CALL, &&L_RET, &&L_RETV, &&L_FOREACH, &&L_POP, &&L_POP2, &&L_DUP,     \
    &&L_DUP2, &&L_SWAP, &&L_PUSHNULL, GM_BRANCHING(L_PUSHINT), GM_BRANCHING(L_PUSHINT0),             \
    GM_BRANCHING(L_PUSHINT1), &&L_PUSHFP, &&L_PUSHSTR, &&L_PUSHTBL, &&L_PUSHTBL_C, &&L_PUSHFN,       \
    &&L_PUSHFN, &&L_PUSHTHIS, &&L_GETLOCAL, &&L_SETLOCAL, &&L_GETGLOBAL, &&L_SETGLOBAL, &&L_GETTHIS, \
    &&L_SETTHIS, &&L_ISNULL, &&L_ISNOTNULL, &&L_FORK, &&L_FOREACHRANGE, &&L_PUSHLASTIND,            \
    &&L_CLEANUP, &&L_FORKSPAWN, &&L_POP2,                                                            \
    GM_FUSED_CMP(GM_FX_CB_LABELS)                                                                    \
    GM_FUSED_ARITH(GM_FX_A_LABELS)                                                                   \
    &&L_FX_LL, &&L_FX_LGETDOT, &&L_FX_LLGETIND,                                                      \
    GM_FUSED_ARITH(GM_FX_ACC_LABELS)                                                                 \
    GM_FUSED_ARITH(GM_FX_TLAS_LABELS)                                                                \
    &&L_FX_LDUPGETDOT, &&L_FX_CALLPOP, &&L_FX_NULLGETGLOBAL,                                         \
    GM_FUSED_CMP(GM_FX_FOR_LABELS)                                                                   \
    GM_FUSED_CMP(GM_FX_LLCB_LABELS)                                                                  \
    &&L_FX_LRETV,                                                                                    \
    &&L_FX_DUPGETDOT, &&L_FX_GDUPGETDOT, &&L_FX_LGETGLOBAL,                                          \
    /* The rest of the 256 low-byte values run as nop, so that the */                               \
    /* dispatch needs no range check. */                                                             \
    GM_NOP_LABELS_75
    // kDispatch is the table every instruction dispatches through: kRun while
    // no stop is requested, kStop while one is (a request rewrites it, see
    // gmMachine::RequestStop). kStop sends every opcode that can take a branch
    // to stop_requested, so a running loop checks nothing for a stop. The
    // first instruction of a run dispatches through kRun: a stopped thread
    // goes on at least one instruction a run.
#define GM_BRANCHING(L) &&L
    static const void* const kRun[] = {GM_DISPATCH_LABELS};
    static const void* kDispatch[] = {GM_DISPATCH_LABELS};
#undef GM_BRANCHING
#define GM_BRANCHING(L) &&stop_requested
    static const void* const kStop[] = {GM_DISPATCH_LABELS};
#undef GM_BRANCHING
    static_assert(FX_END + 75 == 256, "one label per low-byte value: adjust the nop filler");
    static_assert(sizeof(kRun) / sizeof(kRun[0]) == kDispatchSize, "one label per low-byte value");
    static_assert(sizeof(kDispatch) == sizeof(kRun) && sizeof(kStop) == sizeof(kRun));
    static const DispatchTables kTables = {kDispatch, kRun, kStop};
    if (GM_UNLIKELY(g_dispatch.load(std::memory_order_acquire) != &kTables)) PublishDispatch(&kTables);
#undef GM_DISPATCH_LABELS
#undef GM_FX_CB_LABELS
#undef GM_FX_A_LABELS
#undef GM_FX_FOR_LABELS
#undef GM_FX_LLCB_LABELS
#undef GM_FX_ACC_LABELS
#undef GM_FX_TLAS_LABELS
#undef GM_NOP_LABELS_4
#undef GM_NOP_LABELS_16
#undef GM_NOP_LABELS_75

    gmVariable* base = m_stack + m_base;
    gmVariable* top = m_stack + m_top;
    if (m_base < 2 || base[-1].m_type != GM_FUNCTION || !base[-1].m_function ||
        base[-1].m_function->m_native) {
        machine->SetThreadState(this, GM_THREAD_KILLED);
        return GM_THREAD_KILLED;
    }
    const u8* code = base[-1].m_function->m_execCode;
    const u8* ip = m_instruction ? m_instruction : code;
    gmTableObject* const globals = machine->GetGlobals();
    gmGarbageCollector* const gc = machine->GetGC();

    // Working state shared by the slow paths.
    i32 oper = 0;           // operator number of a generic operator
    i32 argc = 0;           // argument count of a call
    gmFunctionObject* callee = nullptr;  // the function of a call
    u8 discard = 0;         // the call's result is not kept (1); for a native: the
                            // pop after the call is done with it when it returns
                            // plainly (2)
    gmStringObject* name = nullptr;
    // A native call's state while it runs and finishes.
    int nativeStatus = 0;  // what the native returned
    i32 nativeBase = 0;    // stack index of its first argument
    i32 callerBase = 0;    // the caller's base
    // A direct call's: where its arguments start (bytes into the stack), and
    // its argument count and instruction pointer, which only its slower ends
    // read back (kept in memory, so that a plain return reloads nothing).
    ptrdiff_t directArgsAt = 0;
    volatile i32 directArgc = 0;
    const u8* volatile directIp = nullptr;
    u32 logMark = 0;       // the log's length before the call: a native that
                           // fails without a word is given one
    i32 imm = 0;            // the constant of a pushint
    u32 opw = 0;            // the opcode word being run (fused opcodes keep flags in it)

#define SYNC() (m_top = i32(top - m_stack), m_instruction = ip)
#define RELOAD() (base = m_stack + m_base, top = m_stack + m_top)
#define DISPATCH()                                                                \
    do {                                                                          \
        std::memcpy(&opw, ip, 4);                                                 \
        ip += 4;                                                                  \
        goto* std::atomic_ref<const void*>(kDispatch[opw & 0xFFu]).load(std::memory_order_relaxed); \
    } while (0)
// A taken branch.
#define BRANCH_TO(OFFSET)                                     \
    do {                                                      \
        ip = code + (OFFSET);                                 \
        DISPATCH();                                           \
    } while (0)

// A bound method called on a live wrapper of its class, with no collection
// waiting for a safe point, goes straight to its direct entry with the frame
// left as the caller's. A plain return is finished here: the result goes to
// its slot (unless STORE is 0: the pop after the call drops it), the
// arguments are dropped (passing the store barrier while a collection cycle
// is open), and with DISCARD 2 the pop after the call goes too. Anything
// else finishes as the full native call does; a receiver that does not fit
// goes on to the full entry, which says what is wrong.
#define BOUND_DIRECT_CALL(F, DISCARD, STORE)                                                     \
    do {                                                                                         \
        gmVariable* const args_ = top - argc;                                                    \
        const gmVariable* self_ = args_ - 2;                                                     \
        void* object_;                                                                           \
        if (GM_LIKELY(self_->m_type == (F)->m_boundType && self_->m_user &&                      \
                      (object_ = self_->m_user->m_user) != nullptr && !machine->SafePointWanted())) { \
            SYNC();                                                                              \
            directArgsAt = reinterpret_cast<char*>(args_) - reinterpret_cast<char*>(m_stack);     \
            directArgc = argc;                                                                   \
            directIp = ip;                                                                       \
            logMark = machine->GetLog().AddedCount();                                            \
            const gmVariable result_ = (F)->m_bound(object_, args_, argc, this);                 \
            if (GM_LIKELY(!BoundStatus(result_) && m_state != GM_THREAD_KILLED && m_frame)) {    \
                gmVariable* const slot_ =                                                        \
                    reinterpret_cast<gmVariable*>(reinterpret_cast<char*>(m_stack) + directArgsAt) - 2; \
                if (GM_UNLIKELY(!gc->m_cycleComplete)) GreyDropped(gc, slot_ + 2, directArgc);   \
                if (STORE) Copy(slot_, &result_);                                                \
                top = slot_ + 1 - ((DISCARD) != 0);                                              \
                ip += ((DISCARD) & 2u) * 2;                                                      \
                DISPATCH();                                                                      \
            }                                                                                    \
            nativeStatus = BoundReturned(result_, m_stack, directArgsAt);                        \
            goto bound_returned;                                                                 \
        }                                                                                        \
    } while (0)

    // A condition: when the next instruction is brz or brnz it branches at
    // once, without the condition passing through the stack.
#define PUSH_CONDITION(AT, R)                                                   \
    do {                                                                        \
        const bool r_ = (R);                                                    \
        u32 n_;                                                                 \
        std::memcpy(&n_, ip, 4);                                                \
        if (n_ == BC_BRZ || n_ == BC_BRNZ) {                                    \
            top = (AT);                                                         \
            if (r_ != (n_ == BC_BRZ)) {                                         \
                BRANCH_TO(ReadI32(ip + 4));                                     \
            }                                                                   \
            ip += 8;                                                            \
            DISPATCH();                                                         \
        }                                                                       \
        PutInt((AT), r_ ? 1 : 0);                                               \
        top = (AT) + 1;                                                         \
        DISPATCH();                                                             \
    } while (0)
    // An int result over an int operand at AT: stored straight into a local
    // when a setlocal follows.
#define PUSH_INT_RESULT(AT, V)                                                  \
    do {                                                                        \
        const i32 v_ = (V);                                                     \
        u32 n_;                                                                 \
        std::memcpy(&n_, ip, 4);                                                \
        if (n_ == BC_SETLOCAL) {                                                \
            gmVariable* l_ = base + ReadI32(ip + 4);                            \
            if (GM_UNLIKELY(!gc->m_cycleComplete) && gmIsRefType(l_->m_type))   \
                gc->GreyIfUnmarked(l_->m_ref);                                  \
            PutInt(l_, v_);                                                     \
            top = (AT);                                                         \
            ip += 8;                                                            \
            DISPATCH();                                                         \
        }                                                                       \
        PutWord0((AT), u32(v_));                                                \
        top = (AT) + 1;                                                         \
        DISPATCH();                                                             \
    } while (0)

    std::memcpy(&opw, ip, 4);
    ip += 4;
    goto* kRun[opw & 0xFFu];

    // --- arithmetic --------------------------------------------------------
#define INT_BINARY(LABEL, OPNUM, EXPR)                                          \
    LABEL : {                                                                   \
        gmVariable* a = top - 2;                                                \
        if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT)) {          \
            const i32 x = a->m_int, y = a[1].m_int;                             \
            (void)x;                                                            \
            (void)y;                                                            \
            PutWord0(a, u32(EXPR));                                                  \
            top = a + 1;                                                        \
            DISPATCH();                                                         \
        }                                                                       \
        oper = OPNUM;                                                           \
        goto binary_generic;                                                    \
    }
#define NUM_BINARY(LABEL, OPNUM, IEXPR, FEXPR)                                  \
    LABEL : {                                                                   \
        gmVariable* a = top - 2;                                                \
        if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT)) {          \
            const i32 x = a->m_int, y = a[1].m_int;                             \
            PUSH_INT_RESULT(a, (IEXPR));                                        \
        }                                                                       \
        if (a->m_type == GM_FLOAT && a[1].m_type == GM_FLOAT) {                 \
            const f32 x = a->m_float, y = a[1].m_float;                         \
            PutWord0(a, FloatBits(FEXPR));                                               \
            top = a + 1;                                                        \
            DISPATCH();                                                         \
        }                                                                       \
        oper = OPNUM;                                                           \
        goto binary_generic;                                                    \
    }
#define NUM_COMPARE(LABEL, OPNUM, CMP)                                          \
    LABEL : {                                                                   \
        gmVariable* a = top - 2;                                                \
        if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT)) {          \
            PUSH_CONDITION(a, a->m_int CMP a[1].m_int);                         \
        }                                                                       \
        if (a->m_type == GM_FLOAT && a[1].m_type == GM_FLOAT) {                 \
            PUSH_CONDITION(a, a->m_float CMP a[1].m_float);                     \
        }                                                                       \
        oper = OPNUM;                                                           \
        goto binary_generic;                                                    \
    }

    NUM_BINARY(L_OP_ADD, O_ADD, i32(u32(x) + u32(y)), x + y)
    NUM_BINARY(L_OP_SUB, O_SUB, i32(u32(x) - u32(y)), x - y)
    NUM_BINARY(L_OP_MUL, O_MUL, i32(u32(x) * u32(y)), x * y)
    INT_BINARY(L_BIT_OR, O_BIT_OR, x | y)
    INT_BINARY(L_BIT_XOR, O_BIT_XOR, x ^ y)
    INT_BINARY(L_BIT_AND, O_BIT_AND, x & y)
    INT_BINARY(L_BIT_SHL, O_BIT_SHIFTLEFT, i32(u32(x) << (y & 31)))
    INT_BINARY(L_BIT_SHR, O_BIT_SHIFTRIGHT, x >> (y & 31))
    NUM_COMPARE(L_OP_LT, O_LT, <)
    NUM_COMPARE(L_OP_GT, O_GT, >)
    NUM_COMPARE(L_OP_LTE, O_LTE, <=)
    NUM_COMPARE(L_OP_GTE, O_GTE, >=)
    NUM_COMPARE(L_OP_EQ, O_EQ, ==)
    NUM_COMPARE(L_OP_NEQ, O_NEQ, !=)
L_OP_DIV: {
    gmVariable* a = top - 2;
    if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT && a[1].m_int != 0 && a[1].m_int != -1))
        PUSH_INT_RESULT(a, a->m_int / a[1].m_int);
    oper = O_DIV;
    goto binary_generic;
}
L_OP_REM: {
    gmVariable* a = top - 2;
    if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT && a[1].m_int != 0 && a[1].m_int != -1))
        PUSH_INT_RESULT(a, a->m_int % a[1].m_int);
    oper = O_REM;
    goto binary_generic;
}

binary_generic: {
    gmVariable* a = top - 2;
    const i32 type = a->m_type > a[1].m_type ? a->m_type : a[1].m_type;
    if (GM_LIKELY(machine->IsValidType(type))) {
        if (gmNativeOperator native = machine->GetTypeNativeOperator(type, oper)) {
            SYNC();
            machine->SafePoint();
            native(this, a);
            top = a + 1;
            if (GM_UNLIKELY(m_operatorFailed)) {
                m_operatorFailed = 0;
                goto exception;
            }
            DISPATCH();
        }
        if (gmFunctionObject* f = machine->GetTypeScriptOperator(type, oper)) {
            argc = 2;
            discard = 0;
            name = reinterpret_cast<gmStringObject*>(f);
            goto script_operator;
        }
    }
    FaultOperator(this, oper, a->m_type, a[1].m_type);
    goto exception;
}

    // --- unary ---------------------------------------------------------------
L_BIT_INV:
    if (GM_LIKELY(top[-1].m_type == GM_INT)) {
        PutWord0(top - 1, ~u32(top[-1].m_int));
        DISPATCH();
    }
    oper = O_BIT_INV;
    goto unary_generic;
L_OP_NEG:
    if (GM_LIKELY(top[-1].m_type == GM_INT)) {
        PutWord0(top - 1, 0u - u32(top[-1].m_int));
        DISPATCH();
    }
    oper = O_NEG;
    goto unary_generic;
L_OP_POS:
    if (GM_LIKELY(top[-1].m_type == GM_INT)) DISPATCH();
    oper = O_POS;
    goto unary_generic;
L_OP_NOT:
    if (GM_LIKELY(top[-1].m_type == GM_INT)) {
        PutWord0(top - 1, top[-1].m_int == 0 ? 1u : 0u);
        DISPATCH();
    }
    oper = O_NOT;
    goto unary_generic;

unary_generic: {
    gmVariable* a = top - 1;
    const i32 type = a->m_type;
    if (GM_LIKELY(machine->IsValidType(type))) {
        if (gmNativeOperator native = machine->GetTypeNativeOperator(type, oper)) {
            SYNC();
            machine->SafePoint();
            native(this, a);
            DISPATCH();
        }
        if (gmFunctionObject* f = machine->GetTypeScriptOperator(type, oper)) {
            argc = 1;
            discard = 0;
            name = reinterpret_cast<gmStringObject*>(f);
            goto script_operator;
        }
    }
    FaultOperator(this, oper, type, -1);
    goto exception;
}

L_ISNULL:
    PutInt(top - 1, top[-1].m_type == GM_NULL ? 1 : 0);
    DISPATCH();
L_ISNOTNULL:
    PutInt(top - 1, top[-1].m_type != GM_NULL ? 1 : 0);
    DISPATCH();

    // --- indexing and members -------------------------------------------------
L_GETIND: {
    gmVariable* a = top - 2;
    if (GM_LIKELY(a->m_type == GM_TABLE)) {
        const gmVariable* v = a[1].m_type == GM_INT ? a->m_table->FindInt(a[1].m_int) : a->m_table->Find(a[1]);
        if (v) Copy(a, v);
        else PutNull(a);
        top = a + 1;
        DISPATCH();
    }
    const i32 type = a->m_type;
    if (machine->IsValidType(type)) {
        if (gmNativeOperator native = machine->GetTypeNativeOperator(type, O_GETIND)) {
            SYNC();
            native(this, a);
            top = a + 1;
            DISPATCH();
        }
        if (gmFunctionObject* f = machine->GetTypeScriptOperator(type, O_GETIND)) {
            argc = 2;
            discard = 0;
            name = reinterpret_cast<gmStringObject*>(f);
            goto script_operator;
        }
    }
    FaultIndex(this, false, type, " (no index operator)");
    goto exception;
}
L_SETIND: {
    gmVariable* a = top - 3;
    if (GM_LIKELY(a->m_type == GM_TABLE)) {
        if (a[1].m_type == GM_INT && StoreExisting(machine, a->m_table, a->m_table->FindInt(a[1].m_int), a + 2)) {
            top = a;
            DISPATCH();
        }
        SYNC();
        a->m_table->Set(machine, a[1], a[2]);
        top = a;
        DISPATCH();
    }
    const i32 type = a->m_type;
    if (machine->IsValidType(type)) {
        if (gmNativeOperator native = machine->GetTypeNativeOperator(type, O_SETIND)) {
            SYNC();
            const u32 mark = machine->GetLog().AddedCount();
            native(this, a);
            if (a->m_type == GM_NULL) {
                if (machine->GetLog().AddedCount() == mark) FaultIndex(this, true, type, " refused");
                goto exception;
            }
            top = a;
            DISPATCH();
        }
        if (gmFunctionObject* f = machine->GetTypeScriptOperator(type, O_SETIND)) {
            argc = 3;
            discard = 1;
            name = reinterpret_cast<gmStringObject*>(f);
            goto script_operator;
        }
    }
    FaultIndex(this, true, type, " (no index operator)");
    goto exception;
}
L_GETTHIS:
    name = ReadPtr<gmStringObject>(ip);
    ip += 8;
    Copy(top++, base - 2);
    goto do_getdot;
L_GETDOT:
    name = ReadPtr<gmStringObject>(ip);
    ip += 8;
do_getdot: {
    gmVariable* a = top - 1;
    if (GM_LIKELY(a->m_type == GM_TABLE)) {
        const gmVariable* v = a->m_table->FindString(name);
        if (v) Copy(a, v);
        else PutNull(a);
        DISPATCH();
    }
    const i32 type = a->m_type;
    if (name->m_keptStamp == machine->MemberEpoch() && name->m_keptType == type && name->m_keptSlot) {
        Copy(a, name->m_keptSlot);
        DISPATCH();
    }
    if (type == GM_NULL || !machine->IsValidType(type)) {
        FaultMember(this, false, name, type, "");
        goto exception;
    }
    const gmNativeOperator native = machine->GetTypeNativeOperator(type, O_GETDOT);
    if (native) {
        a[1] = gmVariable::String(name);
        SYNC();
        native(this, a);
        if (a->m_type != GM_NULL) DISPATCH();
    }
    // The type's variables: its methods (kept in the name when they are all
    // the type's members).
    const gmTableObject* vars = machine->GetTypeVariables(type);
    const gmVariable* v = native ? (vars ? vars->FindString(name) : nullptr) : FindKeptMember(machine, type, name);
    if (v) Copy(a, v);
    else PutNull(a);
    DISPATCH();
}
L_SETTHIS: {
    name = ReadPtr<gmStringObject>(ip);
    ip += 8;
    // [value] -> operands this, value, key above the top.
    top[0] = top[-1];
    top[-1] = base[-2];
    ++top;
    goto do_setdot;
}
L_SETDOT:
    name = ReadPtr<gmStringObject>(ip);
    ip += 8;
do_setdot: {
    gmVariable* a = top - 2;
    if (GM_LIKELY(a->m_type == GM_TABLE)) {
        if (StoreExisting(machine, a->m_table, a->m_table->FindString(name), a + 1)) {
            top = a;
            DISPATCH();
        }
        SYNC();
        a->m_table->Set(machine, gmVariable::String(name), a[1]);
        top = a;
        DISPATCH();
    }
    const i32 type = a->m_type;
    if (type == GM_NULL || !machine->IsValidType(type)) {
        FaultMember(this, true, name, type, "");
        goto exception;
    }
    gmNativeOperator native = machine->GetTypeNativeOperator(type, O_SETDOT);
    if (!native) {
        FaultMember(this, true, name, type, " (its members cannot be set)");
        goto exception;
    }
    a[2] = gmVariable::String(name);
    SYNC();
    const u32 mark = machine->GetLog().AddedCount();
    native(this, a);
    if (a->m_type == GM_NULL) {
        if (machine->GetLog().AddedCount() == mark) FaultMember(this, true, name, type, " refused");
        goto exception;
    }
    top = a;
    DISPATCH();
}
L_PUSHLASTIND: {
    const gmVariable& a = top[-1];
    if (a.m_type == GM_TABLE) {
        top->SetInt(a.m_table->Count());
        ++top;
        DISPATCH();
    }
    i32 count = 0;
    if (a.m_type >= GM_ARRAY_FIRST && a.m_type < GM_ARRAY_FIRST + 5 && machine->m_arrayElementCount &&
        machine->m_arrayElementCount(machine, a, &count)) {
        top->SetInt(count);
        ++top;
        DISPATCH();
    }
    FaultText(this, "entry count of ", a.m_type, " (not a table or array)");
    goto exception;
}

    // --- branches ---------------------------------------------------------------
L_BRA:
    BRANCH_TO(ReadI32(ip));
    // Each way dispatches on its own: the next instruction's address is not
    // made to wait for the condition.
L_BRZ:
    --top;
    if (!top->IsTrue()) {
        BRANCH_TO(ReadI32(ip));
    }
    ip += 4;
    DISPATCH();
L_BRNZ:
    --top;
    if (top->IsTrue()) {
        BRANCH_TO(ReadI32(ip));
    }
    ip += 4;
    DISPATCH();
L_BRZK:
    if (!top[-1].IsTrue()) {
        BRANCH_TO(ReadI32(ip));
    }
    ip += 4;
    DISPATCH();
L_BRNZK:
    if (top[-1].IsTrue()) {
        BRANCH_TO(ReadI32(ip));
    }
    ip += 4;
    DISPATCH();

    // --- stack -------------------------------------------------------------------
L_NOP:
    DISPATCH();
    // The first instruction of a source line in code compiled for debugging:
    // the machine's line hook may stop the thread here. It goes on from the
    // instruction after this one, so it does not stop for this line again.
L_LINE:
    if (GM_UNLIKELY(machine->GetLineHook() != nullptr)) {
        SYNC();
        if (machine->GetLineHook()(this)) return GM_THREAD_RUNNING;
        // The hook may have changed the machine (a halt, windows opened):
        // this thread's own registers stand.
    }
    DISPATCH();
L_POP:
    --top;
    DISPATCH();
L_POP2:
    top -= 2;
    DISPATCH();
L_DUP:
    Copy(top, top - 1);
    ++top;
    DISPATCH();
L_DUP2:
    Copy(top, top - 2);
    Copy(top + 1, top - 1);
    top += 2;
    DISPATCH();
L_SWAP: {
    const gmVariable t = top[-1];
    top[-1] = top[-2];
    top[-2] = t;
    DISPATCH();
}
L_PUSHNULL:
    PutNull(top++);
    DISPATCH();
L_PUSHINT0:
    imm = 0;
    goto push_imm;
L_PUSHINT1:
    imm = 1;
    goto push_imm;
L_PUSHINT:
    imm = ReadI32(ip);
    ip += 4;
push_imm:
    // An int constant meeting an int operand and an arithmetic or comparison
    // instruction is applied at once.
    if (top[-1].m_type == GM_INT) {
        u32 next;
        std::memcpy(&next, ip, 4);
        const i32 x = top[-1].m_int;
        switch (next) {
            case BC_OP_ADD: ip += 4; PUSH_INT_RESULT(top - 1, i32(u32(x) + u32(imm)));
            case BC_OP_SUB: ip += 4; PUSH_INT_RESULT(top - 1, i32(u32(x) - u32(imm)));
            case BC_OP_MUL: ip += 4; PUSH_INT_RESULT(top - 1, i32(u32(x) * u32(imm)));
            case BC_BIT_AND: ip += 4; PUSH_INT_RESULT(top - 1, x & imm);
            case BC_OP_REM:
                if (imm == 0 || imm == -1) break;
                ip += 4;
                PUSH_INT_RESULT(top - 1, x % imm);
            case BC_OP_DIV:
                if (imm == 0 || imm == -1) break;
                ip += 4;
                PUSH_INT_RESULT(top - 1, x / imm);
            case BC_OP_LT: ip += 4; PUSH_CONDITION(top - 1, x < imm);
            case BC_OP_GT: ip += 4; PUSH_CONDITION(top - 1, x > imm);
            case BC_OP_LTE: ip += 4; PUSH_CONDITION(top - 1, x <= imm);
            case BC_OP_GTE: ip += 4; PUSH_CONDITION(top - 1, x >= imm);
            case BC_OP_EQ: ip += 4; PUSH_CONDITION(top - 1, x == imm);
            case BC_OP_NEQ: ip += 4; PUSH_CONDITION(top - 1, x != imm);
            default: break;
        }
    }
    PutInt(top++, imm);
    DISPATCH();
L_PUSHFP:
    Put(top++, u32(ReadI32(ip)), GM_FLOAT);
    ip += 4;
    DISPATCH();
L_PUSHSTR:
    PutObject(top++, ReadPtr<gmStringObject>(ip), GM_STRING);
    ip += 8;
    DISPATCH();
L_PUSHTBL: {
    SYNC();
    machine->SafePoint();
    gmTableObject* t = machine->NewTable();
    *top++ = gmVariable::Table(t);
    DISPATCH();
}
L_PUSHTBL_C:
    PutObject(top++, ReadPtr<gmTableObject>(ip), GM_TABLE);
    ip += 8;
    DISPATCH();
L_PUSHFN:
    PutObject(top++, ReadPtr<gmFunctionObject>(ip), GM_FUNCTION);
    ip += 8;
    DISPATCH();
L_PUSHTHIS:
    Copy(top++, base - 2);
    DISPATCH();
L_GETLOCAL: {
    Copy(top++, base + ReadI32(ip));
    ip += 4;
    // A local followed by an int constant (i < n, i + 1, i % n) goes on to
    // the constant without a dispatch.
    u32 next;
    std::memcpy(&next, ip, 4);
    if (next - u32(BC_PUSHINT) <= 2u) {
        if (next == BC_PUSHINT) {
            imm = ReadI32(ip + 4);
            ip += 8;
        } else {
            imm = next == BC_PUSHINT1 ? 1 : 0;
            ip += 4;
        }
        goto push_imm;
    }
    DISPATCH();
}
L_SETLOCAL: {
    --top;
    gmVariable* local = base + ReadI32(ip);
    ip += 4;
    // The overwritten reference passes the store barrier while a cycle runs.
    if (GM_UNLIKELY(!gc->m_cycleComplete) && gmIsRefType(local->m_type)) gc->GreyIfUnmarked(local->m_ref);
    Copy(local, top);
    DISPATCH();
}
L_GETGLOBAL: {
    Copy(top, KeptSlot(globals, ReadPtr<gmStringObject>(ip)));
    ip += 8;
    ++top;
    DISPATCH();
}
L_SETGLOBAL: {
    gmStringObject* key = ReadPtr<gmStringObject>(ip);
    ip += 8;
    --top;
    const gmVariable* slot = KeptSlot(globals, key);
    if (slot != &kNoGlobal && StoreExisting(machine, globals, slot, top)) DISPATCH();
    SYNC();
    globals->Set(machine, gmVariable::String(key), *top);
    DISPATCH();
}

    // --- loops ---------------------------------------------------------------------
L_FOREACH: {
    const u32 slots = u32(ReadI32(ip));
    ip += 4;
    gmVariable* coll = top - 2;
    gmVariable* iter = top - 1;
    if (coll->m_type == GM_TABLE) {
        i32 it = iter->m_int;
        gmVariable key, value;
        const bool more = coll->m_table->NextEntry(it, key, value);
        iter->m_int = it;
        if (more) {
            base[slots >> 16] = key;
            base[slots & 0xFFFF] = value;
            (top++)->SetInt(1);
        } else {
            (top++)->SetInt(0);
        }
        DISPATCH();
    }
    gmIteratorCallback iterate =
        machine->IsValidType(coll->m_type) ? machine->TypeRecord(coll->m_type).m_iterator : nullptr;
    if (!iterate) {
        FaultText(this, "foreach over ", coll->m_type, " (not iterable)");
        goto exception;
    }
    gmVariable key, value;
    int it = iter->m_int;
    SYNC();
    iterate(this, coll->m_ref, it, &key, &value);
    RELOAD();
    top[-1].m_int = it;
    if (it == -1) {
        (top++)->SetInt(0);
    } else {
        base[slots >> 16] = key;
        base[slots & 0xFFFF] = value;
        (top++)->SetInt(1);
    }
    DISPATCH();
}
L_FOREACHRANGE: {
    gmVariable* local = base + ReadI32(ip);
    ip += 4;
    gmVariable* flag = top - 3;
    const gmVariable* end = top - 2;
    const gmVariable* start = top - 1;
    if (flag->m_type != GM_INT || end->m_type != GM_INT || start->m_type != GM_INT || local->m_type != GM_INT) {
        FaultText(this, "range loop over ",
                  end->m_type != GM_INT ? end->m_type : start->m_type != GM_INT ? start->m_type : local->m_type,
                  ": its bounds and variable must be ints");
        goto exception;
    }
    const bool up = start->m_int < end->m_int;
    if (!flag->m_int) flag->m_int = 1;
    else local->m_int = i32(u32(local->m_int) + (up ? 1u : 0xFFFFFFFFu));
    // Done once the local reaches (or a body moved it past) the end.
    const bool done = up ? local->m_int >= end->m_int : local->m_int <= end->m_int;
    PutInt(top++, done ? 1 : 0);
    DISPATCH();
}

    // --- threads ------------------------------------------------------------------
L_FORK:
    discard = 0;
    goto do_fork;
L_FORKSPAWN:
    discard = 1;
do_fork: {
    const i32 target = ReadI32(ip);
    ip += 4;
    const gmVariable thisValue = top[-1];
    m_top = i32(top - m_stack) - 1;
    m_instruction = ip;
    gmThread* t = ForkAt(thisValue, ip);
    if (t && discard) t->m_parentId = m_id;
    RELOAD();
    ++top;
    if (t) top[-1] = gmVariable::Int(t->m_id);
    else top[-1].Nullify();
    ip = code + target;
    DISPATCH();
}
L_CLEANUP: {
    const i32 target = ReadI32(ip);
    ip += 4;
    u32 next;
    std::memcpy(&next, ip, 4);
    if (m_frame) {
        if (next == BC_RET) {
            m_frame->m_exitAddress = nullptr;
        } else {
            m_frame->m_exitAddress = ip;
            m_frame->m_plainReturn = 0;
            m_frame->m_exitBase = m_base;
            m_frame->m_exitTop = i32(top - m_stack);
        }
    }
    ip = code + target;
    DISPATCH();
}

    // --- calls ----------------------------------------------------------------------
L_CALL:
    argc = ReadI32(ip);
    ip += 4;
    discard = 0;
do_call: {
    gmVariable* fv = top - argc - 1;
    if (GM_UNLIKELY(fv->m_type != GM_FUNCTION || !fv->m_function)) {
        FaultCall(this, fv->m_type);
        goto exception;
    }
    callee = fv->m_function;
    if (GM_LIKELY(!callee->m_native)) {
        gmFunctionObject* const f = callee;
        const i32 frameSize = f->m_numParamsLocals;
        i32 newBase = i32(top - m_stack) - argc;
        if (GM_UNLIKELY(newBase + frameSize + f->m_maxStackSize + 6 >= m_size)) {
            m_top = newBase + argc;
            if (!Grow(frameSize + f->m_maxStackSize - argc)) {
                SYNC();
                machine->GetLog().Print("stack overflow");
                goto exception;
            }
            RELOAD();
        }
        gmVariable* nb = m_stack + newBase;
        if (f->m_numParams < argc) {
            for (i32 i = f->m_numParams; i < frameSize; ++i) nb[i].Nullify();
        } else {
            for (i32 i = argc; i < frameSize; ++i) nb[i].Nullify();
        }
        // Every field written once, without clearing the record first.
        gmStackFrame* frame = DeeperFrame();
        frame->m_prev = m_frame;
        frame->m_returnAddress = ip;
        frame->m_exitAddress = nullptr;
        frame->m_savedBase = m_base;
        frame->m_returnsToNative = 0;
        frame->m_discardResult = discard;
        frame->m_plainReturn = m_frame != nullptr;
        m_frame = frame;
        m_base = newBase;
        base = nb;
        top = nb + frameSize;
        ip = code = f->m_execCode;
        DISPATCH();
    }
}
    // A native function.
    if (argc >= callee->m_boundArgc) BOUND_DIRECT_CALL(callee, discard, 1);
do_native_full: {
    SYNC();
    machine->SafePoint();
    // The native is called here; a plain return with a frame to go back to
    // is finished here too, anything else as PushStackFrame finishes it.
    nativeBase = m_top - argc;
    callerBase = m_base;
    logMark = machine->GetLog().AddedCount();
    {
        const i32 oldCallerBase = m_nativeCallerBase;
        m_numParameters = i16(argc);
        m_base = nativeBase;
        m_nativeCallerBase = callerBase;
        nativeStatus = callee->m_native(this);
        m_nativeCallerBase = oldCallerBase;
        if (GM_UNLIKELY(m_state == GM_THREAD_KILLED)) return GM_THREAD_KILLED;
    }
    goto native_returned;
}
bound_returned:
    // A direct entry that did not return plainly, or returned with a
    // collection cycle open: the frame stayed the caller's.
    if (GM_UNLIKELY(m_state == GM_THREAD_KILLED)) return GM_THREAD_KILLED;
    argc = directArgc;
    nativeBase = i32(directArgsAt / ptrdiff_t(sizeof(gmVariable)));
    ip = directIp;
    callee = m_stack[nativeBase - 1].m_function;
    callerBase = m_base;
    if (nativeStatus == GM_BOUND_STACK) nativeStatus = GM_OK;
    else if (nativeStatus == GM_OK) Copy(m_stack + m_top++, m_stack + nativeBase - 2);
native_returned: {
    if (GM_LIKELY(nativeStatus == GM_OK && m_frame)) {
        gmVariable* nb = m_stack + nativeBase;
        gmVariable* last = m_stack + m_top - 1;
        if (GM_UNLIKELY(!gc->m_cycleComplete)) {
            // The arguments and anything else left below the result pass
            // the store barrier as they are dropped.
            for (gmVariable* v = nb; v < last; ++v)
                if (gmIsRefType(v->m_type)) gc->GreyIfUnmarked(v->m_ref);
        }
        if (last >= nb + argc) Copy(nb - 2, last);
        else PutNull(nb - 2);
        m_top = nativeBase - 1;
        m_base = callerBase;
        base = m_stack + callerBase;
        // A pop that follows the call (discard 2) is done here.
        top = nb - 1 - (discard != 0);
        ip += (discard & 2u) * 2;
        DISPATCH();
    }
    // Through copies: the registers holding ip and code must not have their
    // address taken.
    const u8* ipCopy = ip;
    const u8* codeCopy = code;
    const gmThreadState st = FinishNativeCall(nativeStatus, nativeBase, callerBase, argc, &ipCopy, &codeCopy);
    ip = ipCopy;
    code = codeCopy;
    // The native may have killed this very thread (through a callback).
    if (GM_UNLIKELY(m_state == GM_THREAD_KILLED)) return GM_THREAD_KILLED;
    RELOAD();
    if (discard == 1) --top;
    switch (st) {
        case GM_THREAD_RUNNING: DISPATCH();
        case GM_THREAD_KILLED:
            // Killed inside the native: its stack and frames are released.
            if (m_state == GM_THREAD_KILLED) return GM_THREAD_KILLED;
            if (returnValue) *returnValue = top[-1];
            SYNC();
            if (m_state != GM_THREAD_KILLED) machine->SetThreadState(this, GM_THREAD_KILLED);
            return GM_THREAD_KILLED;
        case GM_THREAD_SYS_YIELD: return GM_THREAD_RUNNING;
        case GM_THREAD_SLEEPING:
        case GM_THREAD_BLOCKED: return st;
        default:
            // A native that fails without a word still gets a reason.
            if (machine->GetLog().AddedCount() == logMark) FaultNative(this, callee);
            goto exception;
    }
}
script_operator: {
    // The operands move up two slots under this (null) and the operator's
    // function; the result lands where the first operand was.
    gmFunctionObject* f = reinterpret_cast<gmFunctionObject*>(name);
    SYNC();
    if (!Touch(2)) {
        machine->GetLog().Print("stack overflow");
        goto exception;
    }
    RELOAD();
    gmVariable* a = top - argc;
    std::memmove(static_cast<void*>(a + 2), a, sizeof(gmVariable) * size_t(argc));
    a[0].Nullify();
    a[1] = gmVariable::Function(f);
    top += 2;
    goto do_call;
}

    // A return to a caller in this run that needs no checks: the value at
    // SRC becomes the call's result.
#define PLAIN_RETURN(FRAME, SRC)                                                \
    do {                                                                        \
        Copy(base - 2, (SRC));                                                  \
        top = (FRAME)->m_discardResult ? base - 2 : base - 1;                   \
        ip = (FRAME)->m_returnAddress;                                          \
        m_base = (FRAME)->m_savedBase;                                          \
        base = m_stack + m_base;                                                \
        /* The record stays as the caller's next, for the next call. */       \
        m_frame = (FRAME)->m_prev;                                              \
        code = base[-1].m_function->m_execCode;                                 \
        DISPATCH();                                                             \
    } while (0)
L_FX_LRETV: {
    // Nothing for the collector to see: the frame returns at once.
    gmStackFrame* frame = m_frame;
    if (GM_LIKELY(gc->m_cycleComplete && frame && frame->m_plainReturn))
        PLAIN_RETURN(frame, base + ReadI32(ip));
    goto L_GETLOCAL;
}
L_RET:
    PutNull(top++);
L_RETV: {
    gmStackFrame* frame = m_frame;
    if (GM_UNLIKELY(!gc->m_cycleComplete)) {
        // The values the frame drops pass the store barrier.
        for (gmVariable* v = base - 2; v < top - 1; ++v)
            if (gmIsRefType(v->m_type)) gc->GreyIfUnmarked(v->m_ref);
    }
    if (GM_LIKELY(frame && frame->m_plainReturn)) PLAIN_RETURN(frame, top - 1);
    // In halves: the instruction before has just written it so.
    gmVariable value;
    Copy(&value, top - 1);
    if (frame && frame->m_returnsToNative) {
        if (returnValue) *returnValue = value;
        if (GM_LIKELY(!frame->m_exitAddress && frame->m_prev && m_state != GM_THREAD_KILLED)) {
            // Back to the native caller (a sort comparison, a reused-thread
            // call): the frame is popped as PopStackFrame pops it.
            m_instruction = frame->m_returnAddress;
            m_top = m_base - (frame->m_discardResult ? 2 : 1);
            m_base = frame->m_savedBase;
            m_frame = frame->m_prev;
            return GM_THREAD_RUNNING;
        }
        SYNC();
        const u8* ipCopy = ip;
        const u8* codeCopy = code;
        PopStackFrame(&ipCopy, &codeCopy);
        m_instruction = ipCopy;
        return GM_THREAD_RUNNING;
    }
    SYNC();
    const u8* ipCopy = ip;
    const u8* codeCopy = code;
    const gmThreadState st = PopStackFrame(&ipCopy, &codeCopy);
    ip = ipCopy;
    code = codeCopy;
    RELOAD();
    if (st == GM_THREAD_RUNNING) DISPATCH();
    if (st == GM_THREAD_KILLED) {
        if (returnValue) *returnValue = value;
        m_instruction = ip;
        if (m_state != GM_THREAD_KILLED) machine->SetThreadState(this, GM_THREAD_KILLED);
        return GM_THREAD_KILLED;
    }
    goto exception;
}

    // --- fused sequences (gmExecCode.h) ------------------------------------------
    // Each runs the whole sequence when its operands are ints (tables for the
    // lookups), otherwise its first instruction the ordinary way. ip stands
    // after the opcode word. Sequences with an int constant: bit 8 of the
    // opcode word marks a pushint0/pushint1 (value in bit 9), 4 bytes shorter.
// The rest of a handler is written once and compiled for both forms, so that
// where the next instruction is does not wait for the opcode word's flags.
#define FX_BOTH_FORMS(...)                                                      \
    if ((opw >> 8) & 1u) {                                                      \
        constexpr u32 SH_ = 1;                                                  \
        __VA_ARGS__                                                             \
    } else {                                                                    \
        constexpr u32 SH_ = 0;                                                  \
        __VA_ARGS__                                                             \
    }
#define FX_SHORT() SH_
#define FX_CONST(AT) (SH_ ? i32((opw >> 9) & 1u) : ReadI32(AT))
#define FX_STORE_LOCAL(D, V)                                                    \
    do {                                                                        \
        gmVariable* d_ = (D);                                                   \
        const i32 v_ = (V);                                                     \
        if (GM_UNLIKELY(!gc->m_cycleComplete) && gmIsRefType(d_->m_type))       \
            gc->GreyIfUnmarked(d_->m_ref);                                      \
        PutInt(d_, v_);                                                         \
    } while (0)
#define FX_CMP_HANDLERS(C, CMP)                                                 \
    L_FX_LKCBZ_##C : {                                                          \
        const gmVariable* l = base + ReadI32(ip);                               \
        if (GM_LIKELY(l->m_type == GM_INT)) {                                   \
            FX_BOTH_FORMS(                                                      \
            const i32 k = FX_CONST(ip + 8);                                     \
            const u8* q = ip + 12 - 4 * FX_SHORT();                             \
            if (!(l->m_int CMP k)) {                                            \
                BRANCH_TO(ReadI32(q + 8));                                      \
            }                                                                   \
            ip = q + 12;                                                        \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }                                                                           \
    L_FX_LKCBNZ_##C : {                                                         \
        const gmVariable* l = base + ReadI32(ip);                               \
        if (GM_LIKELY(l->m_type == GM_INT)) {                                   \
            FX_BOTH_FORMS(                                                      \
            const i32 k = FX_CONST(ip + 8);                                     \
            const u8* q = ip + 12 - 4 * FX_SHORT();                             \
            if (l->m_int CMP k) {                                               \
                BRANCH_TO(ReadI32(q + 8));                                      \
            }                                                                   \
            ip = q + 12;                                                        \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }
#define FX_ARITH_HANDLERS(A, EXPR, OKY, ORIG)                                   \
    L_FX_LKAS_##A : {                                                           \
        const gmVariable* l = base + ReadI32(ip);                               \
        if (GM_LIKELY(l->m_type == GM_INT)) {                                   \
            FX_BOTH_FORMS(                                                      \
            const i32 x = l->m_int, y = FX_CONST(ip + 8);                       \
            const u8* q = ip + 12 - 4 * FX_SHORT();                             \
            FX_STORE_LOCAL(base + ReadI32(q + 8), (EXPR));                      \
            ip = q + 12;                                                        \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }                                                                           \
    L_FX_LKA_##A : {                                                            \
        const gmVariable* l = base + ReadI32(ip);                               \
        if (GM_LIKELY(l->m_type == GM_INT)) {                                   \
            FX_BOTH_FORMS(                                                      \
            const i32 x = l->m_int, y = FX_CONST(ip + 8);                       \
            PutInt(top++, (EXPR));                                              \
            ip += 16 - 4 * FX_SHORT();                                          \
            /* The last argument of a call (f(n - 1)): on to the call. */       \
            if (ReadI32(ip) == BC_CALL) {                                       \
                argc = ReadI32(ip + 4);                                         \
                ip += 8;                                                        \
                discard = 0;                                                    \
                goto do_call;                                                   \
            }                                                                   \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }                                                                           \
    L_FX_KA_##A : {                                                             \
        if (GM_LIKELY(top[-1].m_type == GM_INT)) {                              \
            FX_BOTH_FORMS(                                                      \
            const i32 x = top[-1].m_int, y = FX_CONST(ip);                      \
            PutWord0(top - 1, u32(EXPR));                                       \
            ip += 8 - 4 * FX_SHORT();                                           \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto* kDispatch[((opw >> 8) & 1u) ? BC_PUSHINT0 + ((opw >> 9) & 1u) : u32(BC_PUSHINT)]; \
    }                                                                           \
    L_FX_AS_##A : {                                                             \
        gmVariable* a = top - 2;                                                \
        if (GM_LIKELY(a->m_type == GM_INT && a[1].m_type == GM_INT && OKY(a[1].m_int))) { \
            const i32 x = a->m_int, y = a[1].m_int;                             \
            FX_STORE_LOCAL(base + ReadI32(ip + 4), (EXPR));                     \
            top = a;                                                            \
            ip += 8;                                                            \
            DISPATCH();                                                         \
        }                                                                       \
        goto ORIG;                                                              \
    }                                                                           \
    L_FX_LLA_##A : {                                                            \
        const gmVariable* l = base + ReadI32(ip);                               \
        const gmVariable* r = base + ReadI32(ip + 8);                           \
        if (GM_LIKELY(l->m_type == GM_INT && r->m_type == GM_INT && OKY(r->m_int))) { \
            const i32 x = l->m_int, y = r->m_int;                               \
            PutInt(top++, (EXPR));                                              \
            ip += 16;                                                           \
            DISPATCH();                                                         \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }
#define FX_ANY(Y) true
#define FX_DIVISOR(Y) ((Y) != 0 && (Y) != -1)
    FX_CMP_HANDLERS(LT, <)
    FX_CMP_HANDLERS(GT, >)
    FX_CMP_HANDLERS(LTE, <=)
    FX_CMP_HANDLERS(GTE, >=)
    FX_CMP_HANDLERS(EQ, ==)
    FX_CMP_HANDLERS(NEQ, !=)
    FX_ARITH_HANDLERS(ADD, i32(u32(x) + u32(y)), FX_ANY, L_OP_ADD)
    FX_ARITH_HANDLERS(SUB, i32(u32(x) - u32(y)), FX_ANY, L_OP_SUB)
    FX_ARITH_HANDLERS(MUL, i32(u32(x) * u32(y)), FX_ANY, L_OP_MUL)
    FX_ARITH_HANDLERS(DIV, x / y, FX_DIVISOR, L_OP_DIV)
    FX_ARITH_HANDLERS(REM, x % y, FX_DIVISOR, L_OP_REM)
    FX_ARITH_HANDLERS(BAND, x & y, FX_ANY, L_BIT_AND)
    FX_ARITH_HANDLERS(BOR, x | y, FX_ANY, L_BIT_OR)
    FX_ARITH_HANDLERS(BXOR, x ^ y, FX_ANY, L_BIT_XOR)
    FX_ARITH_HANDLERS(SHL, i32(u32(x) << (y & 31)), FX_ANY, L_BIT_SHL)
    FX_ARITH_HANDLERS(SHR, x >> (y & 31), FX_ANY, L_BIT_SHR)
    // d = c op2 (b op k): everything stays in registers.
#define FX_ACC_HANDLER(A, EXPR)                                                 \
    L_FX_ACCK_##A : {                                                           \
        const gmVariable* c = base + ReadI32(ip);                               \
        const gmVariable* b = base + ReadI32(ip + 8);                           \
        if (GM_LIKELY(c->m_type == GM_INT && b->m_type == GM_INT)) {            \
            FX_BOTH_FORMS(                                                      \
            const i32 x = b->m_int, y = SH_ ? i32((opw >> 12) & 1u) : ReadI32(ip + 16); \
            const u32 w = u32(EXPR), z = u32(c->m_int);                         \
            /* A sum, the common case, without a jump table. */                 \
            const u32 v = ((opw >> 9) & 7u) == FX_ACC_ADD ? z + w : AccumulateRest((opw >> 9) & 7u, z, w); \
            const u8* q = ip + 32 - 4 * SH_; /* the setlocal's operand */       \
            FX_STORE_LOCAL(base + ReadI32(q), i32(v));                          \
            ip = q + 4;                                                         \
            DISPATCH();                                                         \
            )                                                                   \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }
    FX_ACC_HANDLER(ADD, i32(u32(x) + u32(y)))
    FX_ACC_HANDLER(SUB, i32(u32(x) - u32(y)))
    FX_ACC_HANDLER(MUL, i32(u32(x) * u32(y)))
    FX_ACC_HANDLER(DIV, x / y)
    FX_ACC_HANDLER(REM, x % y)
    FX_ACC_HANDLER(BAND, x & y)
    FX_ACC_HANDLER(BOR, x | y)
    FX_ACC_HANDLER(BXOR, x ^ y)
    FX_ACC_HANDLER(SHL, i32(u32(x) << (y & 31)))
    FX_ACC_HANDLER(SHR, x >> (y & 31))
#undef FX_ACC_HANDLER
    // this.x = this.x op a over an int member that is there already.
#define FX_TLAS_HANDLER(A, EXPR, OKY)                                           \
    L_FX_TLAS_##A : {                                                           \
        const gmVariable* self = base - 2;                                      \
        const gmVariable* r = base + ReadI32(ip + 12);                          \
        if (GM_LIKELY(self->m_type == GM_TABLE && r->m_type == GM_INT && OKY(r->m_int))) { \
            gmVariable* m = const_cast<gmVariable*>(self->m_table->FindString(ReadPtr<gmStringObject>(ip))); \
            if (m && m->m_type == GM_INT) {                                     \
                const i32 x = m->m_int, y = r->m_int;                           \
                PutInt(m, (EXPR)); /* int over int: nothing for the collector */ \
                ip += 32;                                                       \
                DISPATCH();                                                     \
            }                                                                   \
        }                                                                       \
        goto L_GETTHIS;                                                         \
    }
    FX_TLAS_HANDLER(ADD, i32(u32(x) + u32(y)), FX_ANY)
    FX_TLAS_HANDLER(SUB, i32(u32(x) - u32(y)), FX_ANY)
    FX_TLAS_HANDLER(MUL, i32(u32(x) * u32(y)), FX_ANY)
    FX_TLAS_HANDLER(DIV, x / y, FX_DIVISOR)
    FX_TLAS_HANDLER(REM, x % y, FX_DIVISOR)
    FX_TLAS_HANDLER(BAND, x & y, FX_ANY)
    FX_TLAS_HANDLER(BOR, x | y, FX_ANY)
    FX_TLAS_HANDLER(BXOR, x ^ y, FX_ANY)
    FX_TLAS_HANDLER(SHL, i32(u32(x) << (y & 31)), FX_ANY)
    FX_TLAS_HANDLER(SHR, x >> (y & 31), FX_ANY)
#undef FX_TLAS_HANDLER
    // The place past the loop test is at a distance kept in the opcode word,
    // so the next instruction does not wait for loads from the code.
#define FX_FOR_HANDLER(LABEL, CMP, JUMP_IF)                                     \
    LABEL : {                                                                   \
        gmVariable* l = base + ReadI32(ip);                                     \
        if (GM_LIKELY(l->m_type == GM_INT)) {                                   \
            const u32 y = ((opw >> 8) & 1u) ? (opw >> 9) & 1u : u32(ReadI32(ip + 8)); \
            const i32 v = i32(u32(l->m_int) + ((opw & (1u << 10)) ? 0u - y : y)); \
            PutInt(l, v); /* an int local: no reference is overwritten */       \
            /* Where the loop goes on: just past its test. */                   \
            const u8* cont = ip + std::ptrdiff_t(i32(opw) >> 13);               \
            const i32 k = ((opw >> 11) & 1u) ? i32((opw >> 12) & 1u) : ReadI32(cont - 16); \
            if ((v CMP k) == JUMP_IF) {                                         \
                BRANCH_TO(ReadI32(cont - 4));                                   \
            }                                                                   \
            ip = cont;                                                          \
            DISPATCH();                                                         \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }
#define FX_FOR_HANDLERS(C, CMP)                                                 \
    FX_FOR_HANDLER(L_FX_FORZ_##C, CMP, false)                                   \
    FX_FOR_HANDLER(L_FX_FORNZ_##C, CMP, true)
    FX_FOR_HANDLERS(LT, <)
    FX_FOR_HANDLERS(GT, >)
    FX_FOR_HANDLERS(LTE, <=)
    FX_FOR_HANDLERS(GTE, >=)
    FX_FOR_HANDLERS(EQ, ==)
    FX_FOR_HANDLERS(NEQ, !=)
#undef FX_FOR_HANDLERS
    // A test of two int locals and its branch.
#define FX_LLCB_HANDLER(LABEL, CMP, JUMP_IF)                                    \
    LABEL : {                                                                   \
        const gmVariable* l = base + ReadI32(ip);                               \
        const gmVariable* r = base + ReadI32(ip + 8);                           \
        if (GM_LIKELY(l->m_type == GM_INT && r->m_type == GM_INT)) {            \
            if ((l->m_int CMP r->m_int) == JUMP_IF) {                           \
                BRANCH_TO(ReadI32(ip + 20));                                    \
            }                                                                   \
            ip += 24;                                                           \
            DISPATCH();                                                         \
        }                                                                       \
        goto L_GETLOCAL;                                                        \
    }
#define FX_LLCB_HANDLERS(C, CMP)                                                \
    FX_LLCB_HANDLER(L_FX_LLCBZ_##C, CMP, false)                                 \
    FX_LLCB_HANDLER(L_FX_LLCBNZ_##C, CMP, true)
    FX_LLCB_HANDLERS(LT, <)
    FX_LLCB_HANDLERS(GT, >)
    FX_LLCB_HANDLERS(LTE, <=)
    FX_LLCB_HANDLERS(GTE, >=)
    FX_LLCB_HANDLERS(EQ, ==)
    FX_LLCB_HANDLERS(NEQ, !=)
#undef FX_LLCB_HANDLERS
#undef FX_LLCB_HANDLER
#undef FX_FOR_HANDLER
#undef FX_ANY
#undef FX_DIVISOR
#undef FX_CMP_HANDLERS
#undef FX_ARITH_HANDLERS
#undef FX_STORE_LOCAL
#undef FX_CONST
#undef FX_SHORT
#undef FX_BOTH_FORMS
L_FX_LL:
    Copy(top, base + ReadI32(ip));
    Copy(top + 1, base + ReadI32(ip + 8));
    top += 2;
    ip += 12;
    DISPATCH();
L_FX_LGETGLOBAL:
    Copy(top, base + ReadI32(ip));
    Copy(top + 1, KeptSlot(globals, ReadPtr<gmStringObject>(ip + 8)));
    top += 2;
    ip += 16;
    DISPATCH();
L_FX_LGETDOT: {
    const gmVariable* l = base + ReadI32(ip);
    if (GM_LIKELY(l->m_type == GM_TABLE)) {
        const gmVariable* v = l->m_table->FindString(ReadPtr<gmStringObject>(ip + 8));
        if (v) Copy(top, v);
        else PutNull(top);
        ++top;
        ip += 16;
        DISPATCH();
    }
    goto L_GETLOCAL;
}
L_FX_LDUPGETDOT: {
    const gmVariable* l = base + ReadI32(ip);
    if (GM_LIKELY(l->m_type == GM_TABLE)) {
        const gmVariable* v = l->m_table->FindString(ReadPtr<gmStringObject>(ip + 12));
        Copy(top, l);
        if (v) Copy(top + 1, v);
        else PutNull(top + 1);
        top += 2;
        ip += 20;
        DISPATCH();
    }
    goto L_GETLOCAL;
}
L_FX_DUPGETDOT: {
    // A table's member, or the variables' entry of a type without a getdot
    // operator of its own (a bound type's method): as dup and getdot do.
    const gmVariable* o = top - 1;
    const i32 type = o->m_type;
    if (GM_LIKELY(type == GM_TABLE)) {
        const gmVariable* v = o->m_table->FindString(ReadPtr<gmStringObject>(ip + 4));
        if (v) Copy(top, v);
        else PutNull(top);
    } else if (const gmVariable* v = KeptMember(machine, type, ReadPtr<gmStringObject>(ip + 4))) {
        Copy(top, v);
    } else {
        goto L_DUP;
    }
    ++top;
    ip += 12;
    DISPATCH();
}
L_FX_GDUPGETDOT: {
    // An object held in a global and its member (a method call's this and
    // function): as getglobal, dup and getdot do; the dup runs as the fused
    // dup and getdot when this leaves the object to them.
    const gmVariable* o = KeptSlot(globals, ReadPtr<gmStringObject>(ip));
    const i32 type = o->m_type;
    const gmVariable* v;
    if (GM_LIKELY(type == GM_TABLE)) {
        v = o->m_table->FindString(ReadPtr<gmStringObject>(ip + 16));
        if (!v) v = &kNoGlobal;
    } else if (!(v = KeptMember(machine, type, ReadPtr<gmStringObject>(ip + 16)))) {
        goto L_GETGLOBAL;
    }
    Copy(top, o);
    Copy(top + 1, v);
    top += 2;
    ip += 24;
    DISPATCH();
}
L_FX_NULLGETGLOBAL: {
    const gmVariable* v = KeptSlot(globals, ReadPtr<gmStringObject>(ip + 4));
    PutNull(top);
    Copy(top + 1, v);
    top += 2;
    ip += 12;
    DISPATCH();
}
L_FX_CALLPOP: {
    // A script function drops its result on return, which does the pop; a
    // native's plain return skips the pop, anything else leaves it to run.
    argc = ReadI32(ip);
    const gmVariable* fv = top - argc - 1;
    if (GM_LIKELY(fv->m_type == GM_FUNCTION && fv->m_function)) {
        if (GM_LIKELY(!fv->m_function->m_native)) {
            ip += 8;
            discard = 1;
            goto do_call;
        }
        callee = fv->m_function;
        ip += 4;
        discard = 2;
        if (argc >= callee->m_boundArgc) BOUND_DIRECT_CALL(callee, 2, 0);
        goto do_native_full;
    }
    ip += 4;
    discard = 2;
    goto do_call;
}
L_FX_LLGETIND: {
    const gmVariable* l = base + ReadI32(ip);
    const gmVariable* r = base + ReadI32(ip + 8);
    if (GM_LIKELY(l->m_type == GM_TABLE && r->m_type == GM_INT)) {
        const gmVariable* v = l->m_table->FindInt(r->m_int);
        if (v) Copy(top, v);
        else PutNull(top);
        ++top;
        ip += 16;
        DISPATCH();
    }
    goto L_GETLOCAL;
}

    // An opcode that can take a branch, dispatched while a stop is requested:
    // the thread stops before it, as if it yielded there.
stop_requested:
    ip -= 4;
    SYNC();
    return GM_THREAD_RUNNING;

exception:
    SYNC();
    if (gmMachineCallback) gmMachineCallback(machine, MC_THREAD_EXCEPTION, this);
    if (m_state != GM_THREAD_KILLED) machine->SetThreadState(this, GM_THREAD_KILLED);
    return GM_THREAD_KILLED;

#undef SYNC
#undef RELOAD
#undef DISPATCH
#undef BRANCH_TO
#undef BOUND_DIRECT_CALL
#undef INT_BINARY
#undef NUM_BINARY
#undef NUM_COMPARE
#undef PUSH_CONDITION
#undef PUSH_INT_RESULT
#undef PLAIN_RETURN
}

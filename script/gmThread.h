// A script thread: a cooperative thread with its own value stack and call
// frames. The machine keeps threads in its run queues, blocked and sleeping
// lists, cache and thread hash through the links below; the interpreter
// (gmInterpreter.cpp) runs a thread's byte code.
#pragma once
#include "script/gmConfig.h"
#include "script/gmVariable.h"

struct gmColorType;

#include <cstddef>

// A link of an intrusive, circular doubly linked list; a list is a head node.
struct gmListNode {
    gmListNode* m_prev = this;
    gmListNode* m_next = this;

    bool Empty() const { return m_next == this; }
    bool Linked() const { return m_next != this; }
    void InsertBefore(gmListNode* at)
    {
        m_next = at;
        m_prev = at->m_prev;
        at->m_prev->m_next = this;
        at->m_prev = this;
    }
    void PushBack(gmListNode* node) { node->InsertBefore(this); }
    void PushFront(gmListNode* node) { node->InsertBefore(m_next); }
    void Unlink()
    {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        m_prev = m_next = this;
    }
};

enum gmThreadState : i32 {
    GM_THREAD_RUNNING = 0,
    GM_THREAD_SLEEPING = 1,
    GM_THREAD_BLOCKED = 2,
    GM_THREAD_KILLED = 3,
    GM_THREAD_EXCEPTION = 4,
    GM_THREAD_SYS_PENDING = 5,
    GM_THREAD_SYS_YIELD = 6,
    GM_THREAD_SYS_EXCEPTION = 7,
};

// Status codes native functions return.
enum gmNativeStatus : int {
    GM_OK = 0,
    GM_EXCEPTION = -1,
    GM_SYS_YIELD = -2,
    GM_SYS_BLOCK = -3,
    GM_SYS_SLEEP = -4,
    GM_SYS_KILL = -5,
    GM_SYS_STATE = -6,
};

// The statuses a bound method's direct entry (gmBoundNative) returns in
// place of a result (gmBoundReturn): those above (not GM_OK) and these.
enum gmBoundStatus : int {
    // Its results are on the thread's stack, as an ordinary native leaves them.
    GM_BOUND_STACK = 1,
};
// The type of a direct entry's status return: no value has a negative type.
constexpr i32 GM_BOUND_STATUS_TYPE = -1;
// A direct entry's return that is not a result: a status (GM_EXCEPTION,
// GM_BOUND_STACK, ...) in the payload of a value of GM_BOUND_STATUS_TYPE.
GM_FORCEINLINE gmVariable gmBoundReturn(int status)
{
    gmVariable v;
    v.m_int = status;
    v.m_type = GM_BOUND_STATUS_TYPE;
    return v;
}

struct gmBlockList;
class gmThread;

// A thread waiting on a value: linked into the value's block list (first
// member) and into the thread's own list of records.
struct gmBlock {
    gmListNode m_listLink;        // in the block list of the value, arrival order
    u8 m_signalled = 0;
    i32 m_signaller = 0;          // id of the signalling thread
    gmVariable m_value;
    gmThread* m_thread = nullptr;
    gmListNode m_threadLink;      // in the thread's records
    gmBlockList* m_list = nullptr;

    static gmBlock* FromListLink(gmListNode* n) { return reinterpret_cast<gmBlock*>(n); }
    static gmBlock* FromThreadLink(gmListNode* n)
    {
        return reinterpret_cast<gmBlock*>(reinterpret_cast<u8*>(n) - offsetof(gmBlock, m_threadLink));
    }
};

// A signal that arrived while its thread was already being woken.
struct gmSignal {
    gmSignal* m_next = nullptr;
    gmVariable m_value;
    i32 m_destination = 0;
    i32 m_signaller = 0;
};

// One active script call.
struct gmStackFrame {
    gmStackFrame* m_prev = nullptr;       // the caller's frame; null for the outermost call
    const u8* m_returnAddress = nullptr;  // where the caller resumes
    const u8* m_exitAddress = nullptr;    // cleanup block, null when none
    i32 m_exitBase = 0;
    i32 m_exitTop = 0;
    i32 m_savedBase = 0;                  // the caller's base
    u8 m_returnsToNative = 0;             // a native caller waits for the result
    u8 m_discardResult = 0;               // the caller's instruction keeps no result (script setind)
    // Set by the interpreter's own calls (a caller frame, no native caller,
    // no cleanup block yet): the return needs none of the checks above.
    // Cleared for good when a cleanup block is registered.
    u8 m_plainReturn = 0;
    // The record of the next deeper call, kept from an earlier call at that
    // depth so that a call reuses it; null when none was needed yet. The
    // live frames and the kept ones form one chain: a live frame's m_prev
    // has it as m_next.
    gmStackFrame* m_next = nullptr;
};

class gmThread : public gmListNode {
public:
    static constexpr i32 kInitialStackValues = 32;
    static constexpr i32 kLargeStackValues = 512;
    static constexpr i32 kMaxStackBytes = 0x40000;
    // The smallest first stack a thread is made with (see StackValuesFor).
    static constexpr i32 kMinStackValues = 8;

    // A thread with a stack of stackValues values (kMinStackValues to
    // kInitialStackValues). A stack made smaller than kInitialStackValues
    // grows to it first, then on as any stack does.
    explicit gmThread(gmMachine* machine, i32 stackValues = kInitialStackValues);
    // A thread whose first stack of stackValues values shares one block of
    // memory with the thread record (the machine makes its threads so);
    // `delete` frees both.
    static gmThread* NewWithStack(gmMachine* machine, i32 stackValues);
    static void* operator new(size_t size) { return ::operator new(size); }
    static void operator delete(void* p) { ::operator delete(p); }
    // The first stack for a thread that starts with `needed` values of its
    // own (this, function, arguments, the call's frame and operands): just
    // that much when it is less than kInitialStackValues. Threads are often
    // many and small, and their stacks are most of their memory.
    static i32 StackValuesFor(i64 needed)
    {
        // Touch's margin: room for n more needs top + n + 6 < capacity.
        needed += 7;
        return needed < kMinStackValues ? kMinStackValues
               : needed > kInitialStackValues ? kInitialStackValues
                                              : i32(needed);
    }
    virtual ~gmThread();
    gmThread(const gmThread&) = delete;
    gmThread& operator=(const gmThread&) = delete;

    gmMachine* GetMachine() const { return m_machine; }
    i32 GetId() const { return m_id; }
    gmThreadState GetState() const { return m_state; }
    u8 GetPriority() const { return m_priority; }
    i32 GetGroup() const { return m_group; }
    static const char* StateName(i32 state);

    // Releases frames and per-thread records and starts over with an id.
    void Reset(i32 id);

    // Runs the interpreter until the thread leaves RUNNING or yields. The
    // returned value of a finished outermost call goes to *returnValue.
    gmThreadState Execute(gmVariable* returnValue = nullptr);

    // Room for n more values above top; false (stack unchanged) when the
    // stack cannot grow that far.
    GM_FORCEINLINE bool Touch(i32 n)
    {
        if (GM_LIKELY(m_top + n + 6 < m_size)) return true;
        return Grow(n);
    }

    // --- the stack, as natives and the machine see it -------------------
    gmVariable* GetBottom() const { return m_stack; }
    gmVariable* GetBase() const { return m_stack + m_base; }
    gmVariable* GetTop() const { return m_stack + m_top; }
    i32 GetIntTop() const { return m_top; }
    i32 GetIntBase() const { return m_base; }
    void SetTop(gmVariable* top) { m_top = i32(top - m_stack); }
    i32 GetNumParams() const { return m_numParameters; }
    const gmVariable* Param(i32 i) const { return m_stack + m_base + i; }
    gmVariable GetThis() const { return m_stack[m_base - 2]; }
    gmVariable* GetThisPtr() const { return m_stack + m_base - 2; }
    gmFunctionObject* GetFunctionObject() const
    {
        return m_base < 1 ? nullptr : m_stack[m_base - 1].GetFunctionObjectSafe();
    }
    gmTableObject* GetThisTable() const;

    // The frame of an ordinary native call, laid out for a bound method
    // called through its direct entry (gmBoundNative) when the method needs
    // its thread as an ordinary native has it: this, the function and the
    // argc arguments from argBase. LeaveNativeFrame puts back what
    // EnterNativeFrame returns.
    struct NativeFrame {
        i32 base;
        i32 callerBase;
        i16 params;
    };
    NativeFrame EnterNativeFrame(i32 argBase, i32 argc)
    {
        const NativeFrame saved{m_base, m_nativeCallerBase, m_numParameters};
        m_nativeCallerBase = m_base;
        m_base = argBase;
        m_numParameters = i16(argc);
        return saved;
    }
    void LeaveNativeFrame(const NativeFrame& saved)
    {
        m_base = saved.base;
        m_nativeCallerBase = saved.callerBase;
        m_numParameters = saved.params;
    }

    // Pushes (room must exist; natives push one or two results).
    GM_FORCEINLINE void Push(const gmVariable& v)
    {
        if (Touch(1)) m_stack[m_top++] = v;
    }
    GM_FORCEINLINE void PushNull() { Push(gmVariable()); }
    GM_FORCEINLINE void PushInt(i32 v) { Push(gmVariable::Int(v)); }
    GM_FORCEINLINE void PushFloat(f32 v) { Push(gmVariable::Float(v)); }
    void PushString(gmStringObject* s) { Push(gmVariable::String(s)); }
    void PushTable(gmTableObject* t) { Push(gmVariable::Table(t)); }
    void PushFunction(gmFunctionObject* f) { Push(gmVariable::Function(f)); }
    void PushNewString(const char* text, i32 length = -1);
    void PushColorType(const gmColorType& colour);  // gmColour.cpp

    // Argument helpers of bound functions (an argument is present when its
    // index is below the parameter count). gmBind.h has the checking reader.
    i32 IntParamOr(i32 i, i32 def) const
    {
        return i < m_numParameters && Param(i)->IsInt() ? Param(i)->m_int : def;
    }
    f32 FloatParamOrDefault(i32 i, f32 def) const
    {
        return i < m_numParameters && Param(i)->IsFloat() ? Param(i)->m_float : def;
    }
    const char* StringParamOrDefault(i32 i, const char* def) const;
    // The user object of an argument whose type id is above 8, else null.
    gmUserObject* UserParam(i32 i) const;
    void StackPushInt(i32 v) { PushInt(v); }
    void StackPushFloat(f32 v) { PushFloat(v); }
    void PushVector3(f32 x, f32 y, f32 z) { Push(gmVariable::Vector(x, y, z)); }
    void StackPushObjectRef(gmTableObject* table) { PushTable(table); }
    gmUserObject* StackPushNewUserObject(void* native, i32 type);

    // Calls the function at top - argCount - 1 (see gmThread.cpp). With an
    // instruction pointer the frame returns there and *ip/*codeStart are set
    // to the callee's code.
    gmThreadState PushStackFrame(i32 argCount, const u8** ip = nullptr, const u8** codeStart = nullptr,
                                 bool returnsToNative = false);
    // The end of a native call that PushStackFrame or the interpreter made:
    // the result replaces the call, the caller's base comes back, and the
    // native's status becomes the thread's (a native that replaced its call
    // has the replacement called).
    gmThreadState FinishNativeCall(int status, i32 newBase, i32 oldBase, i32 argCount, const u8** ip,
                                   const u8** codeStart);
    // Returns from the current script call.
    gmThreadState PopStackFrame(const u8** ip, const u8** codeStart);
    gmStackFrame* GetFrame() const { return m_frame; }
    gmStackFrame* GetFrame(i32& base, const u8*& ip) const
    {
        base = m_base;
        ip = m_instruction;
        return m_frame;
    }

    // Stores the parent id; true when it is 0 or names a live thread (a
    // thread whose parent is gone is killed at the next pass with time).
    bool SetParentId(i32 id);

    // A new thread running from address with a copy of this thread's frame.
    gmThread* ForkAt(const gmVariable& thisValue, const u8* address);

    // The function of the innermost frame that has debug information with a
    // source id, else the called function, else null.
    gmFunctionObject* CurrentScriptFunction() const;
    const char* CurrentFunctionName() const;
    // Writes the call stack (and, with locals, every frame's values) to the log.
    void DumpCallStack(bool withLocals);
    // Formats a line into the machine log.
    void LogFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Returns every frame, live or kept for reuse, to the machine's pool;
    // runs no cleanup blocks.
    void ReleaseFrames();
    // The frame record for a call made from the current frame: the kept one
    // when there is one, else a new one linked in as the current frame's next.
    GM_FORCEINLINE gmStackFrame* DeeperFrame()
    {
        gmStackFrame* frame = m_frame ? m_frame->m_next : nullptr;
        return GM_LIKELY(frame != nullptr) ? frame : NewDeeperFrame();
    }
    gmStackFrame* NewDeeperFrame();
    // Runs and clears the exit block of a frame as a cleanup thread.
    void RunExitBlock(gmStackFrame* frame);

    // The list link (gmListNode base) puts the thread in one run queue, the
    // blocked list, a sleeping list, the cache or the release list.
    gmThread* m_hashNext = nullptr;  // thread hash chain
    gmVariable* m_stack = nullptr;
    gmStackFrame* m_frame = nullptr;
    const u8* m_instruction = nullptr;
    i32 m_size = 0;                  // stack capacity in values
    i32 m_top = 0;
    i32 m_base = 0;
    gmThreadState m_state = GM_THREAD_KILLED;
    i32 m_wakeTime = 0;
    i32 m_startTime = 0;
    i32 m_id = 0;
    i32 m_parentId = 0;
    gmListNode m_blockRecords;      // the values the thread waits on
    gmSignal* m_pendingSignals = nullptr;
    u32 m_modeMask = 0;             // run-mode mask (24 bits)
    i32 m_group = 0;                // run group 0 to 127
    u32 m_userWord = 0;
    i32 m_nativeCallerBase = -1;    // base of the script call running a native, -1 outside natives
    // Nesting of Execute on this thread; a thread killed while it executes
    // is reset and cached only when the outermost Execute returns.
    i32 m_executing = 0;
    i16 m_numParameters = 0;
    bool m_cleanupThread = false;   // runs an exit block
    u8 m_priority = 128;
    u8 m_wokenWithoutValue = 0;
    u8 m_retirePending = 0;
    // Set by a native operator that could not make its result and logged
    // why (a string too long to hold): the interpreter raises an exception
    // after it instead of going on with the null it left.
    u8 m_operatorFailed = 0;
    // The size of the stack that follows the record in its own block
    // (NewWithStack), 0 when there is none.
    u8 m_inlineStackValues = 0;

private:
    friend class gmMachine;
    bool Grow(i32 n);
    gmVariable* InlineStack() { return reinterpret_cast<gmVariable*>(this + 1); }
    bool StackIsInline() { return m_inlineStackValues != 0 && m_stack == InlineStack(); }
    void FreeStack();
    struct StackRoom {
        i32 values;
    };
    static void* operator new(size_t size, StackRoom room);
    static void operator delete(void* p, StackRoom) { ::operator delete(p); }
    gmThread(gmMachine* machine, StackRoom room);
    gmThreadState Interpret(gmVariable* returnValue);
    void TakeGroupOfCurrent();

    gmMachine* m_machine;
};

GM_FORCEINLINE gmThread* gmThreadOf(gmListNode* node) { return static_cast<gmThread*>(node); }

// Copies line `line` (from 1) of a source text into buffer, leading blanks
// skipped; empty past the end.
void gmGetSourceLine(const char* source, i32 line, char* buffer, int size);

// Thread records, stacks, call frames and call-stack dumps.
#include "script/gmThread.h"

#include "engine/core/std_string.h"
#include "script/gmMachine.h"
#include "script/gmNativeCall.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {
// Hands back uninitialised memory for the given number of values; no gmVariable is constructed, so
// callers either copy live values in (Grow, ForkAt) or keep m_top at or below what has been
// written.
gmVariable* AllocStack(i32 values)
{
    return static_cast<gmVariable*>(gmHeapAlloc(sizeof(gmVariable) * size_t(values)));
}
}  // namespace

// A requested size below kMinStackValues or above kInitialStackValues falls back to
// kInitialStackValues, so a separately allocated first stack is never larger than the usual one.
// m_machine is set in the initialiser because TakeGroupOfCurrent reads it.
gmThread::gmThread(gmMachine* machine, i32 stackValues) : m_machine(machine)
{
    if (stackValues < kMinStackValues || stackValues > kInitialStackValues) stackValues = kInitialStackValues;
    m_stack = AllocStack(stackValues);
    m_size = stackValues;
    TakeGroupOfCurrent();
}

static_assert(sizeof(gmThread) % alignof(gmVariable) == 0, "the stack after a thread record is aligned");

// One block holds the record and room.values values after it; it is meant to be paired with the
// StackRoom constructor, which points m_stack at that room.
void* gmThread::operator new(size_t size, StackRoom room)
{
    return ::operator new(size + sizeof(gmVariable) * size_t(room.values));
}

// m_inlineStackValues keeps the size of the stack that lives with the record, so Reset can return
// to it after the thread has grown a heap stack.
gmThread::gmThread(gmMachine* machine, StackRoom room) : m_machine(machine)
{
    m_stack = InlineStack();
    m_size = room.values;
    m_inlineStackValues = u8(room.values);
    TakeGroupOfCurrent();
}

// Clamps exactly as the heap-stack constructor does, and passes the same StackRoom to operator new
// and to the constructor, so the allocated room and m_size agree.
gmThread* gmThread::NewWithStack(gmMachine* machine, i32 stackValues)
{
    if (stackValues < kMinStackValues || stackValues > kInitialStackValues) stackValues = kInitialStackValues;
    return new (StackRoom{stackValues}) gmThread(machine, StackRoom{stackValues});
}

// Frames go back to the machine first; FreeStack then gives back only a heap stack, since an
// inline one is freed with the record itself.
gmThread::~gmThread()
{
    ReleaseFrames();
    FreeStack();
    m_stack = nullptr;
}

void gmThread::FreeStack()
{
    if (!StackIsInline()) gmHeapFree(m_stack);
}

// A thread made while another runs inherits that thread's run group; one made with no current
// thread, or by itself during Reset, gets group 0. The mask keeps the index inside m_groups.
void gmThread::TakeGroupOfCurrent()
{
    gmThread* current = m_machine->GetCurrentThread();
    m_group = current && current != this ? current->m_group : 0;
    m_modeMask = m_machine->m_groups[m_group & (gmMachine::kMaxRunGroups - 1)].m_mask;
}

const char* gmThread::StateName(i32 state)
{
    switch (state) {
        case GM_THREAD_RUNNING: return "RUNNING";
        case GM_THREAD_SLEEPING: return "SLEEPING";
        case GM_THREAD_BLOCKED: return "BLOCKED";
        case GM_THREAD_KILLED: return "KILLED";
        case GM_THREAD_EXCEPTION: return "EXCEPTION";
        case GM_THREAD_SYS_PENDING: return "SYS_PENDING";
        case GM_THREAD_SYS_YIELD: return "SYS_YIELD";
        case GM_THREAD_SYS_EXCEPTION: return "SYS_EXCEPTION";
        default: return "*ERROR*";
    }
}

// Frame records form two chains: m_prev toward the callers and m_next toward records kept below
// the current frame for reuse.
void gmThread::ReleaseFrames()
{
    if (m_frame) {
        // The kept deeper records are freed first, while m_frame still leads to them; the second
        // loop then frees the current frame and every caller.
        for (gmStackFrame* kept = m_frame->m_next; kept;) {
            gmStackFrame* next = kept->m_next;
            m_machine->FreeFrame(kept);
            kept = next;
        }
    }
    while (m_frame) {
        gmStackFrame* prev = m_frame->m_prev;
        m_machine->FreeFrame(m_frame);
        m_frame = prev;
    }
}

// Makes a record ready for a new thread id: block records, pending signals and frames held for the
// old thread are released before the registers are cleared.
void gmThread::Reset(i32 id)
{
    m_machine->ReleaseBlockRecords(this);
    m_machine->ReleasePendingSignals(this);
    ReleaseFrames();
    m_cleanupThread = false;
    m_id = id;
    m_top = m_base = 0;
    m_instruction = nullptr;
    m_wakeTime = m_startTime = 0;
    m_parentId = 0;
    m_numParameters = 0;
    m_userWord = 0;
    m_wokenWithoutValue = 0;
    // -1 means no native call is under way; CollectFrames only uses the value when it is 0 or
    // more.
    m_nativeCallerBase = -1;
    TakeGroupOfCurrent();
    // Only a stack grown to kLargeStackValues or more is dropped; a smaller grown stack is kept.
    // Its contents need not survive, as m_top is already 0.
    if (m_size >= kLargeStackValues) {
        // Back to the first stack when it lives with the record.
        FreeStack();
        if (m_inlineStackValues) {
            m_stack = InlineStack();
            m_size = m_inlineStackValues;
        } else {
            m_stack = AllocStack(kInitialStackValues);
            m_size = kInitialStackValues;
        }
    }
}

bool gmThread::Grow(i32 n)
{
    // No single request may ask for more than the whole cap: the last growth
    // step adds the request on top of the candidate.
    if (n < 0 || i64(n) * i64(sizeof(gmVariable)) > kMaxStackBytes) return false;
    // Candidates start at the current size: below the usual size they jump to it, up to 255 they
    // double, and beyond that each step adds the request plus 518. Example: a stack of 300 values
    // at or above the usual size, with m_top 290 and n 20, gets 300 + 20 + 518 = 838 values at the
    // first step.
    i64 candidate = m_size;
    while (candidate * 16 <= kMaxStackBytes) {
        // A first stack made smaller than the usual one grows to that size
        // first, so stacks pass the same sizes however they started.
        if (candidate < kInitialStackValues) candidate = kInitialStackValues;
        else candidate = candidate * 2 > 510 ? candidate + n + 518 : candidate * 2;
        // The first candidate with more than six values to spare above m_top plus the request is
        // taken; in the example, 290 + 20 + 6 = 316 < 838.
        if (i64(m_top) + n + 6 < candidate) {
            gmVariable* stack = AllocStack(i32(candidate));
            // Only values below m_top are copied; the rest of the new stack stays uninitialised.
            // On a false return the old stack is left as it was.
            std::memcpy(static_cast<void*>(stack), m_stack, sizeof(gmVariable) * size_t(m_top));
            FreeStack();
            m_stack = stack;
            m_size = i32(candidate);
            return true;
        }
    }
    return false;
}

// The id is stored even when no thread has it; the result only tells whether it named a living
// thread, with 0, meaning no parent, always accepted.
bool gmThread::SetParentId(i32 id)
{
    m_parentId = id;
    return id == 0 || m_machine->FindThread(id) != nullptr;
}

gmTableObject* gmThread::GetThisTable() const
{
    // A call's stack holds this, then the function, then the arguments from m_base on, so this is
    // two slots below the base.
    if (m_base < 2) return nullptr;
    return m_stack[m_base - 2].GetTableObjectSafe();
}

void gmThread::PushNewString(const char* text, i32 length)
{
    gmStringObject* s = m_machine->NewString(text, length);
    Push(gmVariable::String(s));
}

void gmThread::LogFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    m_machine->GetLog().PrintV(format, args);
    va_end(args);
}

// ---------------------------------------------------------------------------
// Calls

gmThreadState gmThread::PushStackFrame(i32 argCount, const u8** ip, const u8** codeStart, bool returnsToNative)
{
    // The function sits just below its argCount arguments, and the new base is the first argument.
    // Example: m_top 12 and argCount 2 put the function at 9, this at 8 and the base at 10.
    if (argCount < 0 || m_top - argCount - 1 < 0) return GM_THREAD_SYS_EXCEPTION;
    const gmVariable fv = m_stack[m_top - argCount - 1];
    if (fv.m_type != GM_FUNCTION || !fv.m_function) return GM_THREAD_SYS_EXCEPTION;
    gmFunctionObject* f = fv.m_function;
    const i32 newBase = m_top - argCount;

    if (!f->m_native) {
        const i32 frameSize = f->m_numParamsLocals;
        if (!Touch(f->m_maxStackSize + frameSize - argCount)) {
            m_machine->GetLog().Print("stack overflow");
            return GM_THREAD_SYS_EXCEPTION;
        }
        gmVariable* base = m_stack + newBase;
        // Arguments past the declared parameters are nulled together with the locals. Example: 2
        // params, 4 slots, 3 args: slots 2 and 3 are nulled and the third argument is lost. With 1
        // arg, slots 1 to 3 are nulled, so the missing parameter reads null.
        if (f->m_numParams < argCount) {
            for (i32 i = f->m_numParams; i < frameSize; ++i) base[i].Nullify();
        } else {
            for (i32 i = argCount; i < frameSize; ++i) base[i].Nullify();
        }
        gmStackFrame* frame = DeeperFrame();
        frame->m_prev = m_frame;
        frame->m_returnAddress = nullptr;
        frame->m_exitAddress = nullptr;
        frame->m_discardResult = 0;
        frame->m_plainReturn = 0;
        frame->m_returnsToNative = returnsToNative ? 1 : 0;
        frame->m_savedBase = m_base;
        // An interpreter entered from a native starts from m_instruction, so it is pointed at the
        // callee's code; a script caller instead has its ip saved as the return address and moved
        // to the callee.
        if (returnsToNative) m_instruction = f->m_execCode;
        if (ip) {
            frame->m_returnAddress = *ip;
            *ip = f->m_execCode;
            if (codeStart) *codeStart = f->m_execCode;
        }
        m_frame = frame;
        m_base = newBase;
        m_top = newBase + frameSize;
        return GM_THREAD_RUNNING;
    }

    // m_nativeCallerBase is saved and restored around the call so a native nested in another
    // native leaves the outer one's caller base as it found it; the call gets the index of the
    // function slot.
    const i32 oldBase = m_base;
    const i32 oldCallerBase = m_nativeCallerBase;
    m_numParameters = i16(argCount);
    m_base = newBase;
    m_nativeCallerBase = oldBase;
    const int status = gmCallNative(this, f->m_native, newBase - 1);
    m_nativeCallerBase = oldCallerBase;
    // Killed while in the native (a script it called back raised an
    // error): the stack and frames are already released.
    if (GM_UNLIKELY(m_state == GM_THREAD_KILLED)) return GM_THREAD_KILLED;
    return FinishNativeCall(status, newBase, oldBase, argCount, ip, codeStart);
}

gmThreadState gmThread::FinishNativeCall(int status, i32 newBase, i32 oldBase, i32 argCount, const u8** ip,
                                         const u8** codeStart)
{
    if (status == GM_SYS_STATE) {
        // The native replaced its call: call what it left, one argument fewer.
        m_base = oldBase;
        return PushStackFrame(m_numParameters - 1, ip, codeStart, false);
    }
    gmVariable result;
    // The result is the top value only if the native pushed something above its arguments.
    // Example: newBase 10, argCount 2: m_top 12 gives null, m_top 13 gives slot 12.
    if (m_top > newBase + argCount) result = m_stack[m_top - 1];
    gmGarbageCollector* gc = m_machine->GetGC();
    if (!gc->IsCycleComplete()) {
        // The arguments and anything else the native left below its
        // result pass the store barrier as they are dropped.
        for (i32 i = newBase; i < m_top - 1; ++i)
            if (gmIsRefType(m_stack[i].m_type)) gc->GreyIfUnmarked(m_stack[i].m_ref);
    }
    // The result replaces this (slot newBase - 2) and becomes the caller's top, dropping the
    // function and arguments: with newBase 10 it goes to slot 8 and m_top becomes 9.
    m_stack[newBase - 2] = result;
    m_top = newBase - 1;
    m_base = oldBase;
    switch (status) {
        // With no frame left there is no script to return to, and the thread reports itself
        // killed.
        case GM_OK: return m_frame ? GM_THREAD_RUNNING : GM_THREAD_KILLED;
        case GM_EXCEPTION: return GM_THREAD_SYS_EXCEPTION;
        // A thread that yields, blocks or sleeps keeps its ip in m_instruction, so it resumes
        // after the call.
        case GM_SYS_YIELD:
            if (ip) m_instruction = *ip;
            return GM_THREAD_SYS_YIELD;
        case GM_SYS_BLOCK:
            if (ip) m_instruction = *ip;
            m_machine->SetThreadState(this, GM_THREAD_BLOCKED);
            return GM_THREAD_BLOCKED;
        case GM_SYS_SLEEP:
            if (ip) m_instruction = *ip;
            m_machine->SetThreadState(this, GM_THREAD_SLEEPING);
            return GM_THREAD_SLEEPING;
        case GM_SYS_KILL: return GM_THREAD_KILLED;
        default: return GM_THREAD_SYS_EXCEPTION;
    }
}

gmThreadState gmThread::PopStackFrame(const u8** ip, const u8** codeStart)
{
    gmStackFrame* frame = m_frame;
    if (!frame) {
        m_machine->GetLog().Print("stack underflow");
        return GM_THREAD_SYS_EXCEPTION;
    }
    // The exit block is forked before anything is popped, while the frame's exit base and top are
    // still recorded; a thread killed by then, or an outermost frame, ends here.
    if (frame->m_exitAddress) RunExitBlock(frame);
    if (m_state == GM_THREAD_KILLED || !frame->m_prev) return GM_THREAD_KILLED;
    if (ip) *ip = frame->m_returnAddress;
    // The top value becomes the result in the this slot. Example: base 10, top 15: slot 14 is
    // copied to slot 8 and m_top becomes 9, or 8 when the frame discards its result.
    if (!frame->m_returnsToNative) m_stack[m_base - 2] = m_stack[m_top - 1];
    m_top = frame->m_discardResult ? m_base - 2 : m_base - 1;
    m_base = frame->m_savedBase;
    // The record stays as the caller's next, for the next call.
    m_frame = frame->m_prev;
    if (codeStart) {
        // After the base is restored, the slot below it holds the caller's function, whose code
        // start the interpreter needs again.
        const gmFunctionObject* f = m_stack[m_base - 1].GetFunctionObjectSafe();
        *codeStart = f ? f->m_execCode : nullptr;
    }
    return GM_THREAD_RUNNING;
}

// The new record is linked as the current frame's next, so it can be found again below that frame
// and is freed by ReleaseFrames.
gmStackFrame* gmThread::NewDeeperFrame()
{
    gmStackFrame* frame = m_machine->AllocFrame();
    if (m_frame) m_frame->m_next = frame;
    return frame;
}

// ---------------------------------------------------------------------------
// Fork and cleanup threads

gmThread* gmThread::ForkAt(const gmVariable& thisValue, const u8* address)
{
    // The copy runs from this up to m_top: this, function, arguments, locals and temporaries of
    // the current call. Nothing is forked when no call frame holds this.
    const i32 from = m_base - 2;
    if (from < 0) return nullptr;
    const i32 count = m_top - from;
    const gmFunctionObject* f = m_stack[m_base - 1].GetFunctionObjectSafe();
    // One slot more than the copy for the parent id pushed below, plus the function's frame and
    // its deepest use of the stack.
    const i32 need = count + 1 + (f ? f->m_maxStackSize + f->m_numParamsLocals : 0);
    gmThread* t = m_machine->SpawnThread(nullptr, m_priority, gmThread::StackValuesFor(need));
    if (!t) return nullptr;
    // A thread that cannot get its stack is marked killed, so the machine disposes of it instead
    // of running it.
    if (!t->Touch(need)) {
        m_machine->SetThreadState(t, GM_THREAD_KILLED);
        return nullptr;
    }
    std::memcpy(static_cast<void*>(t->m_stack), m_stack + from, sizeof(gmVariable) * size_t(count));
    // Base 2 puts this at slot 0 and the function at slot 1, the layout the copied frame had.
    t->m_base = 2;
    t->m_top = count;
    t->m_stack[t->m_top++] = gmVariable::Int(m_id);
    if (!thisValue.IsNull()) t->m_stack[0] = thisValue;
    // savedBase 0 makes this the thread's outermost frame, so returning from it ends the thread.
    gmStackFrame* frame = m_machine->AllocFrame();
    frame->m_savedBase = 0;
    t->m_frame = frame;
    t->m_instruction = address;
    return t;
}

void gmThread::RunExitBlock(gmStackFrame* frame)
{
    const u8* address = frame->m_exitAddress;
    // Cleared first, so that a frame popped again does not run its exit block twice.
    frame->m_exitAddress = nullptr;
    if (!address) return;
    const i32 base = m_base, top = m_top;
    // Base and top are briefly those recorded when the exit block was set, so ForkAt copies the
    // frame as it was then; the live values are put back afterwards.
    m_base = frame->m_exitBase;
    m_top = frame->m_exitTop;
    gmThread* t = ForkAt(gmVariable(), address);
    m_base = base;
    m_top = top;
    if (t) {
        t->m_group = m_group;
        // The cleanup thread runs in the same group as this one, with kAlwaysRunBit added to that
        // group's mask.
        t->m_modeMask = m_machine->m_groups[m_group & (gmMachine::kMaxRunGroups - 1)].m_mask | gmMachine::kAlwaysRunBit;
        t->m_cleanupThread = true;
    }
}

// ---------------------------------------------------------------------------
// Debugging

namespace {
struct FrameView {
    gmFunctionObject* function;
    const u8* ip;
    i32 base;
};

bool HasSource(const gmFunctionObject* f) { return f && f->GetDebugInfo() && f->SourceId() != 0; }

// Frames innermost first.
std::vector<FrameView> CollectFrames(const gmThread* t)
{
    std::vector<FrameView> frames;
    // Each step takes the caller's instruction and base from the frame record: its return address
    // is where the caller stands, and its saved base is the caller's base.
    i32 base = t->m_base;
    // Inside a native call the innermost frame is the script call that runs it.
    const gmFunctionObject* called = base >= 1 ? t->m_stack[base - 1].GetFunctionObjectSafe() : nullptr;
    if (called && called->IsNative() && t->m_nativeCallerBase >= 0) base = t->m_nativeCallerBase;
    const u8* ip = t->m_instruction;
    for (const gmStackFrame* frame = t->m_frame; frame; frame = frame->m_prev) {
        gmFunctionObject* f = base >= 1 ? t->m_stack[base - 1].GetFunctionObjectSafe() : nullptr;
        frames.push_back({f, ip, base});
        ip = frame->m_returnAddress;
        base = frame->m_savedBase;
    }
    return frames;
}

i32 LineOf(const FrameView& v)
{
    if (!v.function || !v.ip || !v.function->m_execCode) return 0;
    const i32 offset = i32(v.ip - v.function->m_execCode);
    // The saved address lies past the instruction it came from, so one byte before it is looked
    // up; an address at the very start maps to offset 0.
    return v.function->LineAtOffset(offset > 0 ? offset - 1 : 0);
}
}  // namespace

void gmGetSourceLine(const char* source, i32 line, char* buffer, int size)
{
    if (!buffer || size <= 0) return;
    buffer[0] = 0;
    if (!source || line < 1) return;
    const char* p = source;
    for (i32 l = 1; l < line; ++l) {
        while (*p && *p != '\n' && *p != '\r') ++p;
        if (!*p) return;
        if (*p == '\n') {
            ++p;
            while (*p == '\r') ++p;
        } else {
            ++p;
            if (*p == '\n') ++p;
        }
    }
    while (*p == ' ' || *p == '\t' || *p == '\v') ++p;
    // Leading blanks have been skipped; at most size - 1 bytes are copied, and the buffer is
    // always terminated.
    int n = 0;
    while (n < size - 1 && p[n] && p[n] != '\n' && p[n] != '\r') {
        buffer[n] = p[n];
        ++n;
    }
    buffer[n] = 0;
}

gmFunctionObject* gmThread::CurrentScriptFunction() const
{
    for (const FrameView& v : CollectFrames(this))
        if (HasSource(v.function)) return v.function;
    return GetFunctionObject();
}

const char* gmThread::CurrentFunctionName() const
{
    // Gives "" when there is no function at all and "__unknown" when the function has no debug
    // name.
    const gmFunctionObject* f = CurrentScriptFunction();
    if (!f) return "";
    const char* name = f->GetDebugName();
    return name ? name : "__unknown";
}

namespace {
void DumpTable(gmMachineLog& log, gmMachine* m, gmTableObject* t)
{
    log.Print("    {");
    // -2 starts a NextEntry walk; tables nested in the values are shown one level deep and cut
    // before the part that would take them past 136 characters.
    i32 it = -2;
    char key[256], value[256];
    gmVariable k, v;
    while (t->NextEntry(it, k, v)) {
        k.FormatText(m, key, sizeof(key));
        if (v.IsTable()) {
            std::string text = "{ ";
            i32 inner = -2;
            char k2[128], v2[128];
            gmVariable ek, ev;
            while (v.m_table->NextEntry(inner, ek, ev)) {
                std::string part = std::string(ek.FormatText(m, k2, sizeof(k2))) + " = " +
                                   ev.FormatText(m, v2, sizeof(v2)) + ", ";
                if (text.size() + part.size() > 136) break;
                text += part;
            }
            text += " }";
            log.Print("        %s = %s,", key, text.c_str());
        } else {
            log.Print("        %s = %s,", key, v.FormatText(m, value, sizeof(value)));
        }
    }
    log.Print("    }");
}
}  // namespace

namespace {
// A source line of at most `room` - 1 bytes as a call-stack line shows it: a
// character that the length cut in two is left out whole, tabs read as
// blanks, and control bytes and bytes that are no UTF-8 are escaped
// (orm::ShownInLine).
std::string ShownSourceLine(const char* source, i32 line, int room)
{
    std::vector<char> buffer(size_t(room) + 1, 0);
    gmGetSourceLine(source, line, buffer.data(), room);
    std::string text(buffer.data());
    // Only a line that filled the whole room can have been cut. Example: room 8 and seven bytes
    // ending E2 82: lead stops at index 5, which wants 3 bytes but has 2, so the text is cut to 5
    // bytes.
    if (text.size() == size_t(room) - 1) {
        // The lead byte of the last character, and whether all of it is there.
        size_t lead = text.size();
        while (lead > 0 && text.size() - lead < 4 && (u8(text[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0 && u8(text[lead - 1]) >= 0xC0) {
            --lead;
            const u8 b = u8(text[lead]);
            const size_t wants = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (text.size() - lead < wants) text.resize(lead);
        }
    }
    for (char& c : text)
        if (c == '\t') c = ' ';
    return orm::ShownInLine(text);
}
}  // namespace

void gmThread::DumpCallStack(bool withLocals)
{
    gmMachineLog& log = m_machine->GetLog();
    std::vector<FrameView> all = CollectFrames(this);
    std::vector<FrameView> shown;
    for (const FrameView& v : all) {
        // The walk stops at the first frame after 101 frames with source have been kept; frames
        // without source are left out of the dump.
        if (shown.size() > 100) {
            log.Print("Error: Stopping recursion at frame %d, suspecting a stack overflow.", int(shown.size()));
            break;
        }
        if (HasSource(v.function)) shown.push_back(v);
    }
    char text[256];
    if (withLocals) {
        log.Print("\r\nDumping call stack & locals:");
        // Frames were collected innermost first, so printing from the last index shows the
        // outermost call first, with depth 0 the innermost.
        for (i32 depth = i32(shown.size()) - 1; depth >= 0; --depth) {
            const FrameView& v = shown[size_t(depth)];
            const char *source, *file;
            m_machine->GetFunctionSource(v.function, source, file);
            const i32 ln = LineOf(v);
            log.Print("\r\n\r\n** CALLSTACK [%d] %s(%d): %s", depth, orm::ShownInLine(file).c_str(), ln,
                      ShownSourceLine(source, ln, 120).c_str());
            const gmVariable self = m_stack[v.base - 2];
            if (self.IsTable()) {
                log.Print("this:");
                DumpTable(log, m_machine, self.m_table);
            }
            const char* name = v.function->GetDebugName();
            log.Print("function %s():", orm::ShownInLine(name ? name : "__unknown").c_str());
            // Slots are listed from the highest down; those below the parameter count are labelled
            // as parameters.
            for (i32 slot = v.function->m_numParamsLocals - 1; slot >= 0; --slot) {
                const gmVariable value = m_stack[v.base + slot];
                const char* kind = slot < v.function->m_numParams ? "param" : "local";
                const std::string variable = orm::ShownInLine(v.function->VariableName(slot));
                if (value.IsTable()) {
                    log.Print("    %s %s = ", kind, variable.c_str());
                    DumpTable(log, m_machine, value.m_table);
                } else {
                    log.Print("    %s %s = %s", kind, variable.c_str(),
                              value.FormatTypedText(m_machine, text, sizeof(text)));
                }
            }
        }
    }
    log.Print("\r\nDumping call stack:");
    for (i32 depth = i32(shown.size()) - 1; depth >= 0; --depth) {
        const FrameView& v = shown[size_t(depth)];
        const char *source, *file;
        const i32 ln = LineOf(v);
        // A function whose source the machine cannot give is shown with only its depth and line.
        if (!m_machine->GetFunctionSource(v.function, source, file)) {
            log.Print("[%d] unknown file(%d)", depth, ln);
            continue;
        }
        // File and function names as one line shows them: the columns are
        // counted on what is shown. A line too long for the log is
        // shortened in its middle there.
        const std::string head =
            "** CALLSTACK [" + std::to_string(depth) + "] " + orm::ShownInLine(file) + "(" + std::to_string(ln) + "):";
        const char* name = v.function->GetDebugName();
        // The function column starts at 60 and the source at 100; a part that already reaches
        // those columns gets two blanks. Example: a 40-character head gets 20 blanks.
        const size_t pad1 = head.size() + 2 > 60 ? 2 : 60 - head.size();
        const std::string mid =
            std::string(pad1, ' ') + "function " + orm::ShownInLine(name ? name : "__unknown") + "():";
        const size_t col = head.size() + mid.size();
        const size_t pad2 = col + 2 > 100 ? 2 : 100 - col;
        log.PrintText(head + mid + std::string(pad2, ' ') + ShownSourceLine(source, ln, 128));
    }
    log.Print("%s", "");
}

/*
 * Runs a script call from native code in three stages: Begin pushes the this slot and the
 * function, AddParam pushes and counts each argument, and End pushes the stack frame and then runs
 * it now, leaves it to run later, or runs it on the reused thread. AddParam and End do nothing
 * useful unless Begin set a thread. A process-wide counter tracks calls that End is between
 * framing and finishing. The GetReturned readers succeed only once End has set the returned flag
 * and the value has the asked type.
 */
#include "script/gmCall.h"

namespace {
// Raised just before End pushes the frame and lowered on each path that leaves End after that.
int g_runsInProgress = 0;
}  // namespace

int gmCall::RunsInProgress() { return g_runsInProgress; }

bool gmCall::Begin(gmMachine* machine, const gmVariable& function, const gmVariable& thisValue, bool delayExecute,
                   bool reuseThread)
{
    // Every field is reset first, so a failed Begin leaves no thread and End then returns
    // kException.
    m_machine = machine;
    m_thread = nullptr;
    m_returned = 0;
    m_delayExecute = delayExecute ? 1 : 0;
    m_reuseThread = reuseThread ? 1 : 0;
    m_paramCount = 0;
    m_returnValue.Nullify();
    if (!machine || !function.IsFunction() || !function.m_function) return false;
    if (reuseThread) {
        m_thread = machine->GetCurrentThread();
        if (!m_thread) return false;
        // The height before the null slot and function, to which every failed reused call cuts the
        // stack back.
        m_topBefore = m_thread->GetIntTop();
        // On a reused thread the this slot is null; thisValue is not used.
        m_thread->PushNull();
    } else {
        m_thread = machine->SpawnThread(nullptr, 128);
        m_thread->Push(thisValue);
    }
    m_thread->Push(function);
    return true;
}

bool gmCall::BeginFunction(gmMachine* machine, gmFunctionObject* function, const gmVariable& thisValue,
                           bool delayExecute, bool reuseThread)
{
    return Begin(machine, function ? gmVariable::Function(function) : gmVariable(), thisValue, delayExecute,
                 reuseThread);
}

bool gmCall::BeginGlobalFunction(gmMachine* machine, const char* name, const gmVariable& thisValue,
                                 bool delayExecute, bool reuseThread)
{
    if (!machine || !name || !machine->GetGlobals()) return false;
    return Begin(machine, machine->GetGlobals()->GetByName(machine, name), thisValue, delayExecute, reuseThread);
}

void gmCall::AddParam(const gmVariable& value)
{
    if (!m_thread) return;
    // When Touch fails the value is neither pushed nor counted, so the call goes ahead with fewer
    // arguments.
    if (!m_thread->Touch(1)) return;
    m_thread->Push(value);
    ++m_paramCount;
}

void gmCall::AddParamString(const char* text, i32 length)
{
    if (!m_machine) return;
    AddParam(gmVariable::String(m_machine->NewString(text, length)));
}

int gmCall::End(i32* threadId)
{
    if (threadId) *threadId = 0;
    gmThread* t = m_thread;
    if (!t) return kException;
    gmMachine* m = m_machine;
    // Handed to PushStackFrame on the reused path.
    const u8* resume = t->m_instruction;
    if (m_reuseThread && !t->GetFrame()) {
        t->LogFormat("*** error gmCall reuseThread stackframe not found ***");
        t->SetTop(t->GetBottom() + m_topBefore);
        return kException;
    }
    // Only a call run at once is limited by nesting depth; a delayed call just pushes its frame.
    if (!m_delayExecute && !m->MayNestNative()) {
        // Too deep in native calls that run script: the call fails.
        if (m_reuseThread) {
            t->SetTop(t->GetBottom() + m_topBefore);
        } else {
            m->SetThreadState(t, GM_THREAD_KILLED);
            m_thread = nullptr;
        }
        return kException;
    }
    ++g_runsInProgress;
    const gmThreadState prepared =
        m_reuseThread ? t->PushStackFrame(m_paramCount, &resume, nullptr, true) : t->PushStackFrame(m_paramCount);
    gmThreadState state;
    if (prepared == GM_THREAD_KILLED) {
        // A native function ran to completion on its own thread.
        m_returnValue = t->GetIntTop() > 0 ? t->GetTop()[-1] : gmVariable();
        m_returned = 1;
        if (t->GetState() != GM_THREAD_KILLED) m->SetThreadState(t, GM_THREAD_KILLED);
        state = GM_THREAD_KILLED;
    } else if (prepared == GM_THREAD_SYS_EXCEPTION) {
        --g_runsInProgress;
        if (m_reuseThread) {
            t->SetTop(t->GetBottom() + m_topBefore);
            return kException;
        }
        m->SetThreadState(t, GM_THREAD_KILLED);
        m_thread = nullptr;
        return kException;
    } else if (m_reuseThread) {
        // The stack height while the callee's slots are still present: for example, a top of 10
        // with 2 params gives 14. After Execute returns, a top at or above it means the function
        // did not finish.
        const i32 height = m_topBefore + 2 + m_paramCount;
        gmVariable result;
        const gmThreadState st = t->Execute(&result);
        --g_runsInProgress;
        if (st == GM_THREAD_KILLED || t->GetState() == GM_THREAD_KILLED) {
            t->LogFormat("*** error gmCall reuseThread thread killed ***");
            return kException;
        }
        if (t->GetIntTop() >= height) {
            t->LogFormat("*** error gmCall reuseThread sleep or yield detected ***");
            return kException;
        }
        // The result slot is dropped; the reused thread carries on.
        t->SetTop(t->GetBottom() + m_topBefore);
        m_returnValue = result;
        m_returned = 1;
        if (threadId) *threadId = t->GetId();
        return kRunning;
    } else if (m_delayExecute) {
        // The frame is pushed but not run here; the thread's own state decides the status.
        state = t->GetState();
    } else {
        state = t->Execute(&m_returnValue);
    }
    // A finished thread reports id 0, as it no longer exists.
    if (threadId) *threadId = state == GM_THREAD_KILLED ? 0 : t->GetId();
    --g_runsInProgress;
    if (state == GM_THREAD_KILLED) {
        m_returned = 1;
        m_thread = nullptr;
        return kReturned;
    }
    // An exception leaves m_thread set and the returned flag clear.
    if (state == GM_THREAD_EXCEPTION) return kException;
    return kRunning;
}

bool gmCall::GetReturnedInt(i32& out) const
{
    if (!m_returned || !m_returnValue.IsInt()) return false;
    out = m_returnValue.m_int;
    return true;
}

bool gmCall::GetReturnedFloat(f32& out) const
{
    if (!m_returned || !m_returnValue.IsFloat()) return false;
    out = m_returnValue.m_float;
    return true;
}

const char* gmCall::GetReturnedString() const
{
    if (!m_returned || !m_returnValue.IsString()) return nullptr;
    return m_returnValue.m_string->GetString();
}

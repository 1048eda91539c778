// Calling script from native code. A gmCall prepares a call on a new thread
// (or on the script thread that is running native code right now), takes the
// parameters, runs it and hands back what the function returned:
//
//   gmCall call;
//   if (call.BeginGlobalFunction(machine, "OnHit")) {
//       call.AddParamInt(damage);
//       if (call.End() == gmCall::kReturned && call.DidReturnVariable()) ...
//   }
//
// A callback that sleeps, yields or blocks (without reuse) lives on as its
// own thread, whose id End hands out.
#pragma once
#include "script/gmMachine.h"

class gmCall {
public:
    // End's statuses.
    static constexpr int kReturned = -5;   // the thread finished (returned flag set)
    static constexpr int kException = -1;
    static constexpr int kRunning = 0;     // the thread lives on, or the reused thread returned

    gmCall() = default;

    // Prepares a call of function with a this value. With reuseThread the
    // call runs on the machine's executing thread (false when there is none).
    bool BeginFunction(gmMachine* machine, gmFunctionObject* function, const gmVariable& thisValue = gmVariable(),
                       bool delayExecute = false, bool reuseThread = false);
    // The same with the function held by a global (false when it holds none).
    bool BeginGlobalFunction(gmMachine* machine, const char* name, const gmVariable& thisValue = gmVariable(),
                             bool delayExecute = false, bool reuseThread = false);

    void AddParam(const gmVariable& value);
    void AddParamNull() { AddParam(gmVariable()); }
    void AddParamInt(i32 value) { AddParam(gmVariable::Int(value)); }
    void AddParamFloat(f32 value) { AddParam(gmVariable::Float(value)); }
    void AddParamString(const char* text, i32 length = -1);
    void AddParamString(gmStringObject* s) { AddParam(gmVariable::String(s)); }
    void AddParamTable(gmTableObject* t) { AddParam(gmVariable::Table(t)); }
    void AddParamUser(gmUserObject* user, i32 type) { AddParam(gmVariable::Object(type, reinterpret_cast<gmObject*>(user))); }

    // Runs the call; the thread id goes to *threadId (0 when the thread has
    // finished). Returns kReturned, kException or kRunning.
    int End(i32* threadId = nullptr);

    bool DidReturnVariable() const { return m_returned != 0; }
    const gmVariable& GetReturnedVariable() const { return m_returnValue; }
    bool GetReturnedInt(i32& out) const;
    bool GetReturnedFloat(f32& out) const;
    bool GetReturnedNull() const { return m_returned && m_returnValue.IsNull(); }
    const char* GetReturnedString() const;
    gmTableObject* GetReturnedTable() const { return m_returned ? m_returnValue.GetTableObjectSafe() : nullptr; }
    gmThread* GetThread() const { return m_thread; }

    // gmCall runs in progress across the process (for the script debugger).
    static int RunsInProgress();

private:
    bool Begin(gmMachine* machine, const gmVariable& function, const gmVariable& thisValue, bool delayExecute,
               bool reuseThread);

    gmMachine* m_machine = nullptr;
    gmThread* m_thread = nullptr;
    gmVariable m_returnValue;
    i32 m_paramCount = 0;
    u8 m_returned = 0;
    u8 m_delayExecute = 0;
    u8 m_reuseThread = 0;
    i32 m_topBefore = 0;   // reused thread: its top before this and the function were pushed
};

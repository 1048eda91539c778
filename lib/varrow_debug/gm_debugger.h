// The in-process script debugger. It answers a thread's exception by halting
// every script thread but the halt-exempt ones (console commands): the run
// mask becomes the exempt bit alone, the debug GUI draws only debugger
// windows, and the console, an inspector on the thread and its source open.
// While halted the author inspects, prints the call stack, continues, kills
// or steps. Breakpoints (F9 in the source window) and steps stop threads
// through the machine's per-line hook, which is set only while some entry is
// enabled. One debugger exists in the program (GetDebugger); it reports on
// the console with the tags "GM" and "DEBUG". An exception's report (what the
// failing operation logged, then the call stack) goes to the debug output and
// the console before the debugger's own lines. Unattended (no display, a demo
// run) it reports and does not halt: the thread ends, everything else goes on.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "script/gmMachine.h"

namespace varrow_debug {

class gmConsoleCommandContext;
class GmInspectorObject;
class GmSourceWatcher;

struct gmBreakpoint {
    bool enabled = true;
    bool quiet = false;        // a hit opens no console; not listed by the browser
    i32 threadId = 0;          // 0: any thread
    i32 frameLimit = -1;       // -1: any depth; else stop only while the frame base is at most this
    gmSourceCode* source = nullptr;
    i32 line = -1;             // -1: any line
};

void RegisterDebuggerLibrary(gmMachine* machine, bool createDebugger);
void DestroyDebugger();

class gmDebugger {
public:
    static constexpr u32 kHaltExemptBit = gmMachine::kAlwaysRunBit;
    // Steps: into (this thread), into (any thread), over, out.
    enum StepMode_e : i32 { kStepInto = 0, kStepIntoAnyThread = 1, kStepOver = 3, kStepOut = 4 };

    explicit gmDebugger(gmMachine* machine);
    ~gmDebugger();
    gmDebugger(const gmDebugger&) = delete;
    gmDebugger& operator=(const gmDebugger&) = delete;

    static bool MachineCallback(gmMachine* machine, gmMachineEvent event, const void* context);
    void ExceptionHandler(gmThread* thread);
    void MachineHalt();
    void Resume(gmThreadState state);
    bool Step(i32 mode);
    bool MachineStepIntoCpp();

    static bool CommandHandlerKill(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerCallstack(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerContinue(gmConsoleCommandContext* context, void* user, i32 value);

    // Deletes the breakpoint of that source and line and returns null, or
    // adds one and returns it.
    gmBreakpoint* ToggleBreakpoint(gmSourceCode* source, i32 line);
    gmBreakpoint* FindBreakpoint(const char* fileName, i32 line) const;
    static void SetBreakpointThread(gmBreakpoint* breakpoint, const gmThread* thread);
    void UpdateLineHook();
    // The machine's per-line hook: true halts the thread.
    static bool CheckBreakpoints(gmThread* thread);
    const std::vector<std::unique_ptr<gmBreakpoint>>& GetBreakpoints() const { return breakpoints; }

    common::StrongHandle<GmInspectorObject> InspectThread(gmThread* thread);
    common::StrongHandle<GmSourceWatcher> ShowSourceWindow();
    GmInspectorObject* GetInspectorWindow() const { return inspector.Get(); }
    GmSourceWatcher* GetSourceWindow() const { return sourceWindow.Get(); }

    // Starts "run_source_editor.bat" from the working folder with the file
    // and, unless line is -1, the line as its arguments; never through a shell.
    static bool LaunchSourceEditor(const char* file, i32 line);
    // A native debugger is attached to this process (TracerPid is not 0).
    static bool NativeDebuggerAttached();

    // Once per application update, after the console's.
    void Update();

    gmMachine* GetMachine() const { return machine; }
    bool IsHalted() const { return halted; }
    // With no one to answer a halt, exceptions are reported and never halt.
    void SetUnattended(bool on) { unattended = on; }
    bool IsUnattended() const { return unattended; }
    // The thread that caused the halt, while the machine still has it.
    gmThread* GetHaltedThread() const;
    i32 GetHaltedThreadId() const { return haltedThreadId; }
    // Keeps the values the debugger's windows show reachable.
    void Trace(gmGarbageCollector* gc);

private:
    friend void RegisterDebuggerLibrary(gmMachine* machine, bool createDebugger);
    friend void DestroyDebugger();
    void CloseWindows();

    gmMachine* machine;
    gmMachineCallbackFn previousCallback = nullptr;
    bool halted = false;
    bool unattended = false;
    // The call stack with locals of the thread whose exception halted the
    // machine, taken before the machine ended that thread ("stack").
    std::string haltedStack;
    u32 savedRunMask = 0;
    i32 haltedThreadId = 0;
    common::StrongHandle<GmInspectorObject> inspector;
    common::StrongHandle<GmSourceWatcher> sourceWindow;
    std::vector<std::unique_ptr<gmBreakpoint>> breakpoints;
};

// The source line of an instruction pointer of the function (a frame's
// instruction is the one after the current one); 0 without line information.
i32 InstructionLine(const gmFunctionObject* function, const u8* instruction);
// The script function a thread runs now (the one running a native call when
// the thread is inside one) and its frame base.
gmFunctionObject* CurrentFrameFunction(const gmThread* thread, i32* base);

// The program's debugger; null while there is none.
gmDebugger* GetDebugger();
// The debugger of this machine, or null.
gmDebugger* GetDebugger(const gmMachine* machine);

// KDebug's debugger functions; with createDebugger the debugger is made and
// installed (the game), else the functions do nothing (script tools).
void RegisterDebuggerLibrary(gmMachine* machine, bool createDebugger);
void DestroyDebugger();

}  // namespace varrow_debug

/*
 * Implements the in-process script debugger and KDebug's script functions that open its windows.
 * RegisterDebuggerLibrary creates the single debugger and chains its MachineCallback in front of
 * the previous global machine callback. DestroyDebugger, or the machine's destruction, undoes
 * that. A thread exception goes through MachineCallback to ExceptionHandler, which reports the
 * error and, unless unattended, halts the machine through the run mask. The console commands and
 * Update's keys then call Resume or Step. Steps and breakpoints share the breakpoints vector:
 * entry 0 is the step entry, and CheckBreakpoints is the line hook, installed only while an entry
 * is enabled.
 */
#include "lib/varrow_debug/gm_debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/debug_stream.h"
#include "engine/framework/app_services.h"
#include "engine/input/keyboard_reader.h"
#include "lib/devgui/items.h"
#include "lib/devgui/layout.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_layout.h"
#include "lib/varrow_debug/gm_inspector.h"
#include "lib/varrow_debug/gm_source_watcher.h"
#include "lib/varrow_debug/gm_thread_browser.h"
#include "script/gmCall.h"
#include "script/gmDoc.h"

namespace varrow_debug {

namespace {

// The only debugger. Code that looks it up through GetDebugger(machine) gets null for any other
// machine, so KDebug functions on such a machine do nothing.
gmDebugger* g_debugger = nullptr;

constexpr const char* kSourcePath = "lib/varrow_debug/gm_debugger";
// Tags each debugger message with this file's path and the calling function and line.
#define DEBUGGER_PRINT(tag, ...) gmConsole::PrintfAt(GetConsole(), kSourcePath, __func__, __LINE__, tag, __VA_ARGS__)

// Virtual key codes read from KeyboardReader and MOTTLE::KeyRepeat in Update.
constexpr i32 kVkF5 = 116, kVkF9 = 120, kVkF10 = 121, kVkF11 = 122;

// Does nothing when there is no console or the console has no layout.
void OpenConsoleWindow(bool open) {
    if (gmConsole* console = GetConsole())
        if (gmConsoleLayout* window = console->GetLayout()) window->SetOpen(open);
}

// Takes the machine log's lines, emptying the log.
std::vector<std::string> TakeLogLines(gmMachine* machine) {
    std::vector<std::string> lines;
    gmMachineLog& log = machine->GetLog();
    bool restart = true;
    while (const char* line = log.NextLine(restart)) lines.emplace_back(line);
    // Clearing matters because ExceptionHandler takes the log three times in a row, and each take
    // must hold only what was logged since the one before.
    log.Clear();
    return lines;
}

// The lines on the debug output as the script pass writes the log, and on
// the console (without their line breaks).
void ReportLogLines(const std::vector<std::string>& lines) {
    gmConsole* console = GetConsole();
    // Each line goes raw to the debug output, with a newline added when it lacks one. The console
    // gets the line with '\r' removed and leading and trailing '\n' trimmed. For example,
    // "\nfoo\r\n" prints "foo". A line that trims to nothing is skipped on the console but still
    // writes to the debug output.
    for (const std::string& line : lines) {
        orm::WriteDebugOutput(line.data(), line.size());
        if (line.empty() || line.back() != '\n') orm::WriteDebugOutput("\n", 1);
        if (!console) continue;
        std::string text;
        for (char c : line)
            if (c != '\r') text += c;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        while (!text.empty() && text.front() == '\n') text.erase(0, 1);
        if (!text.empty()) gmConsole::Print(console, "GM", text);
    }
}

bool ShiftDown() { return framework::KeyboardReader.IsKeyDown(framework::kVirtualKeyShift); }
bool ControlDown() { return framework::KeyboardReader.IsKeyDown(framework::kVirtualKeyControl); }

// Root-marker callback; the void pointer is the debugger passed to AddRootMarker in
// RegisterDebuggerLibrary.
void MarkDebuggerValues(gmMachine*, gmGarbageCollector* gc, void* debugger) {
    static_cast<gmDebugger*>(debugger)->Trace(gc);
}

// Destroy listener: destroys the debugger together with its machine, so g_debugger never points at
// a debugger whose machine is gone.
void OnMachineDestroyed(gmMachine* machine) {
    if (g_debugger && g_debugger->GetMachine() == machine) DestroyDebugger();
}

// ---- KDebug's debugger functions (nothing without a debugger on the machine)

int NewThreadBrowserWindow(gmThread* thread) {
    // Opens the browser only when this thread's machine is the debugger's machine.
    if (GetDebugger(thread->GetMachine())) new GmThreadBrowser(thread->GetMachine(), GmThreadBrowser::kPageThreads);
    return GM_OK;
}

int NewFilesBrowserWindow(gmThread* thread) {
    if (GetDebugger(thread->GetMachine())) new GmThreadBrowser(thread->GetMachine(), GmThreadBrowser::kPageFiles);
    return GM_OK;
}

int NewInspectorWindowVar(gmThread* thread) {
    gmMachine* machine = thread->GetMachine();
    if (!GetDebugger(machine)) return GM_OK;
    // With no parameters a default gmVariable is inspected.
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* title = thread->StringParamOrDefault(1, "Untitled");
    new GmInspectorObject(machine, std::make_unique<GmInspectorObject::ScopeContainer>(title, value));
    return GM_OK;
}

int NewInspectorWindowThread(gmThread* thread) {
    gmMachine* machine = thread->GetMachine();
    gmDebugger* debugger = GetDebugger(machine);
    if (!debugger) return GM_OK;
    gmThread* target = thread;
    // A first parameter that is not an int is ignored and the caller is inspected. An int is
    // looked up as a thread id, and an unknown id ends the call with nothing opened.
    if (thread->GetNumParams() > 0 && thread->Param(0)->IsInt()) target = machine->FindThread(thread->Param(0)->m_int);
    if (!target) return GM_OK;
    // A non-zero second parameter opens a separate window on the locals. Otherwise the debugger's
    // own inspector is reused through InspectThread, which also shows the source window.
    if (thread->IntParamOr(1, 0) != 0)
        new GmInspectorObject(machine, std::make_unique<GmInspectorObject::ScopeStackLocals>(target));
    else
        debugger->InspectThread(target);
    return GM_OK;
}

const gmFunctionEntry kDebuggerFunctions[] = {
    {"NewThreadBrowserWindow", NewThreadBrowserWindow, nullptr},
    {"NewFilesBrowserWindow", NewFilesBrowserWindow, nullptr},
    {"NewInspectorWindowVar", NewInspectorWindowVar, nullptr},
    {"NewInspectorWindowThread", NewInspectorWindowThread, nullptr},
};

const gmDocRow kDebuggerDocs[] = {
    {"NewThreadBrowserWindow", "", "nothing",
     "Opens the debugger's browser on its list of script threads; does nothing when the machine has no debugger."},
    {"NewFilesBrowserWindow", "", "nothing",
     "Opens the debugger's browser on its list of script source files; does nothing without a debugger."},
    {"NewInspectorWindowVar", "value: any -- the value to inspect; title: string = \"Untitled\" -- the window's title",
     "nothing", "Opens an inspector window on a value; does nothing without a debugger."},
    {"NewInspectorWindowThread",
     "thread: int = the caller -- a thread id; locals: int = 0 -- non-zero opens a window on the thread's stack locals",
     "nothing",
     "Inspects a script thread in the debugger (or opens a window on its locals); does nothing without a debugger "
     "or for an id of no thread."},
};
// Registers the documentation rows under the KDebug table name.
GM_DOC_TABLE("KDebug", kDebuggerDocs);

}  // namespace

// Returns 0 without a function, instruction or code, or when the pointer lies outside the code. An
// offset equal to the length is accepted because a frame's instruction points past the current
// one. One is subtracted to land on the current instruction: an instruction at m_execCode+12 looks
// up offset 11, and offset 0 looks up 0.
i32 InstructionLine(const gmFunctionObject* function, const u8* instruction) {
    if (!function || !instruction || !function->m_execCode) return 0;
    const i64 offset = instruction - function->m_execCode;
    if (offset < 0 || offset > function->m_byteCodeLength) return 0;
    return function->LineAtOffset(offset > 0 ? i32(offset - 1) : 0);
}

// The frame's function object sits in the stack slot just below the base. When that is a native
// function, the script caller's base (m_nativeCallerBase) is used instead. The base out-parameter
// may be null.
gmFunctionObject* CurrentFrameFunction(const gmThread* thread, i32* base) {
    i32 b = thread->GetIntBase();
    gmFunctionObject* f = b >= 1 ? thread->GetBottom()[b - 1].GetFunctionObjectSafe() : nullptr;
    if (f && f->IsNative() && thread->m_nativeCallerBase >= 1) {
        b = thread->m_nativeCallerBase;
        f = thread->GetBottom()[b - 1].GetFunctionObjectSafe();
    }
    if (base) *base = b;
    return f;
}

gmDebugger* GetDebugger() { return g_debugger; }
gmDebugger* GetDebugger(const gmMachine* machine) {
    return g_debugger && g_debugger->GetMachine() == machine ? g_debugger : nullptr;
}

// breakpoints[0] is reserved for steps; ToggleBreakpoint and FindBreakpoint search from index 1.
// The "debug" console commands receive this debugger as their user pointer.
gmDebugger::gmDebugger(gmMachine* owner) : machine(owner) {
    auto entry = std::make_unique<gmBreakpoint>();
    entry->quiet = true;
    entry->frameLimit = 0;
    breakpoints.push_back(std::move(entry));
    if (gmConsole* console = GetConsole()) {
        console->AddCommand("debug", "kill", "k", "Kill exception threads and resume GM execution",
                            &CommandHandlerKill, this, 0);
        console->AddCommand("debug", "stack", nullptr, "Print callstack and locals to stdout", &CommandHandlerCallstack,
                            this, 0);
        console->AddCommand("debug", "continue", "c", "Resume GM execution", &CommandHandlerContinue, this, 0);
    }
}

// If still halted, restores the saved run mask so the other threads run again. The line hook is
// cleared only if it is still this debugger's.
gmDebugger::~gmDebugger() {
    if (gmConsole* console = GetConsole()) console->RemoveCommands("debug", nullptr);
    CloseWindows();
    DebuggerWindow::CloseAll(machine);
    if (halted) {
        machine->SetRunMask(savedRunMask | kHaltExemptBit);
        MOTTLE::GetPaneManager().SetDebuggerOnly(false);
    }
    if (machine->GetLineHook() == &CheckBreakpoints) machine->SetLineHook(nullptr);
}

// Looks the thread up by id each time, since the machine may already have ended it, as after an
// exception.
gmThread* gmDebugger::GetHaltedThread() const {
    return haltedThreadId != 0 ? machine->FindThread(haltedThreadId) : nullptr;
}

void gmDebugger::Trace(gmGarbageCollector* gc) { DebuggerWindow::TraceAll(machine, gc); }

// Every event goes to the previous callback first. Only thread exceptions return true, and only
// the debugger's own machine is handled, with the context taken as the failing thread.
bool gmDebugger::MachineCallback(gmMachine* m, gmMachineEvent event, const void* context) {
    gmDebugger* self = g_debugger;
    if (self && self->previousCallback) self->previousCallback(m, event, context);
    if (event != MC_THREAD_EXCEPTION) return false;
    if (self && self->machine == m && context) self->ExceptionHandler(const_cast<gmThread*>(static_cast<const gmThread*>(context)));
    return true;
}

void gmDebugger::ExceptionHandler(gmThread* thread) {
    // What the failing operation logged, then where: before the lines below.
    std::vector<std::string> report = TakeLogLines(machine);
    const bool halts = !unattended;
    if (halts) {
        // The machine ends the thread when this returns: "stack" shows this.
        thread->DumpCallStack(true);
        std::string dump;
        for (const std::string& line : TakeLogLines(machine)) dump += line;
        haltedStack = std::move(dump);
    }
    thread->DumpCallStack(false);
    // The stack follows the failing operation's own log lines, so the report reads cause first,
    // then location.
    for (std::string& line : TakeLogLines(machine)) report.push_back(std::move(line));
    ReportLogLines(report);
    DEBUGGER_PRINT("GM", "[error] %s", "<NoExceptionText>");
    // Nobody could continue: the thread ends as it would without a debugger,
    // and the keys that answer a halt are not offered.
    if (!halts) return;
    DEBUGGER_PRINT("DEBUG", "Thread %d exception. Use KILL (K) to kill thread or CONTINUE (C) to resume execution.",
                   thread->GetId());
    DEBUGGER_PRINT("DEBUG",
                   "F5: Continue / F9: Breakpoint / SHIFT+F9: Breakpoint (this thread) / F10: Step Over / SHIFT+F10: "
                   "Step Out / F11: Step Into / SHIFT+F11: Step Into (any thread)");
    // The id is recorded before MachineHalt so that GetHaltedThread and Resume can find the
    // thread.
    haltedThreadId = thread->GetId();
    MachineHalt();
    InspectThread(thread);
    OpenConsoleWindow(true);
}

void gmDebugger::MachineHalt() {
    // A second halt returns here, which keeps the first saved run mask from being overwritten by
    // the halt mask.
    if (halted) return;
    if (gmCall::RunsInProgress() > 0)
        DEBUGGER_PRINT("GM",
                       "[warning] CURRENT THREAD SPAWNED FROM C++ GMCALL(). C++ HAS RESUMED EXECUTION ALREADY. "
                       "GM<>C++ DEPENDENCIES MAY BE INVALID AND LEAD TO ERRORS.");
    halted = true;
    savedRunMask = machine->GetRunMask();
    // With only the exempt bit set, only halt-exempt threads such as console commands keep
    // running.
    machine->SetRunMask(kHaltExemptBit);
    MOTTLE::GetPaneManager().SetDebuggerOnly(true);
}

void gmDebugger::Resume(gmThreadState state) {
    // A thread that raised an exception is gone by now: only the halt lifts.
    if (gmThread* thread = GetHaltedThread()) {
        machine->SetThreadState(thread, state);
        if (state == GM_THREAD_RUNNING) machine->ResumeThreadFirst(thread->GetId());
    }
    // The exempt bit is always added back, even when the saved mask lacked it.
    machine->SetRunMask(savedRunMask | kHaltExemptBit);
    halted = false;
    haltedThreadId = 0;
    haltedStack.clear();
    savedRunMask = 0;
    MOTTLE::GetPaneManager().SetDebuggerOnly(false);
}

void gmDebugger::CloseWindows() {
    // Detaches the source watcher before closing so the inspector keeps no pointer to a closed
    // window.
    if (inspector) {
        inspector->SetSourceWatcher(nullptr);
        MOTTLE::GetPaneManager().CloseLayout(inspector.Get());
        inspector = nullptr;
    }
    if (sourceWindow) {
        MOTTLE::GetPaneManager().CloseLayout(sourceWindow.Get());
        sourceWindow = nullptr;
    }
}

bool gmDebugger::CommandHandlerContinue(gmConsoleCommandContext*, void* user, i32 value) {
    auto* self = static_cast<gmDebugger*>(user);
    if (!self) return false;
    if (!self->halted) {
        DEBUGGER_PRINT("DEBUG", "[error] Machine is not halted!");
        return false;
    }
    // A value of 1, as sent by "kill", kills the halted thread; any other value resumes it. Both
    // paths close the debugger windows and the console.
    self->Resume(value == 1 ? GM_THREAD_KILLED : GM_THREAD_RUNNING);
    self->CloseWindows();
    OpenConsoleWindow(false);
    return false;
}

bool gmDebugger::CommandHandlerKill(gmConsoleCommandContext* context, void* user, i32) {
    return CommandHandlerContinue(context, user, 1);
}

bool gmDebugger::CommandHandlerCallstack(gmConsoleCommandContext*, void* user, i32) {
    auto* self = static_cast<gmDebugger*>(user);
    if (!self) return false;
    // When halted, the halted thread is used; otherwise it is the thread that is running the
    // command.
    gmThread* thread = self->halted ? self->GetHaltedThread() : self->machine->GetCurrentThread();
    if (!thread && self->halted && !self->haltedStack.empty()) {
        // The thread whose exception halted the machine is gone: its stack
        // as it was at the exception.
        std::fputs(self->haltedStack.c_str(), stdout);
        std::fflush(stdout);
        DEBUGGER_PRINT("DEBUG", "Thread %d: Callstack printed to stdout.", self->haltedThreadId);
        return false;
    }
    if (!thread) {
        DEBUGGER_PRINT("DEBUG", "Cannot find current thread!");
        return false;
    }
    thread->DumpCallStack(true);
    self->machine->GetLog().PrintAllAndClear(stdout);
    DEBUGGER_PRINT("DEBUG", "Thread %d: Callstack printed to stdout.", thread->GetId());
    return false;
}

// Configures the step entry and resumes. CheckBreakpoints stops when the frame base is at most
// frameLimit. From a frame at base 40, step over uses 40 and stops on the next line in that frame
// or a caller. Step out uses 39 and stops only after returning. Into uses -1, any depth. When the
// thread is gone, the halted id and base 0 are used.
bool gmDebugger::Step(i32 mode) {
    if (!halted) return false;
    gmThread* thread = GetHaltedThread();
    gmBreakpoint& entry = *breakpoints[0];
    const i32 id = thread ? thread->GetId() : haltedThreadId;
    const i32 base = thread ? thread->GetIntBase() : 0;
    switch (mode) {
        case kStepInto:
            entry.threadId = id;
            entry.frameLimit = -1;
            break;
        case kStepIntoAnyThread:
            entry.threadId = 0;
            entry.frameLimit = -1;
            break;
        case kStepOver:
            entry.threadId = id;
            entry.frameLimit = base;
            break;
        case kStepOut:
            entry.threadId = id;
            entry.frameLimit = base - 1;
            break;
        default:
            return false;
    }
    entry.enabled = true;
    entry.quiet = true;
    UpdateLineHook();
    Resume(GM_THREAD_RUNNING);
    return true;
}

// Leaves the step entry as it is: it only refreshes the hook and resumes, so the native debugger
// can take over.
bool gmDebugger::MachineStepIntoCpp() {
    if (!halted) {
        DEBUGGER_PRINT("DEBUG", "[error] Machine is not halted!");
        return false;
    }
    UpdateLineHook();
    Resume(GM_THREAD_RUNNING);
    return true;
}

// A repeated source and line removes the entry. A new one is enabled, loud, and applies to any
// thread and depth.
gmBreakpoint* gmDebugger::ToggleBreakpoint(gmSourceCode* source, i32 line) {
    for (size_t i = 1; i < breakpoints.size(); ++i) {
        if (breakpoints[i]->line == line && breakpoints[i]->source == source) {
            breakpoints.erase(breakpoints.begin() + std::ptrdiff_t(i));
            UpdateLineHook();
            return nullptr;
        }
    }
    auto entry = std::make_unique<gmBreakpoint>();
    entry->source = source;
    entry->line = line;
    breakpoints.push_back(std::move(entry));
    UpdateLineHook();
    return breakpoints.back().get();
}

// Matches by file name rather than source pointer. A null name, or a source without a name, never
// matches.
gmBreakpoint* gmDebugger::FindBreakpoint(const char* fileName, i32 line) const {
    if (!fileName) return nullptr;
    for (size_t i = 1; i < breakpoints.size(); ++i) {
        const gmBreakpoint& b = *breakpoints[i];
        if (b.line == line && b.source && b.source->m_fileName && std::strcmp(b.source->m_fileName, fileName) == 0)
            return breakpoints[i].get();
    }
    return nullptr;
}

void gmDebugger::SetBreakpointThread(gmBreakpoint* breakpoint, const gmThread* thread) {
    if (breakpoint) breakpoint->threadId = thread ? thread->GetId() : 0;
}

void gmDebugger::UpdateLineHook() {
    bool any = false;
    // Entry 0 counts too, so a pending step keeps the hook installed.
    for (const auto& b : breakpoints) any = any || b->enabled;
    machine->SetLineHook(any ? &CheckBreakpoints : nullptr);
}

bool gmDebugger::CheckBreakpoints(gmThread* thread) {
    gmDebugger* self = GetDebugger(thread->GetMachine());
    if (!self) return false;
    const i32 base = thread->GetIntBase();
    // Entries are checked in order, so the step entry is tried before user breakpoints; the first
    // match halts.
    for (const auto& entry : self->breakpoints) {
        const gmBreakpoint& b = *entry;
        if (!b.enabled) continue;
        if (b.threadId != 0 && b.threadId != thread->GetId()) continue;
        if (b.frameLimit != -1 && b.frameLimit < base) continue;
        if (b.line != -1) {
            const gmFunctionObject* f = base >= 1 ? thread->GetBottom()[base - 1].GetFunctionObjectSafe() : nullptr;
            // User breakpoints match the frame's source object and the line of its current
            // instruction.
            if (!f || f->SourceInfo() != b.source || InstructionLine(f, thread->m_instruction) != b.line) continue;
        }
        const bool quiet = b.quiet;
        self->haltedThreadId = thread->GetId();
        self->MachineHalt();
        self->InspectThread(thread);
        if (!quiet) OpenConsoleWindow(true);
        // Disables only the step entry after any hit, so a step stops once while user breakpoints
        // stay enabled.
        self->breakpoints[0]->enabled = false;
        self->UpdateLineHook();
        return true;
    }
    return false;
}

common::StrongHandle<GmInspectorObject> gmDebugger::InspectThread(gmThread* thread) {
    auto scope = std::make_unique<GmInspectorObject::ScopeStackLocals>(thread);
    // A closed or missing inspector is replaced; an open one is unminimised and switched to this
    // thread's locals.
    if (!inspector || (inspector->flags & MOTTLE::kLayoutClosed)) {
        inspector = new GmInspectorObject(machine, std::move(scope));
    } else {
        inspector->minimised = false;
        inspector->flags &= ~MOTTLE::kLayoutMinimised;
        inspector->SetScope(std::move(scope));
    }
    common::StrongHandle<GmSourceWatcher> source = ShowSourceWindow();
    source->ShowThread(thread, nullptr, nullptr);
    return inspector;
}

common::StrongHandle<GmSourceWatcher> gmDebugger::ShowSourceWindow() {
    // Same reuse rule as the inspector. The inspector is then linked to whichever source window is
    // current.
    if (!sourceWindow || (sourceWindow->flags & MOTTLE::kLayoutClosed)) {
        sourceWindow = new GmSourceWatcher(machine);
    } else {
        sourceWindow->visible = true;
        MOTTLE::GetPaneManager().BringToFront(sourceWindow.Get());
    }
    if (inspector) inspector->SetSourceWatcher(sourceWindow.Get());
    return sourceWindow;
}

bool gmDebugger::LaunchSourceEditor(const char* file, i32 line) {
    // Found in the working folder: the path names it, so PATH is not searched.
    std::vector<std::string> argv{"./run_source_editor.bat", file ? file : ""};
    if (line != -1) argv.push_back(std::to_string(line));
    return framework::RunProcess(argv, false, nullptr);
}

bool gmDebugger::NativeDebuggerAttached() {
    // Reads the Linux process status file. If it cannot be opened, the result is false. A line
    // such as "TracerPid:\t1234" yields 1234, which is true.
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    long pid = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            pid = std::strtol(line + 10, nullptr, 10);
            break;
        }
    std::fclose(f);
    return pid != 0;
}

void gmDebugger::Update() {
    framework::KeyboardState& keys = framework::KeyboardReader;
    // Unlocks the keyboard so the debugger's keys are read even while input is locked, and
    // restores the previous lock state at the end.
    const bool locked = keys.SetLocked(false);
    if (sourceWindow && !(sourceWindow->flags & MOTTLE::kLayoutClosed) && !sourceWindow->minimised &&
        sourceWindow->GetSource() && keys.IsKeyPressed(kVkF9)) {
        gmBreakpoint* added = ToggleBreakpoint(sourceWindow->GetSource(), sourceWindow->GetCursorLine());
        // Shift+F9 ties only a newly added breakpoint, not a removed one, to the inspector's
        // selected thread or else the halted thread.
        if (added && ShiftDown()) {
            gmThread* thread = inspector ? inspector->SelectedThread() : nullptr;
            SetBreakpointThread(added, thread ? thread : GetHaltedThread());
        }
    }
    if (halted) {
        if (keys.IsKeyPressed(kVkF5)) {
            CommandHandlerContinue(nullptr, this, 0);
        } else if (MOTTLE::KeyRepeat(kVkF10)) {
            Step(ShiftDown() ? kStepOut : kStepOver);
        } else if (MOTTLE::KeyRepeat(kVkF11)) {
            if (!ShiftDown())
                Step(kStepInto);
            else if (!ControlDown())
                Step(kStepIntoAnyThread);
            else if (NativeDebuggerAttached())
                MachineStepIntoCpp();
        }
    }
    keys.SetLocked(locked);
}

void RegisterDebuggerLibrary(gmMachine* machine, bool createDebugger) {
    // The KDebug table is registered either way; without createDebugger, its functions find no
    // debugger.
    if (!machine) return;
    machine->AddCompileTimeGlobal("KDebug");
    machine->AddFunctionTable(kDebuggerFunctions, int(std::size(kDebuggerFunctions)), "KDebug");
    if (!createDebugger) return;
    // Any earlier debugger, possibly on another machine, is destroyed first so only one exists.
    DestroyDebugger();
    g_debugger = new gmDebugger(machine);
    machine->SetDebugUser(g_debugger);
    machine->AddRootMarker(&MarkDebuggerValues, g_debugger);
    gmMachine::AddDestroyListener(&OnMachineDestroyed);
    // The previous global callback is saved before being replaced, so MachineCallback can forward
    // to it and DestroyDebugger can restore it.
    g_debugger->previousCallback = gmMachineCallback;
    gmMachineCallback = &gmDebugger::MachineCallback;
}

void DestroyDebugger() {
    gmDebugger* debugger = g_debugger;
    if (!debugger) return;
    gmMachine* machine = debugger->GetMachine();
    // The debug user and the global callback are restored only while they are still this
    // debugger's.
    if (machine->GetDebugUser() == debugger) machine->SetDebugUser(nullptr);
    machine->RemoveRootMarker(&MarkDebuggerValues, debugger);
    if (gmMachineCallback == &gmDebugger::MachineCallback) gmMachineCallback = debugger->previousCallback;
    // Cleared before deletion, so GetDebugger calls made while the destructor runs find no
    // debugger.
    g_debugger = nullptr;
    delete debugger;
}

}  // namespace varrow_debug

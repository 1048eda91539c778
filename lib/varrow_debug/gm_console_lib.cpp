/*
 * Exposes the console to script and ties the program's console to one machine.
 * RegisterConsoleLibrary replaces any earlier console with a new one for the machine. It adds a
 * root marker so the collector greys the values the console's commands keep, listens for the
 * machine's destruction, and binds the KDebug functions, the global GM_CONSOLE_PRINT and the
 * ConsoleCommandContext type. The script functions act on the console only when it belongs to the
 * calling thread's machine. The timer and preview libraries bind names that do nothing, except
 * PrintGlobals, which walks every value reachable from the globals and the thread stacks; the
 * reference rows document all of these.
 */
#include "lib/varrow_debug/gm_console_lib.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_layout.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace varrow_debug {

namespace {

// ---- the collector sees the script values the console's commands keep

void MarkConsoleValues(gmMachine*, gmGarbageCollector* gc, void* console) {
    // Called by the collector while it marks roots; the console is the user pointer given to
    // AddRootMarker.
    static_cast<gmConsole*>(console)->Trace(gc);
}

// The program's console goes with its machine.
void OnMachineDestroyed(gmMachine* machine) {
    gmConsole* console = GetConsole();
    // A console that belongs to another machine is left alone.
    if (console && console->GetMachine() == machine) DestroyConsole();
}

// ---- ConsoleCommandContext

int ContextNew(gmThread*) { return GM_OK; }

int ContextGetArgsCount(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetArgsCount()"));
    gmConsoleCommandContext* self = args.Self<gmConsoleCommandContext>();
    // A call whose self is not a command context fails with an exception.
    if (!self) return GM_EXCEPTION;
    thread->PushInt(i32(self->args.size()));
    return GM_OK;
}

int ContextGetArg(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GetArg( index )"));
    gmConsoleCommandContext* self = args.Self<gmConsoleCommandContext>();
    i32 i = 0;
    if (!self || !args.Int(0, "index", i)) return GM_EXCEPTION;
    // An index outside args returns with nothing pushed, which the script sees as null.
    if (i < 0 || i >= i32(self->args.size())) return GM_OK;
    thread->PushNewString(self->args[size_t(i)].c_str(), i32(self->args[size_t(i)].size()));
    return GM_OK;
}

const gmBindingRecord kContextRecords[] = {
    GM_BIND_METHOD_RECORD("GetArgsCount", ContextGetArgsCount),
    GM_BIND_METHOD_RECORD("GetArg", ContextGetArg),
};
// The class is bound under K with its two method records.
const gmBindingClass kContextClass = {"ConsoleCommandContext", "K", kContextRecords, 2};

// ---- the console functions

gmConsole* Console(gmThread* thread) {
    gmConsole* c = GetConsole();
    // A thread of another machine gets null, so the functions below skip the console. ConsolePrint
    // still reaches the debug output, because PrintAt takes a null console.
    return c && c->GetMachine() == thread->GetMachine() ? c : nullptr;
}

int ConsolePrint(gmThread* thread) {
    const int n = thread->GetNumParams();
    const gmVariable tagValue = n > 0 ? *thread->Param(0) : gmVariable();
    const char* tag = tagValue.IsString() ? tagValue.m_string->GetString() : "???";
    std::string message;
    // A single string after the tag is used as it is. Any other count or kind is formatted value
    // by value with a blank after each: ("X", 1, "a") gives "1 a ".
    if (n == 2 && thread->Param(1)->IsString()) {
        message = thread->Param(1)->m_string->GetString();
    } else {
        // One scratch buffer of kMessageSize bytes serves the formatting of every value.
        auto buffer = std::make_unique<char[]>(gmConsole::kMessageSize);
        for (int i = 1; i < n; ++i) {
            message += thread->Param(i)->GetTextOrFormat(thread->GetMachine(), buffer.get(), gmConsole::kMessageSize);
            message += ' ';
        }
    }
    const char* file = nullptr;
    const char* function = nullptr;
    if (gmFunctionObject* f = thread->CurrentScriptFunction()) {
        const char* source = nullptr;
        const char* fileName = nullptr;
        if (thread->GetMachine()->GetFunctionSource(f, source, fileName)) file = fileName;
        function = f->GetDebugName() ? f->GetDebugName() : "__unknown";
    }
    gmConsole::PrintAt(Console(thread), file, function, 0, tag, message);
    return GM_OK;
}

int ConsoleAddCommand(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ConsoleAddCommand( category, name, [description], [function], [this], [user] )"));
    const char *category = nullptr, *name = nullptr;
    if (!args.String(0, "category", category) || !args.String(1, "name", name)) return GM_EXCEPTION;
    gmConsole* console = Console(thread);
    // The arguments are checked first, so bad arguments fail even when there is no console.
    if (!console) return GM_OK;
    auto command = std::make_unique<gmConsoleCommand>();
    command->category = category;
    command->name = name;
    const gmVariable description = args.Arg(2);
    if (description.IsString()) command->description = description.m_string->GetString();
    command->function = args.Arg(3).GetFunctionObjectSafe();
    command->thisValue = args.Arg(4);
    command->userValue = args.Arg(5);
    // Held by the console now: keep them through a collection under way.
    gmGarbageCollector* gc = thread->GetMachine()->GetGC();
    // Until RegisterCommand stores the command and Trace reports it, these values are reachable
    // from no root. Without the grey, a collection already marking could free them.
    if (command->function) gc->GreyIfUnmarked(reinterpret_cast<gmObject*>(command->function));
    if (command->thisValue.IsReference()) gc->GreyIfUnmarked(command->thisValue.m_ref);
    if (command->userValue.IsReference()) gc->GreyIfUnmarked(command->userValue.m_ref);
    // The console refuses a clash of name or alias; the script is told nothing either way.
    console->RegisterCommand(std::move(command));
    return GM_OK;
}

int ConsoleRemoveCommands(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ConsoleRemoveCommands( category, [name] )"));
    const char* category = nullptr;
    if (!args.String(0, "category", category)) return GM_EXCEPTION;
    const gmVariable name = args.Arg(1);
    gmConsole* console = Console(thread);
    // A non-string name passes null, which removes the whole category. With no console, the count
    // is 0.
    thread->PushInt(console ? console->RemoveCommands(category, name.IsString() ? name.m_string->GetString() : nullptr)
                            : 0);
    return GM_OK;
}

int ConsoleAddKeyBinding(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ConsoleAddKeyBinding( keys, command )"));
    const char *keys = nullptr, *line = nullptr;
    if (!args.String(0, "keys", keys) || !args.String(1, "command", line)) return GM_EXCEPTION;
    if (gmConsole* console = Console(thread)) console->AddKeyBinding(keys, line);
    return GM_OK;
}

int ConsoleRemoveKeyBinding(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ConsoleRemoveKeyBinding( keys, [command] )"));
    const char* keys = nullptr;
    if (!args.String(0, "keys", keys)) return GM_EXCEPTION;
    const gmVariable line = args.Arg(1);
    // A missing command line passes an empty string.
    if (gmConsole* console = Console(thread)) console->RemoveKeyBinding(keys, line.IsString() ? line.m_string->GetString() : "");
    return GM_OK;
}

int ConsoleExecuteInput(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("ConsoleExecuteInput( line, [echo] )"));
    const char* line = nullptr;
    if (!args.String(0, "line", line)) return GM_EXCEPTION;
    const gmVariable echo = args.Arg(1);
    // Echo is off only for the int 0; a missing or non-int value echoes.
    if (gmConsole* console = Console(thread)) console->ExecuteInput(line, !echo.IsInt() || echo.m_int != 0);
    return GM_OK;
}

const gmFunctionEntry kConsoleFunctions[] = {
    {"ConsolePrint", ConsolePrint, nullptr},
    {"ConsoleAddCommand", ConsoleAddCommand, nullptr},
    {"ConsoleRemoveCommands", ConsoleRemoveCommands, nullptr},
    {"ConsoleAddKeyBinding", ConsoleAddKeyBinding, nullptr},
    {"ConsoleRemoveKeyBinding", ConsoleRemoveKeyBinding, nullptr},
    {"ConsoleExecuteInput", ConsoleExecuteInput, nullptr},
};

// ---- debug timers and previews: nothing to do

int DoNothing(gmThread*) { return GM_OK; }

int PrintGlobals(gmThread* thread) {
    WalkGlobals(thread->GetMachine());
    return GM_OK;
}

struct TimerStore {
    std::string rootName;
};
// Created by RegisterDebugTimerLibrary and freed by ShutdownDebugTimers.
std::unique_ptr<TimerStore> g_timers;

// ---- reference rows

GM_DOC_TYPE_PAGE("ConsoleCommandContext", "debug",
                 "What a console command's script function is handed: the words typed after the command's name.",
                 "Made by the console when it runs a command; `K.NewConsoleCommandContext()` gives null.",
                 "debug-tools.md");
// These method rows match the two records of kContextRecords.
const gmDocRow kContextDocs[] = {
    {"GetArgsCount", "", "int", "The number of words after the command's name."},
    {"GetArg", "index: int -- from 0", "string or null",
     "One word after the command's name; null for an index outside the words. A non-int is an error and the call "
     "fails."},
};
GM_DOC_TYPE("ConsoleCommandContext", kContextDocs);

const gmDocRow kContextConstructorDocs[] = {
    {"NewConsoleCommandContext", "...: any (ignored)", "null",
     "Scripts cannot make a command context (the console hands one to each command it runs); answers null."},
};
GM_DOC_TABLE("K", kContextConstructorDocs);

GM_DOC_TABLE_PAGE("KDebug", "debug",
                  "The debug console and the script debugger: printing under a tag, console commands, key bindings "
                  "and command lines, and the script debugger's browser and inspector windows.",
                  "debug-tools.md");
// One row text serves both ConsolePrint and GM_CONSOLE_PRINT, which are bound to the same
// function.
#define CONSOLE_PRINT_DOC(name)                                                                                   \
    {name, "tag: string -- the message's category, \"???\" for another kind; ...: any -- the values printed",     \
     "nothing",                                                                                                   \
     "Prints one console message with the caller's file and function: a single string as it is, other values as " \
     "text with a blank after each."}
const gmDocRow kConsoleDocs[] = {
    CONSOLE_PRINT_DOC("ConsolePrint"),
    {"ConsoleAddCommand",
     "category: string -- the group the command belongs to; name: string -- what is typed to run it; "
     "description: string = \"\" -- the help text; function: function = null -- called with the "
     "ConsoleCommandContext and the user value, succeeds by returning a non-zero int; this: any = null -- its this; "
     "user: any = null -- passed to the function",
     "nothing",
     "Adds a console command; a name already taken is refused by the console. A category or name that is not a "
     "string is an error and the call fails; a command without a function fails when run."},
    {"ConsoleRemoveCommands", "category: string -- the group to remove from; "
     "name: string = null -- all of the category when missing",
     "int -- the number removed", "Removes console commands. A non-string category is an error and the call fails."},
    {"ConsoleAddKeyBinding", "keys: string -- e.g. \"Ctrl+F5\"; command: string -- the command line run", "nothing",
     "Runs the command line whenever the keys are pressed. Non-strings are an error and the call fails."},
    {"ConsoleRemoveKeyBinding", "keys: string -- the keys as bound, e.g. \"Ctrl+F5\"; "
     "command: string = \"\" -- the command line bound", "nothing",
     "Removes a key binding. A non-string keys text is an error and the call fails."},
    {"ConsoleExecuteInput", "line: string -- a console command line; echo: int = 1 -- 0 runs it without echo",
     "nothing", "Runs a console command line as if typed. A non-string line is an error and the call fails."},
};
GM_DOC_TABLE("KDebug", kConsoleDocs);

const gmDocRow kConsoleGlobalDocs[] = {
    CONSOLE_PRINT_DOC("GM_CONSOLE_PRINT"),
};
GM_DOC_TABLE("globals", kConsoleGlobalDocs);
#undef CONSOLE_PRINT_DOC

// Every name bound to DoNothing shares this row text.
#define IGNORED_DOC(name) {name, "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."}
const gmDocRow kTimerDocs[] = {
    IGNORED_DOC("TimerStart"),    IGNORED_DOC("TimerStop"),     IGNORED_DOC("TimersClear"),
    IGNORED_DOC("TimersDump"),    IGNORED_DOC("GpuTimerEnd"),   IGNORED_DOC("GpuTimerBegin"),
    IGNORED_DOC("DebugHeapCheck"), IGNORED_DOC("PreviewTexture"), IGNORED_DOC("PreviewTextureAlpha"),
    {"PrintGlobals", "...: any (ignored)", "nothing",
     "Walks every value reachable from the global table and the thread stacks (a diagnostic; it prints nothing)."},
};
#undef IGNORED_DOC
GM_DOC_TABLE("K", kTimerDocs);

}  // namespace

void RegisterConsoleLibrary(gmMachine* machine) {
    if (!machine) return;
    // Drops an earlier console, with its root marker, so calling this again leaves one console,
    // for the newest machine.
    DestroyConsole();
    gmConsole* console = new gmConsole(machine);
    SetConsole(console);
    // The console is the marker's user pointer; DestroyConsole removes the same pair.
    machine->AddRootMarker(&MarkConsoleValues, console);
    gmMachine::AddDestroyListener(&OnMachineDestroyed);
    static const gmFunctionEntry kGlobal[] = {{"GM_CONSOLE_PRINT", ConsolePrint, nullptr}};
    machine->AddFunctionTable(kGlobal, 1);
    machine->AddCompileTimeGlobal("GM_CONSOLE_PRINT");
    machine->AddFunctionTable(kConsoleFunctions, int(std::size(kConsoleFunctions)), "KDebug");
    machine->AddCompileTimeGlobal("KDebug");
    // ContextNew pushes nothing, so a script that constructs a context gets null.
    StrongWrapper<gmConsoleCommandContext>::Register(machine, kContextClass, &ContextNew);
}

void DestroyConsole() {
    gmConsole* console = GetConsole();
    if (!console) return;
    // The marker is removed before the delete, so the collector never calls Trace on freed memory.
    // The program's console is cleared before the delete as well.
    if (gmMachine* machine = console->GetMachine()) machine->RemoveRootMarker(&MarkConsoleValues, console);
    SetConsole(nullptr);
    delete console;
}

void RegisterDebugTimerLibrary(gmMachine* machine) {
    if (!machine) return;
    static const gmFunctionEntry kTimers[] = {
        {"TimerStart", DoNothing, nullptr},   {"TimerStop", DoNothing, nullptr},
        {"TimersClear", DoNothing, nullptr},  {"TimersDump", DoNothing, nullptr},
        {"GpuTimerEnd", DoNothing, nullptr},  {"GpuTimerBegin", DoNothing, nullptr},
        {"DebugHeapCheck", DoNothing, nullptr}, {"PrintGlobals", PrintGlobals, nullptr},
    };
    machine->AddFunctionTable(kTimers, int(std::size(kTimers)), "K");
    g_timers = std::make_unique<TimerStore>();
    g_timers->rootName = "root";
}

void UpdateDebugTimers() {}

void ShutdownDebugTimers() { g_timers.reset(); }

void RegisterTexturePreviewLibrary(gmMachine* machine) {
    if (!machine) return;
    static const gmFunctionEntry kPreview[] = {
        {"PreviewTexture", DoNothing, nullptr},
        {"PreviewTextureAlpha", DoNothing, nullptr},
    };
    machine->AddFunctionTable(kPreview, 2, "K");
}

// ---- PrintGlobals

namespace {

struct ThreadWalk {
    gmMachine* machine;
    gmTableObject* threads;
};

bool AddThreadStack(gmThread* thread, void* context) {
    auto* walk = static_cast<ThreadWalk*>(context);
    gmTableObject* stack = walk->machine->NewTable();
    // Copies the slots from the bottom of the thread's stack up to its top, keyed 0, 1, and so on.
    // The key names the thread as "[id] function", for example "[3] Update".
    for (i32 i = 0; i < thread->GetIntTop(); ++i) stack->Set(walk->machine, gmVariable::Int(i), thread->GetBottom()[i]);
    char key[256];
    const char* name = thread->CurrentFunctionName();
    std::snprintf(key, sizeof key, "[%i] %s", thread->GetId(), name ? name : "");
    walk->threads->Set(walk->machine, gmVariable::String(walk->machine->NewString(key)), gmVariable::Table(stack));
    return true;
}

// The containers a value leads to: a table's values or an array's elements.
template <typename Fn>
void ForEachChild(const gmVariable& v, Fn fn) {
    if (gmTableObject* t = v.GetTableObjectSafe()) {
        i32 it = -2;
        gmVariable key, value;
        while (t->NextEntry(it, key, value)) fn(key, value);
    } else if (v.m_type == GM_ARRAY_FIRST || v.m_type == GM_ARRAY_FIRST + 4) {
        if (gmUserArrayBase* a = gmGetUserArray(v))
            for (i32 i = 0; i < a->GetSize(); ++i) fn(gmVariable::Int(i), a->GetAt(i));
    }
}

bool IsContainer(const gmVariable& v) {
    return v.IsTable() || v.m_type == GM_ARRAY_FIRST || v.m_type == GM_ARRAY_FIRST + 4;
}

}  // namespace

int WalkGlobals(gmMachine* machine) {
    if (!machine || !machine->GetGlobals()) return 0;
    gmTableObject* globals = machine->GetGlobals();
    ThreadWalk walk{machine, machine->NewTable()};
    // The thread stacks are hung in the globals for the walk, so they are reached like any other
    // table; the key is cleared again at the end.
    globals->SetByName(machine, "__threads__", gmVariable::Table(walk.threads));
    machine->VisitThreads(&AddThreadStack, &walk);

    // Breadth first: each container's depth along a shortest path.
    std::map<const void*, i32> depth;
    // Keyed by the object pointer. emplace fails for a container already seen, so each container
    // joins the next level once, at its shortest depth, and cycles end.
    std::vector<gmVariable> level{gmVariable::Table(globals)};
    depth[globals] = 0;
    for (i32 d = 0; !level.empty(); ++d) {
        std::vector<gmVariable> next;
        for (const gmVariable& v : level)
            ForEachChild(v, [&](const gmVariable&, const gmVariable& child) {
                if (IsContainer(child) && depth.emplace(child.m_ref, d + 1).second) next.push_back(child);
            });
        level.swap(next);
    }
    // Depth first, formatting every entry (each container once).
    int formatted = 0;
    char text[256];
    struct Frame {
        gmVariable container;
        i32 depth;
    };
    // A container is entered only from a parent exactly one level above its recorded depth, so
    // back-edges and longer paths are not followed.
    std::vector<Frame> stack{{gmVariable::Table(globals), 0}};
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        ForEachChild(f.container, [&](const gmVariable& key, const gmVariable& value) {
            // The key of every entry is formatted and counted. Values are formatted unless they
            // are containers or functions. The formatted text is not kept.
            key.GetTextOrFormat(machine, text, sizeof text);
            ++formatted;
            if (IsContainer(value)) {
                auto at = depth.find(value.m_ref);
                if (at != depth.end() && at->second == f.depth + 1) stack.push_back({value, f.depth + 1});
            } else if (!value.IsFunction()) {
                value.GetTextOrFormat(machine, text, sizeof text);
            }
        });
    }
    // The thread stacks are not left in the globals.
    globals->SetByName(machine, "__threads__", gmVariable());
    // PrintGlobals ignores this count.
    return formatted;
}

}  // namespace varrow_debug

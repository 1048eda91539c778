/*
 * Runs the debug console for the GM script machine. It keeps a bounded list of output lines, a
 * registry of commands grouped by category, and keyboard bindings that run command lines. Text
 * arrives through the Printf and Print family, the machine's print hook or command output;
 * AddOutput classifies each message by level, splits it into lines and appends them, notifying an
 * optional listener. Input lines are tokenized by a command context, which looks up the first word
 * by name or alias, ignoring case, and runs either a native handler or a GM function through
 * gmCall. Update, called each frame, toggles the layout and fires bindings whose shortcut is
 * pressed.
 */
#include "lib/varrow_debug/gm_console.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/core/std_string.h"
#include "engine/core/string_tokenizer.h"
#include "engine/framework/app_services.h"
#include "lib/devgui/layout.h"
#include "lib/varrow_debug/gm_console_layout.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmFunctionObject.h"
#include "script/gmGarbageCollector.h"
#include "script/gmMachine.h"
#include "script/gmStringObject.h"
#include "script/gmThread.h"

namespace varrow_debug {

namespace {

// Set through SetConsole. PrintHook sends script output here and drops it while this is null.
gmConsole* g_console = nullptr;

// A function-local static, so it exists before any console and is shared by all of them.
gmConsole::LineListener& Listener() {
    static gmConsole::LineListener listener;
    return listener;
}

// A null b never matches.
bool EqualNoCase(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

bool LessNoCase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

constexpr const char* kCommandDelimiters = " \t\n";
constexpr u32 kCommandFlags = StringTokenizer::kSkipWhiteSpace | StringTokenizer::kBackslashEscapes |
                              StringTokenizer::kQuotedRuns | StringTokenizer::kTranslateEscapes;

}  // namespace

// Ignores case. An empty `what` matches even empty text, since n = 0 makes the first comparison
// succeed at i = 0.
bool ContainsNoCase(const std::string& text, const char* what) {
    const size_t n = std::strlen(what);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.c_str() + i, what, n) == 0) return true;
    return false;
}

gmConsole* GetConsole() { return g_console; }
void SetConsole(gmConsole* console) { g_console = console; }

void gmConsole::SetLineListener(LineListener listener) { Listener() = std::move(listener); }

// A new line starts only once the current one is longer than width, so a line can overrun by one
// item and its separator. For items "ab", "cd", "ef" with ", " and width 3, the result is "ab, ",
// "cd, ", "ef".
std::vector<std::string> WrapItems(const std::vector<std::string>& items, const char* separator, size_t width) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < items.size(); ++i) {
        if (lines.empty() || lines.back().size() > width) lines.emplace_back();
        lines.back() += items[i];
        if (i + 1 < items.size()) lines.back() += separator;
    }
    return lines;
}

// ---- the console

gmConsole::gmConsole(gmMachine* m) : machine(m) {
    // UpdateToggle is called once here, as Update does every frame.
    layout = new gmConsoleLayout(this);
    layout->UpdateToggle();
    // The destructor removes the hook only if the machine still holds it.
    if (machine) machine->SetPrintHook(&gmConsole::PrintHook);
    // The built-in commands go through the same registration and duplicate checks as any other.
    AddCommand("system", "exit", nullptr, "Exit Application", &CommandHandlerExit, nullptr, 0);
    AddCommand("system", "help", "h", "Commands help", &CommandHandlerHelp, nullptr, 0);
    AddCommand("system", "clear", nullptr, "Clear console output", &CommandHandlerClear, nullptr, 0);
    AddCommand("system", "history", nullptr, "Commands history", &CommandHandlerHistory, nullptr, 0);
    AddCommand("system", "keys", nullptr, "Keyboard shortcuts", &CommandHandlerKeys, nullptr, 0);
    AddCommand("debug", "gm", nullptr, "Execute GM code", &CommandHandlerGm, nullptr, 0);
}

gmConsole::~gmConsole() {
    output.clear();
    commands.clear();
    categories.clear();
    keyBindings.clear();
    // Another hook installed since then is left in place.
    if (machine && machine->GetPrintHook() == &gmConsole::PrintHook) machine->SetPrintHook(nullptr);
    if (layout) {
        MOTTLE::GetPaneManager().ReleaseLayout(layout.Get());
        layout = nullptr;
    }
}

void gmConsole::Printf(gmConsole* console, const char* tag, const char* format, ...) {
    // Formatted into a buffer of kMessageSize bytes before it is passed on.
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    orm::FormatShortenedV(text, sizeof text, format, args);
    va_end(args);
    // With a console the text goes only to the console; without one it goes to the debug output
    // through Report.
    if (console)
        console->AddOutput(nullptr, nullptr, 0, tag, text);
    else
        Report(nullptr, nullptr, nullptr, 0, tag, text);
}

void gmConsole::PrintfAt(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                         const char* format, ...) {
    char text[kMessageSize];
    va_list args;
    va_start(args, format);
    orm::FormatShortenedV(text, sizeof(text), format, args);
    va_end(args);
    // Always goes through Report, so the debug output gets file and line, and the console gets the
    // text too when one is given.
    Report(console, file, function, line, tag, text);
}

void gmConsole::Print(gmConsole* console, const char* tag, std::string_view text) {
    char shown[kMessageSize];
    orm::ShortenInMiddleInto(text, shown, sizeof shown);
    if (console)
        console->AddOutput(nullptr, nullptr, 0, tag, shown);
    else
        Report(nullptr, nullptr, nullptr, 0, tag, shown);
}

void gmConsole::PrintAt(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                        std::string_view text) {
    char shown[kMessageSize];
    orm::ShortenInMiddleInto(text, shown, sizeof shown);
    Report(console, file, function, line, tag, shown);
}

void gmConsole::Report(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                       const char* text) {
    // The debug output keeps every reporter's message, console or not.
    // A script's file and function are named in the prefix: shown as one line shows them.
    std::string piece = orm::ShownInLine(file ? file : "") + "(" + std::to_string(line) +
                        "): " + orm::ShownInLine(function ? function : "") + ": ";
    // Only the tag's first 10 characters are kept.
    if (tag) piece.append("[").append(tag, 0, 10).append("] ");
    piece += text;
    orm::WriteDebugOutput(piece.data(), piece.size());
    // A newline is written only when the text does not already end with one.
    if (piece.empty() || piece.back() != '\n') orm::WriteDebugOutput("\n", 1);
    if (console) console->AddOutput(file, function, line, tag, text);
}

void gmConsole::AddOutputV(const char* file, const char* function, u32 line, const char* tag, const char* format,
                           va_list args) {
    char text[kMessageSize];
    orm::FormatShortenedV(text, sizeof(text), format, args);
    AddOutput(file, function, line, tag, text);
}

// The listener sees each line before trimming, and the oldest lines are dropped so at most
// kOutputLimit remain. `added` counts every line ever appended and is not reduced by trimming.
void gmConsole::AppendLine(gmConsoleOutputLine line) {
    output.push_back(std::move(line));
    ++added;
    if (Listener()) Listener()(output.back());
    while (output.size() > kOutputLimit) output.pop_front();
}

void gmConsole::AddOutput(const char* file, const char* function, u32 line, const char* tag, const char* message) {
    // A null message is treated as empty text.
    std::string text = orm::ShortenedInMiddle(message ? message : "", kMessageSize - 1);
    i32 level = kLevelPlain;
    // "[error]" anywhere wins over "[warning]". Only when neither appears does a leading "***"
    // mark a note; it is removed along with one following space, so "*** Done" becomes "Done".
    if (ContainsNoCase(text, "[error]")) {
        level = kLevelError;
    } else if (ContainsNoCase(text, "[warning]")) {
        level = kLevelWarning;
    } else if (text.compare(0, 3, "***") == 0) {
        level = kLevelNote;
        text.erase(0, text.size() > 3 && text[3] == ' ' ? 4 : 3);
    }
    gmConsoleOutputLine proto;
    proto.level = level;
    proto.hasFile = file != nullptr;
    proto.hasFunction = function != nullptr;
    if (file) proto.file = file;
    if (function) proto.function = function;
    // Stored in 16 bits, so larger line numbers wrap modulo 65536.
    proto.line = u16(line);
    if (tag) {
        char t[13];
        // The tag is shown as at most 10 characters inside brackets, which with the terminator
        // fits the 13 bytes.
        std::snprintf(t, sizeof t, "[%.*s]", 10, tag);
        proto.tag = t;
    }
    proto.frame = i32(framework::GetFrameCounter());
    // Each newline-separated piece becomes its own output line, sharing level, source, tag and
    // frame.
    StringTokenizer lines(text.c_str(), "\n", 0);
    orm::String_c piece;
    while (lines.NextString(&piece)) {
        gmConsoleOutputLine l = proto;
        l.text.assign(piece.CStr(), piece.Length());
        AppendLine(std::move(l));
    }
    // An error opens the console.
    if (level == kLevelError && layout) layout->SetOpen(true);
}

// ---- commands

void gmConsole::AddCommand(const char* category, const char* name, const char* alias, const char* description,
                           ConsoleHandler handler, void* user, i32 value) {
    // Null strings are stored as empty.
    auto command = std::make_unique<gmConsoleCommand>();
    command->category = category ? category : "";
    command->name = name ? name : "";
    command->alias = alias ? alias : "";
    command->description = description ? description : "";
    command->handler = handler;
    command->user = user;
    command->value = value;
    RegisterCommand(std::move(command));
}

bool gmConsole::RegisterCommand(std::unique_ptr<gmConsoleCommand> command) {
    gmConsoleCommand& c = *command;
    // A command with an alias is listed as, e.g., "help (h)".
    c.displayName = c.alias.empty() ? c.name : c.name + " (" + c.alias + ")";
    // Both the new name and the new alias are checked against every registered name and alias,
    // ignoring case. On a clash the error is printed and the command is destroyed when `command`
    // goes out of scope.
    if (FindCommand(c.name.c_str()) || (!c.alias.empty() && FindCommand(c.alias.c_str()))) {
        Printf(this, nullptr, "[error] Unable to register new command \"%s\", a command of the same name exists.",
               orm::ShownInLine(c.displayName).c_str());
        return false;
    }
    gmConsoleCategory* category = FindCategory(c.category.c_str());
    // A category is made with its first command and keeps that command's spelling of the name.
    if (!category) {
        categories.push_back(std::make_unique<gmConsoleCategory>());
        category = categories.back().get();
        category->name = c.category;
    }
    // The category holds a non-owning pointer; `commands` owns the object.
    category->commands.push_back(command.get());
    commands.push_back(std::move(command));
    return true;
}

gmConsoleCommand* gmConsole::FindCommand(const char* text) const {
    if (!text) return nullptr;
    for (const auto& c : commands)
        if (EqualNoCase(c->name, text) || (!c->alias.empty() && EqualNoCase(c->alias, text))) return c.get();
    return nullptr;
}

gmConsoleCategory* gmConsole::FindCategory(const char* name) const {
    // A null name matches nothing, since EqualNoCase rejects null.
    for (const auto& c : categories)
        if (EqualNoCase(c->name, name)) return c.get();
    return nullptr;
}

i32 gmConsole::RemoveCommands(const char* categoryName, const char* name) {
    gmConsoleCategory* category = FindCategory(categoryName);
    auto drop = [this](gmConsoleCommand* command) {
        // Out of every category's list, then out of the registry.
        for (auto& c : categories) std::erase(c->commands, command);
        std::erase_if(commands, [command](const auto& p) { return p.get() == command; });
    };
    // With a name, the category argument plays no part and only the matching command is dropped.
    if (name) {
        if (gmConsoleCommand* command = FindCommand(name)) drop(command);
        return 1;
    }
    if (!category) return 0;
    // A copy, because each drop erases from category->commands.
    const std::vector<gmConsoleCommand*> listed = category->commands;
    for (gmConsoleCommand* command : listed) drop(command);
    // After its commands, the category itself is removed; the count of its commands is returned.
    std::erase_if(categories, [category](const auto& p) { return p.get() == category; });
    return i32(listed.size());
}

void gmConsole::AddKeyBinding(const char* keys, const char* commandLine) {
    gmConsoleKeyBinding binding;
    // The shortcut is parsed from the text, and the text is kept for the "keys" listing.
    binding.shortcut = KeyboardShortcut(keys);
    binding.keys = keys ? keys : "";
    binding.commandLine = commandLine ? commandLine : "";
    keyBindings.push_back(std::move(binding));
}

void gmConsole::RemoveKeyBinding(const char* keys, const char* commandLine) {
    // An empty command line names no binding.
    if (!commandLine || !*commandLine) return;
    // Bindings are matched on the parsed modifiers and key plus the exact command line; only the
    // first match is removed.
    const KeyboardShortcut shortcut(keys);
    for (auto it = keyBindings.begin(); it != keyBindings.end(); ++it) {
        if (it->shortcut.modifiers == shortcut.modifiers && it->shortcut.key == shortcut.key &&
            it->commandLine == commandLine) {
            keyBindings.erase(it);
            return;
        }
    }
}

void gmConsole::ExecuteInput(const char* text, bool echo) {
    // The echo shows the line as "# text".
    if (echo) Printf(this, nullptr, "# %s", text ? text : "");
    // Each input line gets a fresh context that keeps the raw text, which the gm handler reads
    // again.
    common::StrongHandle<gmConsoleCommandContext> context(new gmConsoleCommandContext(this, text));
    context->Dispatch();
}

bool gmConsoleCommandContext::Dispatch() {
    args.clear();
    // Splits on spaces, tabs and newlines using the tokenizer options in kCommandFlags.
    StringTokenizer t(input.c_str(), kCommandDelimiters, kCommandFlags);
    orm::String_c token;
    while (t.NextString(&token)) args.emplace_back(token.CStr(), token.Length());
    // A blank line does nothing and prints no error.
    if (args.empty()) return false;
    command = console->FindCommand(args[0].c_str());
    if (!command) {
        gmConsole::Printf(console, nullptr, "[error] Command not found: \"%s\".", args[0].c_str());
        return false;
    }
    return command->Execute(console->GetMachine(), this);
}

bool gmConsoleCommand::Execute(gmMachine* machine, gmConsoleCommandContext* context) {
    // A native handler takes priority over a GM function.
    if (handler) return handler(context, user, value);
    if (!function || !machine) return false;
    gmCall call;
    if (!call.BeginFunction(machine, function, thisValue)) return false;
    // Runs while the debugger holds the machine.
    if (gmThread* thread = call.GetThread()) thread->m_modeMask |= gmMachine::kAlwaysRunBit;
    // The context is passed as the first argument, or null when it cannot be wrapped; userValue is
    // the second.
    gmUserObject* wrapper = StrongWrapper<gmConsoleCommandContext>::Wrap(machine, context);
    if (wrapper)
        call.AddParam(gmVariable::Object(wrapper->m_userType, reinterpret_cast<gmObject*>(wrapper)));
    else
        call.AddParamNull();
    call.AddParam(userValue);
    i32 result = 0;
    // Succeeds only when the call returned an int that is non-zero; any other outcome counts as
    // failure.
    return call.End() == gmCall::kReturned && call.GetReturnedInt(result) && result != 0;
}

// Marks every GM function and reference value held by a command so the collector keeps them while
// the command is registered.
void gmConsole::Trace(gmGarbageCollector* gc) {
    for (const auto& c : commands) {
        if (c->function) gc->GreyObject(reinterpret_cast<gmObject*>(c->function));
        if (c->thisValue.IsReference()) gc->GreyObject(c->thisValue.m_ref);
        if (c->userValue.IsReference()) gc->GreyObject(c->userValue.m_ref);
    }
}

// ---- help and completion

void gmConsole::SortRegistry() {
    // Sorted ignoring case, and stable, so names that differ only in case keep their registration
    // order.
    auto byName = [](const auto& a, const auto& b) { return LessNoCase(a->name, b->name); };
    std::stable_sort(commands.begin(), commands.end(), byName);
    std::stable_sort(categories.begin(), categories.end(), byName);
    for (auto& c : categories) std::stable_sort(c->commands.begin(), c->commands.end(), byName);
}

bool gmConsole::CompleteInput(std::string* line, i32* cursor) {
    // The cursor is clamped into the line, and the word is the run of non-space characters just
    // before it. For line "he" with cursor 2 the word is "he".
    const i32 end = std::clamp(*cursor, 0, i32(line->size()));
    i32 start = end;
    while (start > 0 && !isspace(u8((*line)[size_t(start - 1)]))) --start;
    const std::string word = line->substr(size_t(start), size_t(end - start));
    std::vector<std::string> names;
    for (const auto& c : commands)
        if (strncasecmp(c->name.c_str(), word.c_str(), word.size()) == 0) names.push_back(c->name);
    std::string replacement;
    if (names.empty()) {
        Printf(this, nullptr, "No match for \"%s\"", word.c_str());
        return false;
    }
    // A single match is replaced with the full name plus a space.
    if (names.size() == 1) {
        replacement = names[0] + " ";
    } else {
        std::stable_sort(names.begin(), names.end(), LessNoCase);
        if (word.empty())
            Printf(this, nullptr, "%d matches:\n", i32(names.size()));
        else
            Printf(this, nullptr, "%d matches for \"%s\":\n", i32(names.size()), word.c_str());
        const std::vector<std::string> lines = WrapItems(names, ", ", 170);
        for (size_t i = 0; i < lines.size(); ++i) Printf(this, nullptr, " %c %s\n", i == 0 ? '-' : ' ', lines[i].c_str());
        // The common prefix, with regard to case, from the word's length on.
        size_t n = word.size();
        // For names "hello" and "help" with word "he", n grows to 3 on the shared 'l' and stops at
        // 'l' against 'p', giving "hel". The replacement is taken from names[0], so its case
        // replaces the typed word's case.
        while (true) {
            bool same = n < names[0].size();
            for (const std::string& name : names) same = same && n < name.size() && name[n] == names[0][n];
            if (!same) break;
            ++n;
        }
        replacement = names[0].substr(0, n);
    }
    // This happens when the word is empty and the matches share no first character; the line stays
    // unchanged.
    if (replacement.empty()) return false;
    line->replace(size_t(start), word.size(), replacement);
    *cursor = start + i32(replacement.size());
    return true;
}

// ---- the per-frame update

void gmConsole::Update() {
    if (layout) layout->UpdateToggle();
    // A command may change the bindings: run from a copy of the lines.
    std::vector<std::string> due;
    for (const gmConsoleKeyBinding& b : keyBindings)
        if (b.shortcut.IsPressed()) due.push_back(b.commandLine);
    for (const std::string& line : due) ExecuteInput(line.c_str(), true);
}

void gmConsole::PrintHook(gmThread* thread, const char* format, va_list args) {
    gmConsole* console = GetConsole();
    if (!console || !thread) return;
    const char* name = "__unknown";
    // The name comes from the function object just below the thread's base when there is one;
    // otherwise "__unknown" is used.
    if (thread->GetIntBase() >= 1) {
        const gmVariable& below = thread->GetBottom()[thread->GetIntBase() - 1];
        if (gmFunctionObject* f = below.GetFunctionObjectSafe())
            if (f->GetDebugName()) name = f->GetDebugName();
    }
    char text[kMessageSize];
    orm::FormatShortenedV(text, sizeof text, format, args);
    console->AddOutput(nullptr, name, 0, "GM", text);
}

// ---- the built-in commands

bool gmConsole::CommandHandlerExit(gmConsoleCommandContext*, void*, i32) {
    // Only sets the engine's quit request.
    if (orm::Engine_c* engine = orm::GetEngine()) engine->SetQuitRequested(true);
    return true;
}

bool gmConsole::CommandHandlerClear(gmConsoleCommandContext* context, void*, i32) {
    context->console->ClearOutput();
    return true;
}

bool gmConsole::CommandHandlerHistory(gmConsoleCommandContext* context, void*, i32) {
    gmConsole* console = context->console;
    if (!console->layout) return true;
    const std::vector<std::string>& history = console->layout->GetHistory();
    // Prints from the last history entry backwards, stopping before the first.
    for (size_t i = history.size(); i-- > 1;) Printf(console, nullptr, "%s", history[i].c_str());
    return true;
}

bool gmConsole::CommandHandlerKeys(gmConsoleCommandContext* context, void*, i32) {
    for (const gmConsoleKeyBinding& b : context->console->keyBindings)
        Printf(context->console, "CONSOLE", "%*s : %s", 24, b.keys.c_str(), b.commandLine.c_str());
    return true;
}

bool gmConsole::CommandHandlerHelp(gmConsoleCommandContext* context, void*, i32) {
    gmConsole* c = context->console;
    // Sorting first makes every listing alphabetical, and it leaves the registry in that order.
    c->SortRegistry();
    const char* kTag = "CONSOLE";
    // With no argument, each category is listed with its commands' display names, wrapped at 150
    // characters.
    if (context->args.size() < 2) {
        Print(c, kTag, "Commands by categories:");
        Print(c, kTag, "Use 'HELP <category>' or 'HELP all' for details.");
        for (const auto& category : c->categories) {
            std::vector<std::string> names;
            for (const gmConsoleCommand* command : category->commands) names.push_back(command->displayName);
            const std::vector<std::string> lines = WrapItems(names, ", ", 150);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (i == 0)
                    Printf(c, kTag, "- %-*s %s", 24, category->name.c_str(), lines[i].c_str());
                else
                    Printf(c, kTag, "  %-*s %s", 24, "", lines[i].c_str());
            }
        }
        return true;
    }
    const std::string& what = context->args[1];
    // "all" is checked before any category lookup, so a category named "all" cannot be listed by
    // name.
    if (EqualNoCase(what, "all")) {
        Print(c, kTag, "Commands:");
        for (const auto& command : c->commands)
            Printf(c, kTag, "- %-*s %s", 24, command->displayName.c_str(), command->description.c_str());
        return true;
    }
    gmConsoleCategory* category = c->FindCategory(what.c_str());
    if (!category) {
        Printf(c, kTag, "[error] Category \"%s\" not found.", what.c_str());
        return false;
    }
    Printf(c, kTag, "Commands for category \"%s\":", category->name.c_str());
    for (const gmConsoleCommand* command : category->commands)
        Printf(c, kTag, "- %-*s %s", 24, command->displayName.c_str(), command->description.c_str());
    return true;
}

bool gmConsole::CommandHandlerGm(gmConsoleCommandContext* context, void*, i32) {
    gmConsole* c = context->console;
    if (context->args.size() < 2) {
        Printf(c, "CONSOLE", "Syntax: gm <gm_code>");
        return false;
    }
    // The rest of the line after the command word and its delimiter.
    StringTokenizer t(context->input.c_str(), kCommandDelimiters, kCommandFlags);
    t.Skip();
    const char* rest = t.Cursor();
    if (gmMachine* machine = c->GetMachine()) {
        // A non-zero error count is printed, but the command still returns true.
        const int errors = machine->RunSource(rest, nullptr, true, nullptr, nullptr);
        if (errors != 0) Printf(c, "GM", "[error] Returned %d.", errors);
    }
    return true;
}

}  // namespace varrow_debug

// The script console: a bounded log of levelled, tagged output lines with
// source positions, a registry of named commands in categories (six built
// in, more from script and the debugger), name completion and key bindings.
// There is one console in the program (GetConsole); its window is
// gmConsoleLayout and its script functions are the console library's.
//
// Reporters print with PrintfAt (source path, function signature, line and a
// category tag such as "COLLADA", "GM", "DEBUG", "CONSOLE"). Every message
// also goes to the debug output as "PATH(LINE): FUNCTION: [TAG] TEXT", so
// that headless runs keep it.
#pragma once
#include <cstdarg>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "engine/input/keyboard_shortcut.h"
#include "script/gmVariable.h"

class gmMachine;
class gmThread;
class gmFunctionObject;
class gmGarbageCollector;

namespace varrow_debug {

class gmConsole;
class gmConsoleLayout;
struct gmConsoleCommand;

enum ConsoleLevel_e : i32 { kLevelPlain = 0, kLevelNote = 1, kLevelWarning = 2, kLevelError = 3 };

struct gmConsoleOutputLine {
    i32 level = kLevelPlain;
    // The reporter's position; lines own their copies (a script function's
    // name goes when the collector frees the function).
    std::string file, function;
    bool hasFile = false, hasFunction = false;
    u16 line = 0;
    std::string tag;  // "[" up to ten characters of the category "]", or empty
    std::string text;
    i32 frame = 0;
};

// One command line being run: the console, the command found and the
// arguments (the first is the command word as typed).
class gmConsoleCommandContext : public common::StrongHandledObject<gmConsoleCommandContext> {
public:
    gmConsoleCommandContext(gmConsole* console, const char* input) : console(console), input(input ? input : "") {}
    bool Dispatch();

    gmConsole* console;
    gmConsoleCommand* command = nullptr;
    std::string input;
    std::vector<std::string> args;
};

using ConsoleHandler = bool (*)(gmConsoleCommandContext* context, void* user, i32 value);

struct gmConsoleCommand {
    std::string name, alias, displayName, category, description;
    ConsoleHandler handler = nullptr;
    void* user = nullptr;
    i32 value = 0;
    // Script commands: kept reachable for the collector by the console.
    gmFunctionObject* function = nullptr;
    gmVariable thisValue, userValue;

    bool Execute(gmMachine* machine, gmConsoleCommandContext* context);
};

struct gmConsoleCategory {
    std::string name;
    std::vector<gmConsoleCommand*> commands;
};

struct gmConsoleKeyBinding {
    KeyboardShortcut shortcut;
    std::string keys;
    std::string commandLine;
};

class gmConsole {
public:
    static constexpr size_t kOutputLimit = 1000;
    static constexpr size_t kMessageSize = 4096;

    explicit gmConsole(gmMachine* machine);
    ~gmConsole();
    gmConsole(const gmConsole&) = delete;
    gmConsole& operator=(const gmConsole&) = delete;

    // console may be null (no console): the message still reaches the debug
    // output. tag may be null.
    static void Printf(gmConsole* console, const char* tag, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void PrintfAt(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                         const char* format, ...) __attribute__((format(printf, 6, 7)));
    // Printf and PrintfAt with the text already made (of any length; one
    // longer than a message is shortened in its middle), so that it is not
    // formatted again.
    static void Print(gmConsole* console, const char* tag, std::string_view text);
    static void PrintAt(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                        std::string_view text);
    void AddOutputV(const char* file, const char* function, u32 line, const char* tag, const char* format,
                    va_list args);

    void AddCommand(const char* category, const char* name, const char* alias, const char* description,
                    ConsoleHandler handler, void* user, i32 value);
    // Takes the command; a clash of name or alias is refused with an error line.
    bool RegisterCommand(std::unique_ptr<gmConsoleCommand> command);
    gmConsoleCommand* FindCommand(const char* text) const;
    gmConsoleCategory* FindCategory(const char* name) const;
    i32 RemoveCommands(const char* category, const char* name);
    void AddKeyBinding(const char* keys, const char* commandLine);
    void RemoveKeyBinding(const char* keys, const char* commandLine);
    void ExecuteInput(const char* text, bool echo);
    bool CompleteInput(std::string* line, i32* cursor);
    void ClearOutput() { output.clear(); }
    void Update();
    // The machine's print hook: tag "GM", the thread's function as function.
    static void PrintHook(gmThread* thread, const char* format, va_list args);
    // Greys the script values the commands keep.
    void Trace(gmGarbageCollector* gc);

    gmMachine* GetMachine() const { return machine; }
    gmConsoleLayout* GetLayout() const { return layout.Get(); }
    const std::deque<gmConsoleOutputLine>& GetOutput() const { return output; }
    size_t GetOutputCount() const { return output.size(); }
    // Lines added since the console began (the window scrolls on a change).
    u64 GetAddedCount() const { return added; }
    const gmConsoleOutputLine& GetOutputLine(size_t i) const { return output[i]; }
    const std::vector<std::unique_ptr<gmConsoleCommand>>& GetCommands() const { return commands; }
    const std::vector<std::unique_ptr<gmConsoleCategory>>& GetCategories() const { return categories; }
    const std::vector<gmConsoleKeyBinding>& GetKeyBindings() const { return keyBindings; }

    // Sees every line as it is added (for tools and tests); null for none.
    using LineListener = std::function<void(const gmConsoleOutputLine& line)>;
    static void SetLineListener(LineListener listener);

    // The built-in commands' handlers.
    static bool CommandHandlerExit(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerHelp(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerClear(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerHistory(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerKeys(gmConsoleCommandContext* context, void* user, i32 value);
    static bool CommandHandlerGm(gmConsoleCommandContext* context, void* user, i32 value);

private:
    // A message (at most kMessageSize - 1 bytes) to the debug output and, with a console, to it.
    static void Report(gmConsole* console, const char* file, const char* function, u32 line, const char* tag,
                       const char* text);
    void AddOutput(const char* file, const char* function, u32 line, const char* tag, const char* text);
    void AppendLine(gmConsoleOutputLine line);
    void SortRegistry();

    gmMachine* machine;
    std::deque<gmConsoleOutputLine> output;
    u64 added = 0;
    std::vector<std::unique_ptr<gmConsoleCommand>> commands;
    std::vector<std::unique_ptr<gmConsoleCategory>> categories;
    std::vector<gmConsoleKeyBinding> keyBindings;
    common::StrongHandle<gmConsoleLayout> layout;
};

// The program's console; null while there is none.
gmConsole* GetConsole();
void SetConsole(gmConsole* console);

// The text holds `what`, compared without regard to case.
bool ContainsNoCase(const std::string& text, const char* what);

// Items joined by the separator and wrapped: a new line starts before an item
// when the last line is already longer than the width.
std::vector<std::string> WrapItems(const std::vector<std::string>& items, const char* separator, size_t width);

}  // namespace varrow_debug

// The game application's option table and the small argument helpers of the
// program entry and the tools.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

// Splits a text at every character of the separator set. Empty tokens between
// adjacent separators are kept; a token longer than 1023 characters is cut to
// its first 1023.
std::vector<std::string> SplitByAnyOf(const std::string& text, const std::string& separators);

// The index of the first argument from index 1 on that equals the text
// exactly; -1 when there is none.
int FindArgument(const char* text, int argc, const char* const* argv);

struct CommandLineOption {
    std::string name;  // one alias
    bool takesValue = false;
    std::string help;  // the description and the default in brackets
    u32 flags = 0;
};

// The arguments after the program name, with the options registered on them.
// Options are looked up, not consumed: every argument stays for other readers.
class CommandLineOptions {
public:
    CommandLineOptions(int argc, const char* const* argv);

    // Records the option (one record per ";"-separated alias) and, when it is
    // found with a value after it, stores the value converted with StringToInt
    // and returns true; otherwise the int keeps its default.
    bool AddIntOption(const char* name, bool takesValue, const char* description, u32 flags, int* value);
    // The same for an unsigned 64-bit value (StringToUInt64).
    bool AddUInt64Option(const char* name, bool takesValue, const char* description, u32 flags, u64* value);

    // The position of the argument after the first alias that occurs (aliases
    // tried in order), or the end of the list when none occurs or the match is
    // the last argument.
    size_t FindValue(const char* name) const;
    size_t End() const { return m_arguments.size(); }

    const std::vector<std::string>& Arguments() const { return m_arguments; }
    const std::vector<CommandLineOption>& Options() const { return m_options; }

private:
    void AddRecords(const char* name, bool takesValue, const std::string& help, u32 flags);

    std::vector<std::string> m_arguments;
    std::vector<CommandLineOption> m_options;
};

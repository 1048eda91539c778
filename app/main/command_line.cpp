/*
 * Keeps the program's arguments after argv[0] as strings and looks options up in them by name. As
 * each option is registered, its aliases, value flag and help text are recorded. A name may list
 * aliases separated by ';'. AddIntOption and AddUInt64Option record the option, then FindValue
 * takes the argument after the first alias found, and that argument is converted. Arguments are
 * never removed, so several readers can query the same list.
 */
#include "app/main/command_line.h"

#include <cstring>

#include "engine/core/std_string.h"

std::vector<std::string> SplitByAnyOf(const std::string& text, const std::string& separators) {
    // Each token is cut to at most 1023 characters: a 1500-character argument yields its first
    // 1023.
    constexpr size_t kMaxToken = 1023;
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos) end = text.size();
        tokens.push_back(text.substr(start, std::min(end - start, kMaxToken)));
        // Skips exactly one separator, so "a;;b" gives "a", "", "b". A trailing separator adds no
        // empty token, because the loop stops at the end of the text.
        start = end + 1;  // one separator
    }
    return tokens;
}

int FindArgument(const char* text, int argc, const char* const* argv) {
    if (!text || !argv) return -1;
    // Starts at 1 to skip the program name, and passes over null entries.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], text) == 0) return i;
    return -1;
}

CommandLineOptions::CommandLineOptions(int argc, const char* const* argv) {
    // A null argv entry becomes an empty string, so index i here still matches argv[i + 1].
    for (int i = 1; i < argc && argv; ++i) m_arguments.emplace_back(argv[i] ? argv[i] : "");
}

void CommandLineOptions::AddRecords(const char* name, bool takesValue, const std::string& help, u32 flags) {
    for (const std::string& alias : SplitByAnyOf(name ? name : "", ";"))
        m_options.push_back({alias, takesValue, help, flags});
}

size_t CommandLineOptions::FindValue(const char* name) const {
    for (const std::string& alias : SplitByAnyOf(name ? name : "", ";")) {
        for (size_t i = 0; i < m_arguments.size(); ++i) {
            if (m_arguments[i] != alias) continue;
            // The first occurrence of the first alias that occurs decides.
            return i + 1 < m_arguments.size() ? i + 1 : End();
        }
    }
    return End();
}

bool CommandLineOptions::AddIntOption(const char* name, bool takesValue, const char* description, u32 flags,
                                      int* value) {
    const std::string desc = description ? description : "";
    // The help text records the default before parsing: with value 8 and takesValue it reads "desc
    // [8]", and without takesValue "desc [false]".
    AddRecords(name, takesValue, takesValue ? desc + " [" + IntToString(*value) + "]" : desc + " [false]", flags);
    const size_t at = FindValue(name);
    if (at == End()) return false;
    *value = StringToInt(m_arguments[at]);
    return true;
}

bool CommandLineOptions::AddUInt64Option(const char* name, bool takesValue, const char* description, u32 flags,
                                         u64* value) {
    const std::string desc = description ? description : "";
    AddRecords(name, takesValue, takesValue ? desc + " [" + StringFromUInt64(*value) + "]" : desc + " [false]",
               flags);
    const size_t at = FindValue(name);
    if (at == End()) return false;
    *value = StringToUInt64(m_arguments[at]);
    return true;
}

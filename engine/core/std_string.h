// Helpers for the runtime library's string type: number formatting and
// parsing, lower-casing, wildcard matching and text shown in a line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/types.h"

namespace orm {

std::string IntToString(int value);
std::string StringFromUInt64(u64 value);
// printf-style; output longer than 255 characters is cut.
std::string StringFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 'A'-'Z' lowered, other bytes unchanged.
std::string StringToLower(const std::string& text);
// "%i" (decimal, 0x hexadecimal, leading-zero octal); 0 when nothing parses.
int StringToInt(const std::string& text);
// "%llu"; 0 when nothing parses.
u64 StringToUInt64(const std::string& text);
// '*' matches any run (also empty), '?' any one character. Without case
// sensitivity both sides are compared through toupper.
bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive);
// Outside text as one line shows it: control bytes and 0x7F as \xNN, so that
// no text can end the line or begin one of its own; other bytes unchanged.
// Inline: the whole-file writer, which stands below the engine, uses it too.
inline std::string ShownInLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace orm

using orm::IntToString;
using orm::StringFormat;
using orm::StringFromUInt64;
using orm::StringToInt;
using orm::StringToLower;
using orm::StringToUInt64;
using orm::WildcardMatch;

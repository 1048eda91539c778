// Helpers for the runtime library's string type: number formatting and
// parsing, lower-casing and wildcard matching.
#pragma once
#include <string>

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

}  // namespace orm

using orm::IntToString;
using orm::StringFormat;
using orm::StringFromUInt64;
using orm::StringToInt;
using orm::StringToLower;
using orm::StringToUInt64;
using orm::WildcardMatch;

/*
 * Implements the header's out-of-line helpers: number formatting and parsing, printf-style
 * formatting into a fixed 256-byte result, a whole result or a caller's buffer, and wildcard
 * matching. Shortened formatting runs in two passes. FormatShortenedV formats straight into the
 * buffer. Only when vsnprintf reports more than fits does it hand a va_list, copied before that
 * pass, to FormatMeasuredShortenedV, which formats the whole text again and shortens it through
 * ShortenInMiddleInto.
 */
#include "engine/core/std_string.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace orm {

std::string IntToString(int value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%i", value);
    return buffer;
}

std::string StringFromUInt64(u64 value) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(value));
    return buffer;
}

// A null format gives an empty string; vsnprintf cuts longer output at 255 characters plus the
// terminator.
std::string StringFormat(const char* format, ...) {
    char buffer[256];
    buffer[0] = '\0';
    if (!format) return buffer;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
}

std::string FormatWholeV(const char* format, va_list args) {
    if (!format) return std::string();
    char small[512];
    va_list again;
    // The first pass uses up args, so a copy is taken before it for the second pass.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), format, args);
    if (n < 0) {
        va_end(again);
        return std::string();
    }
    if (static_cast<size_t>(n) < sizeof(small)) {
        va_end(again);
        return std::string(small, static_cast<size_t>(n));
    }
    // n is the full length: for n = 700 the string gets 701 bytes so vsnprintf has room for its
    // terminator, then resize drops that byte.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n));
    return text;
}

std::string FormatWhole(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatWholeV(format, args);
    va_end(args);
    return text;
}

size_t FormatShortenedV(char* buffer, size_t size, const char* format, va_list args) {
    if (size == 0) return 0;
    buffer[0] = '\0';
    if (!format) return 0;
    va_list again;
    va_copy(again, args);
    // This pass writes straight into the caller's buffer; only output of size bytes or more takes
    // the second, whole pass.
    const int n = std::vsnprintf(buffer, size, format, args);
    size_t written = 0;
    if (n < 0) {
        buffer[0] = '\0';
    } else if (static_cast<size_t>(n) < size) {
        written = static_cast<size_t>(n);
    } else {
        written = FormatMeasuredShortenedV(buffer, size, static_cast<size_t>(n), format, again);
    }
    va_end(again);
    return written;
}

size_t FormatMeasuredShortenedV(char* buffer, size_t size, size_t length, const char* format, va_list args) {
    // The whole text once, at the length the first pass gave (into memory
    // not cleared first: the pass writes all of it).
    const std::unique_ptr<char[]> text = std::make_unique_for_overwrite<char[]>(length + 1);
    const int n = std::vsnprintf(text.get(), length + 1, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf writes at most length characters, so the view is capped at length even if the
    // second pass counts more.
    return ShortenInMiddleInto(std::string_view(text.get(), std::min(static_cast<size_t>(n), length)), buffer, size);
}

size_t FormatShortened(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t n = FormatShortenedV(buffer, size, format, args);
    va_end(args);
    return n;
}

std::string StringToLower(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int StringToInt(const std::string& text) {
    // Base 0 reads decimal, 0x hexadecimal and leading-zero octal like "%i";
    // out-of-range values saturate.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 0);
    // strtoll itself clamps to the long long range; here, for example, "0x80000000" (2147483648)
    // becomes INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

u64 StringToUInt64(const std::string& text) {
    unsigned long long v = 0;
    if (std::sscanf(text.c_str(), "%llu", &v) != 1) return 0;
    return v;
}

bool WildcardMatch(const char* text, const char* pattern, bool caseSensitive) {
    if (!text || !pattern) return false;
    auto same = [caseSensitive](char a, char b) {
        if (caseSensitive) return a == b;
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    const char* afterStar = nullptr;  // pattern position after the most recent '*'
    const char* restart = nullptr;    // text position that '*' run last ended at
    // A pattern that ends while text is left falls through to the backtracking branch, so the most
    // recent star can take more text.
    while (*text) {
        if (*pattern == '*') {
            ++pattern;
            if (!*pattern) return true;  // a trailing '*' takes the rest at once
            afterStar = pattern;
            restart = text;
        } else if (*pattern && (*pattern == '?' || same(*pattern, *text))) {
            ++pattern;
            ++text;
        } else if (afterStar) {
            // The star takes one more text character and matching resumes just after it: text
            // "abcbd" with "a*bd" first tries "bc" against "bd" and fails, retries from "cbd" and
            // fails, then from "bd", which matches.
            pattern = afterStar;
            text = ++restart;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // Stars left once the text is used up match empty runs.
    return *pattern == '\0';
}

}  // namespace orm

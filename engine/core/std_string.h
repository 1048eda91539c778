// Helpers for the runtime library's string type: number formatting and
// parsing, lower-casing, wildcard matching, and text shown in a line:
// escaped, shortened in its middle, formatted without losing its end.
#pragma once
#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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
// The length (1 to 4) of the character of valid UTF-8 that text begins
// with; 0 when its first bytes begin none (a byte that cannot lead, an
// overlong form, a surrogate, a code point above U+10FFFF or a sequence cut
// short). Empty text: 0.
inline size_t Utf8CharacterLength(std::string_view text) {
    if (text.empty()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;        // overlong below
        else if (lead == 0xED) high = 0x9F;  // surrogates above
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;        // overlong below
        else if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF above
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    const unsigned char second = static_cast<unsigned char>(text[1]);
    if (second < low || second > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    return length;
}

// Outside text as one line shows it: control bytes (C0, 0x7F and the C1
// controls U+0080 to U+009F) and every byte that is not part of valid UTF-8
// as \xNN, so that no text can end the line or begin one of its own and the
// line stays text; letters of any script stay as they are.
// Inline: the whole-file writer, which stands below the engine, uses it too.
inline std::string ShownInLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](unsigned char b) {
        static const char kDigits[] = "0123456789ABCDEF";
        const char escaped[4] = {'\\', 'x', kDigits[b >> 4], kDigits[b & 15]};
        out.append(escaped, 4);
    };
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b < 0x7F) {
            out += text[i++];
            continue;
        }
        const size_t length = b < 0x80 ? 0 : Utf8CharacterLength(text.substr(i));
        const bool c1Control = length == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (length == 0 || c1Control) {
            // A C1 control shows both of its bytes.
            for (const size_t end = i + (c1Control ? 2 : 1); i < end; ++i) escape(static_cast<unsigned char>(text[i]));
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
    return out;
}

// Where ShortenedInMiddle cuts text longer than limit bytes: it keeps
// [0, headEnd) and [tailStart, end), with the joint (MiddleJoint) between
// them; without a joint (a limit too small for one) only the beginning.
struct MiddleCut {
    size_t headEnd = 0, tailStart = 0;
    bool joint = false;
};

// "...[N bytes left out]..." into out (room for 48 bytes); answers its length.
inline size_t MiddleJoint(size_t leftOut, char* out) {
    static constexpr std::string_view kOpen = "...[", kClose = " bytes left out]...";
    char* at = std::copy(kOpen.begin(), kOpen.end(), out);
    at = std::to_chars(at, out + 48 - kClose.size(), leftOut).ptr;
    return size_t(std::copy(kClose.begin(), kClose.end(), at) - out);
}

inline MiddleCut MiddleCutOf(std::string_view text, size_t limit) {
    // The joint is longest for the largest count.
    char longest[48];
    const size_t room = MiddleJoint(text.size(), longest);
    auto characterStart = [&text](size_t at) {
        return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    };
    // The escape (\xNN) that a cut at would split, or npos.
    auto escapeAround = [&text](size_t at) {
        for (size_t back = 1; back <= 3 && back <= at; ++back) {
            const size_t start = at - back;
            if (text[start] == '\\' && start + 1 < text.size() && text[start + 1] == 'x' && start + 4 > at)
                return start;
        }
        return std::string_view::npos;
    };
    MiddleCut cut;
    if (limit <= room) {
        size_t end = limit;
        for (int i = 0; i < 3 && end > 0 && !characterStart(end); ++i) --end;
        cut.headEnd = cut.tailStart = end;
        return cut;
    }
    const size_t keep = limit - room;
    size_t headEnd = keep - keep / 2, tailStart = text.size() - keep / 2;
    if (const size_t escape = escapeAround(headEnd); escape != std::string_view::npos) headEnd = escape;
    for (int i = 0; i < 3 && headEnd > 0 && !characterStart(headEnd); ++i) --headEnd;
    if (const size_t escape = escapeAround(tailStart); escape != std::string_view::npos)
        tailStart = std::min(escape + 4, text.size());
    for (int i = 0; i < 3 && !characterStart(tailStart); ++i) ++tailStart;
    cut.headEnd = headEnd;
    cut.tailStart = tailStart;
    cut.joint = true;
    return cut;
}

// Text longer than limit bytes as a line shows it: its beginning and its end
// joined by "...[N bytes left out]...", at most limit bytes in all, so that a
// line keeps both what it is about and its reason and line break. The cuts
// fall between whole UTF-8 characters and keep an escape (\xNN) whole. Text
// of limit bytes or fewer is returned as it is; a limit too small for the
// joint keeps only the beginning.
inline std::string ShortenedInMiddle(std::string_view text, size_t limit) {
    if (text.size() <= limit) return std::string(text);
    const MiddleCut cut = MiddleCutOf(text, limit);
    if (!cut.joint) return std::string(text.substr(0, cut.headEnd));
    char joint[48];
    const size_t jointLength = MiddleJoint(cut.tailStart - cut.headEnd, joint);
    std::string out;
    out.reserve(cut.headEnd + jointLength + (text.size() - cut.tailStart));
    out.append(text.substr(0, cut.headEnd));
    out.append(joint, jointLength);
    out.append(text.substr(cut.tailStart));
    return out;
}

// ShortenedInMiddle into a buffer of size bytes (size > 0), NUL-terminated;
// answers the length written.
inline size_t ShortenInMiddleInto(std::string_view text, char* buffer, size_t size) {
    size_t n = 0;
    if (text.size() <= size - 1) {
        n = text.size();
        std::memcpy(buffer, text.data(), n);
    } else if (const MiddleCut cut = MiddleCutOf(text, size - 1); !cut.joint) {
        n = cut.headEnd;
        std::memcpy(buffer, text.data(), n);
    } else {
        std::memcpy(buffer, text.data(), cut.headEnd);
        n = cut.headEnd + MiddleJoint(cut.tailStart - cut.headEnd, buffer + cut.headEnd);
        std::memcpy(buffer + n, text.data() + cut.tailStart, text.size() - cut.tailStart);
        n += text.size() - cut.tailStart;
    }
    buffer[n] = '\0';
    return n;
}

// ShownInLine, then shortened in its middle to at most limit bytes.
inline std::string ShownInLine(std::string_view text, size_t limit) {
    return ShortenedInMiddle(ShownInLine(text), limit);
}

// printf-style, the whole text however long.
std::string FormatWhole(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatWholeV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// printf-style into a buffer of size bytes (size > 0): text that does not fit
// is shortened in its middle (ShortenedInMiddle) to size - 1 bytes, so that a
// line keeps its end. Answers the length written.
size_t FormatShortened(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t FormatShortenedV(char* buffer, size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// The long case of FormatShortenedV, for a caller that made the first pass
// itself: a text that pass measured at length bytes (length >= size) is
// formatted once more, whole, with args (the caller's copy, from before its
// first pass) and shortened in its middle into the buffer. Answers the length
// written.
size_t FormatMeasuredShortenedV(char* buffer, size_t size, size_t length, const char* format, va_list args)
    __attribute__((format(printf, 4, 0)));

}  // namespace orm

using orm::IntToString;
using orm::StringFormat;
using orm::StringFromUInt64;
using orm::StringToInt;
using orm::StringToLower;
using orm::StringToUInt64;
using orm::WildcardMatch;

/*
 * Bounded copying and appending, comparisons that treat a null text as empty, heap duplication
 * through the engine allocator, and formatting built on vsnprintf.
 */
#include "engine/core/text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

void SafeStrCopy(char* buffer, u32 size, const char* text) {
    if (!buffer || size == 0) return;
    if (!text) text = "";
    // strnlen stops at size - 1, so at most that many bytes are copied. For example, size 4 and
    // "hello" give "hel".
    const size_t n = strnlen(text, size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

void SafeStrCat(char* buffer, u32 size, const char* text) {
    if (!buffer || size == 0) return;
    // When the buffer has no terminator within size - 1 bytes, used becomes size - 1. The copy
    // then gets size 1 and writes only a terminator into the last byte.
    const size_t used = strnlen(buffer, size - 1);
    SafeStrCopy(buffer + used, static_cast<u32>(size - used), text);
}

int CompareText(const char* a, const char* b) {
    const int c = std::strcmp(a ? a : "", b ? b : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CompareTextNoCase(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;; ++x, ++y) {
        const int cx = std::tolower(*x), cy = std::tolower(*y);
        // Bytes are lowered as unsigned values, and the loop stops at the first difference or at
        // the shared terminator.
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

char* DuplicateText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(EngineMalloc(static_cast<u32>(n)));
    // n includes the terminator, so the copy is terminated.
    std::memcpy(copy, text, n);
    return copy;
}

int FormatIntoV(char* buffer, u32 size, const char* format, va_list args) {
    if (!format) format = "";
    if (!buffer || size == 0) {
        char dummy[1];
        // vsnprintf with size 0 writes nothing but still returns the length the output would need.
        return std::vsnprintf(dummy, 0, format, args);
    }
    return std::vsnprintf(buffer, size, format, args);
}

int FormatInto(char* buffer, u32 size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatIntoV(buffer, size, format, args);
    va_end(args);
    return n;
}

int FormatLengthV(const char* format, va_list args) {
    char dummy[1];
    return std::vsnprintf(dummy, 0, format ? format : "", args);
}

int FormatLength(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatLengthV(format, args);
    va_end(args);
    return n;
}

// "0x" plus 8 digits plus the terminator need 11 bytes; a smaller size truncates the text.
void FormatHashPlaceholder(u32 hash, char* out, u32 size) { FormatInto(out, size, "0x%08X", hash); }

}  // namespace orm

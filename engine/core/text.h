// Plain C-text helpers: bounded copy and append, comparison, heap copies and
// bounded formatting.
#pragma once
#include <cstdarg>

#include "engine/core/types.h"

namespace orm {

// Copy / append with truncation; the buffer is always terminated (size > 0).
void SafeStrCopy(char* buffer, u32 size, const char* text);
void SafeStrCat(char* buffer, u32 size, const char* text);
// Byte-wise comparison giving -1, 0 or 1; the no-case form compares lowered bytes.
int CompareText(const char* a, const char* b);
int CompareTextNoCase(const char* a, const char* b);
// A heap copy from the engine allocator (free with EngineFree); null gives null.
char* DuplicateText(const char* text);
// Bounded printf: writes nothing for size 0; returns the full formatted length.
int FormatInto(char* buffer, u32 size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int FormatIntoV(char* buffer, u32 size, const char* format, va_list args);
// The length printf would produce.
int FormatLength(const char* format, ...) __attribute__((format(printf, 1, 2)));
int FormatLengthV(const char* format, va_list args);
// "0x%08X" of the hash into out (at least 11 bytes).
void FormatHashPlaceholder(u32 hash, char* out, u32 size);

}  // namespace orm

using orm::CompareText;
using orm::CompareTextNoCase;
using orm::DuplicateText;
using orm::FormatHashPlaceholder;
using orm::FormatInto;
using orm::FormatLength;
using orm::SafeStrCat;
using orm::SafeStrCopy;

// FixedString16: a 16-byte name of at most 15 characters with zero bytes after
// them, compared as four 32-bit words. Name-to-code tables (key names, render
// states, texture parameters) are built from these.
#pragma once
#include <cstring>

#include "engine/core/types.h"

namespace orm {

struct FixedString16 {
    char text[16];

    FixedString16() { std::memset(text, 0, sizeof(text)); }
    // Longer texts are cut at 15 characters.
    FixedString16(const char* source) {  // NOLINT: implicit, tables are written with literals
        std::memset(text, 0, sizeof(text));
        if (source) std::memcpy(text, source, strnlen(source, 15));
    }

    const char* CStr() const { return text; }

    bool operator==(const FixedString16& other) const {
        u32 a[4], b[4];
        std::memcpy(a, text, 16);
        std::memcpy(b, other.text, 16);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    }
    bool operator!=(const FixedString16& other) const { return !(*this == other); }
};

}  // namespace orm

using orm::FixedString16;

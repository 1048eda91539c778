// 32-bit FNV-1 hashing (multiply first, then exclusive-or). Event ids, network
// message ids, resource keys, pack-file names and hashed names all use it, so
// it is constexpr: a class name can be hashed at compile time.
#pragma once
#include "engine/core/types.h"

namespace orm {

constexpr u32 kFnv1OffsetBasis = 0x811C9DC5u;
constexpr u32 kFnv1Prime = 16777619u;

inline u32 Fnv1Hash(const void* bytes, u32 length, u32 hash = kFnv1OffsetBasis) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (u32 i = 0; i < length; ++i) {
        hash *= kFnv1Prime;
        hash ^= p[i];
    }
    return hash;
}

// The same over a NUL-terminated text; a null text hashes like the empty one.
constexpr u32 Fnv1HashString(const char* text, u32 hash = kFnv1OffsetBasis) {
    if (!text) return hash;
    for (; *text; ++text) {
        hash *= kFnv1Prime;
        hash ^= static_cast<unsigned char>(*text);
    }
    return hash;
}

}  // namespace orm

using orm::Fnv1Hash;
using orm::Fnv1HashString;

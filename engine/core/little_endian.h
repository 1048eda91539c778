// Reading and writing little-endian integers in byte buffers (wire and file
// layouts), whatever the host's order.
#pragma once
#include "engine/core/types.h"

namespace orm {

inline u16 GetLE16(const u8* p) { return static_cast<u16>(p[0] | (p[1] << 8)); }
inline u32 GetLE32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }
inline u64 GetLE64(const u8* p) { return GetLE32(p) | (static_cast<u64>(GetLE32(p + 4)) << 32); }
inline void PutLE16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
inline void PutLE32(u8* p, u32 v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}
inline void PutLE64(u8* p, u64 v) {
    PutLE32(p, static_cast<u32>(v));
    PutLE32(p + 4, static_cast<u32>(v >> 32));
}

}  // namespace orm

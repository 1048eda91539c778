// MD5 (RFC 1321). A digest is taken from a copy of the context, so hashing
// can go on with more bytes afterwards.
#pragma once
#include "engine/core/types.h"

namespace varrow_misc {

class Md5Context {
public:
    Md5Context() { Reset(); }
    void Reset();
    void Update(const void* bytes, u64 count);
    // The 16 digest bytes of everything so far; the context is unchanged.
    void Digest(u8 out[16]) const;

private:
    void Transform(const u8 block[64]);

    u64 m_bitCount = 0;
    u32 m_state[4];
    u8 m_block[64];
};

// The digest of one block of bytes.
void Md5(const void* bytes, u64 count, u8 out[16]);

}  // namespace varrow_misc

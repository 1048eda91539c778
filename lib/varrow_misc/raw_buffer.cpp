/*
 * Packs script ints into the byte vector as big-endian elements of 1, 2 or 4 bytes and reads them
 * back sign-extended.
 */
#include "lib/varrow_misc/raw_buffer.h"

namespace varrow_misc {

void RawBuffer::AppendElement(i32 value, i32 width)
{
    const u32 v = u32(value);
    // For value -2 and width 2 the bytes are FF then FE, which ElementAt reads back as -2.
    for (i32 shift = 8 * (width - 1); shift >= 0; shift -= 8) m_bytes.push_back(u8(v >> shift));
}

i32 RawBuffer::ElementAt(u32 i, i32 width) const
{
    const u8* p = m_bytes.data() + size_t(i) * size_t(width);
    switch (width) {
        case 1: return i8(p[0]);
        case 2: return i16(u16((p[0] << 8) | p[1]));
        default: return i32((u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]));
    }
}

}  // namespace varrow_misc

// Little-endian fields at offsets of a byte block (TGA and BMP headers), with
// optional byte swapping. Reads outside the block give 0.
#pragma once
#include <cstring>

#include "engine/core/types.h"

class ByteStreamReader {
public:
    ByteStreamReader(const u8* data, u64 size) : m_data(data), m_size(size) {}
    void Reset() { m_swap = false; }
    void EnableByteSwap() { m_swap = true; }

    // Reads the field at offset into out and returns the offset after it.
    u64 ReadInt32(u64 offset, u32* out) const { return Read(offset, 4, out); }
    u64 ReadInt16(u64 offset, u16* out) const { return Read(offset, 2, out); }
    u64 ReadInt8(u64 offset, u8* out) const { return Read(offset, 1, out); }
    u32 Int32(u64 offset) const {
        u32 v;
        ReadInt32(offset, &v);
        return v;
    }
    u16 Int16(u64 offset) const {
        u16 v;
        ReadInt16(offset, &v);
        return v;
    }
    u8 Int8(u64 offset) const {
        u8 v;
        ReadInt8(offset, &v);
        return v;
    }

private:
    template <typename T>
    u64 Read(u64 offset, u32 bytes, T* out) const {
        u8 b[4] = {0, 0, 0, 0};
        if (offset <= m_size && bytes <= m_size - offset) std::memcpy(b, m_data + offset, bytes);
        T v = 0;
        for (u32 i = 0; i < bytes; ++i) v |= static_cast<T>(T(b[m_swap ? bytes - 1 - i : i]) << (8 * i));
        *out = v;
        return offset + bytes;
    }

    const u8* m_data;
    u64 m_size;
    bool m_swap = false;
};

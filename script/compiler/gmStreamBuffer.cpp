/*
 * Implements the 32-bit word helpers and the two memory streams: a static reader over caller
 * memory, and a dynamic buffer that owns and grows its bytes. Both route positioning and reading
 * through MoveWithin and ReadWithin, so bad positions and short reads behave the same in each.
 */
#include "script/compiler/gmStreamBuffer.h"

#include <cstring>

gmStream& gmStreamWriteWord(gmStream& stream, u32 value) {
    u8 bytes[4];
    if (stream.GetSwapEndian()) {
        // Swapped order puts the most significant byte first: 0x11223344 is stored as 11 22 33 44,
        // otherwise as 44 33 22 11.
        bytes[0] = u8(value >> 24); bytes[1] = u8(value >> 16); bytes[2] = u8(value >> 8); bytes[3] = u8(value);
    } else {
        bytes[0] = u8(value); bytes[1] = u8(value >> 8); bytes[2] = u8(value >> 16); bytes[3] = u8(value >> 24);
    }
    stream.WriteBytes(bytes, 4);
    return stream;
}

bool gmStreamReadWord(gmStream& stream, u32& value) {
    u8 b[4];
    // On a short read, value is left untouched.
    if (stream.ReadBytes(b, 4) != 4) return false;
    if (stream.GetSwapEndian()) {
        value = (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | u32(b[3]);
    } else {
        value = u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
    }
    return true;
}

// ---- static ----

void gmStreamBufferStatic::Open(const void* data, u32 length) {
    m_data = static_cast<const u8*>(data);
    m_length = length;
    m_position = 0;
}

i32 gmStream::MoveWithin(u32 length, u32& position, i32 to) {
    // A target equal to the length is accepted and places the position at the end.
    if (to < 0 || u32(to) > length) return -1;
    const i32 previous = i32(position);
    position = u32(to);
    return previous;
}

u32 gmStream::ReadWithin(const u8* data, u32 length, u32& position, void* dest, u32 count) {
    // Position never passes length, because MoveWithin and WriteBytes both keep it within, so this
    // subtraction cannot wrap.
    const u32 left = length - position;
    u32 n = count;
    if (n > left) {
        n = left;
        m_flags |= FLAG_READ_SHORT;
    }
    if (n) std::memcpy(dest, data + position, n);
    position += n;
    return n;
}

i32 gmStreamBufferStatic::SetPosition(i32 position) { return MoveWithin(m_length, m_position, position); }

u32 gmStreamBufferStatic::ReadBytes(void* dest, u32 count) {
    return ReadWithin(m_data, m_length, m_position, dest, count);
}

u32 gmStreamBufferStatic::WriteBytes(const void*, u32) {
    m_flags |= FLAG_WRITE_REFUSED;
    return 0;
}

// ---- dynamic ----

gmStreamBufferDynamic::~gmStreamBufferDynamic() { delete[] m_data; }

void gmStreamBufferDynamic::Clear() {
    delete[] m_data;
    m_data = nullptr;
    m_length = m_capacity = m_position = 0;
    m_flags = INITIAL_FLAGS_DYNAMIC;
}

i32 gmStreamBufferDynamic::SetPosition(i32 position) { return MoveWithin(m_length, m_position, position); }

u32 gmStreamBufferDynamic::ReadBytes(void* dest, u32 count) {
    return ReadWithin(m_data, m_length, m_position, dest, count);
}

bool gmStreamBufferDynamic::Grow(u32 needed) {
    // Positions and lengths are 31-bit (SetPosition takes an i32).
    if (needed > 0x40000000u) return false;
    u32 capacity;
    if (m_granularity) {
        // Rounds to the next multiple strictly above needed: granularity 256 and needed 512 give
        // 512/256+1 = 3, so 768.
        u64 c = u64(m_granularity) * (needed / m_granularity + 1);
        if (c > 0x80000000u) return false;
        capacity = u32(c);
    } else {
        // Doubles from 4 until above needed: needed 4 gives 8, needed 10 gives 16.
        capacity = 4;
        while (capacity <= needed) capacity <<= 1;
    }
    u8* data = new u8[capacity];
    if (m_length) std::memcpy(data, m_data, m_length);
    delete[] m_data;
    m_data = data;
    m_capacity = capacity;
    return true;
}

u32 gmStreamBufferDynamic::WriteBytes(const void* src, u32 count) {
    if (count == 0) return 0;
    u64 end = u64(m_position) + count;
    // A refused write copies nothing and leaves the position where it was.
    if (end > m_capacity && (end > 0xFFFFFFFFu || !Grow(u32(end)))) {
        m_flags |= FLAG_WRITE_REFUSED;
        return 0;
    }
    std::memcpy(m_data + m_position, src, count);
    m_position = u32(end);
    // Writing after moving back overwrites existing bytes; the length only ever grows.
    if (m_position > m_length) m_length = m_position;
    return count;
}

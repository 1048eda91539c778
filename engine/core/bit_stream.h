// Bit arrays over u32 words, bits numbered from the least significant bit of
// word 0, for packed state. Fields may straddle word boundaries.
#pragma once
#include "engine/core/types.h"

namespace orm {

// The count bits (0..32) starting at bitOffset, low bit first; 0 bits give 0.
inline u32 ReadBits(u32 count, u32 bitOffset, const u32* words) {
    if (count == 0) return 0;
    if (count > 32) count = 32;
    const u32 index = bitOffset >> 5;
    const u32 shift = bitOffset & 31;
    u64 pair = words[index] >> shift;
    if (shift + count > 32) pair |= static_cast<u64>(words[index + 1]) << (32 - shift);
    return static_cast<u32>(pair & ((u64{1} << count) - 1));
}

// Stores the low count bits (0..32) of value at bitOffset, leaving every other
// bit unchanged.
inline void WriteBits(u32 value, u32 count, u32 bitOffset, u32* words) {
    if (count == 0) return;
    if (count > 32) count = 32;
    const u32 index = bitOffset >> 5;
    const u32 shift = bitOffset & 31;
    const u64 mask = ((u64{1} << count) - 1) << shift;
    const u64 bits = (static_cast<u64>(value) << shift) & mask;
    words[index] = static_cast<u32>((words[index] & ~mask) | bits);
    if (shift + count > 32) {
        const u32 highMask = static_cast<u32>(mask >> 32);
        words[index + 1] = (words[index + 1] & ~highMask) | static_cast<u32>(bits >> 32);
    }
}

// A sequential reader and writer over a word array (the caller owns the words
// and keeps them large enough).
class BitReader_c {
public:
    explicit BitReader_c(const u32* words, u32 bitOffset = 0) : m_words(words), m_offset(bitOffset) {}
    u32 Read(u32 count) {
        const u32 v = ReadBits(count, m_offset, m_words);
        m_offset += count;
        return v;
    }
    bool ReadBool() { return Read(1) != 0; }
    u32 GetBitOffset() const { return m_offset; }

private:
    const u32* m_words;
    u32 m_offset;
};

class BitWriter_c {
public:
    explicit BitWriter_c(u32* words, u32 bitOffset = 0) : m_words(words), m_offset(bitOffset) {}
    void Write(u32 value, u32 count) {
        WriteBits(value, count, m_offset, m_words);
        m_offset += count;
    }
    void WriteBool(bool value) { Write(value ? 1u : 0u, 1); }
    u32 GetBitOffset() const { return m_offset; }

private:
    u32* m_words;
    u32 m_offset;
};

}  // namespace orm

using orm::ReadBits;
using orm::WriteBits;

/*
 * Computes MD5 digests. Update buffers input into 64-byte blocks and runs Transform on each full
 * one, Digest pads a copy of the context, and Md5 chains the two for a single buffer. The bit
 * count alone tells how many bytes sit in m_block, so that buffer is never cleared.
 */
#include "lib/varrow_misc/md5.h"

#include <cstring>

namespace varrow_misc {

namespace {

// Per-round shift amounts and the sine table of RFC 1321.
constexpr u32 kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr u32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Every shift comes from kShift and lies between 4 and 23, so neither shift reaches 32.
u32 RotateLeft(u32 v, u32 n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

void Md5Context::Reset()
{
    m_bitCount = 0;
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
}

// Reads the block as sixteen little-endian words, then runs 64 steps in four groups of 16, each
// with its own mixing function and word order, and adds the result into the state.
void Md5Context::Transform(const u8 block[64])
{
    u32 w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = u32(block[4 * i]) | (u32(block[4 * i + 1]) << 8) | (u32(block[4 * i + 2]) << 16) |
               (u32(block[4 * i + 3]) << 24);
    u32 a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (u32 i = 0; i < 64; ++i) {
        u32 f, g;
        if (i < 16) f = (b & c) | (~b & d), g = i;
        else if (i < 32) f = (d & b) | (~d & c), g = (5 * i + 1) & 15;
        else if (i < 48) f = b ^ c ^ d, g = (3 * i + 5) & 15;
        else f = c ^ (b | ~d), g = (7 * i) & 15;
        const u32 next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSine[i] + w[g], kShift[i]);
        a = next;
    }
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5Context::Update(const void* bytes, u64 count)
{
    const u8* p = static_cast<const u8*>(bytes);
    // Bytes already buffered: the byte count mod 64, taken before the count grows.
    u32 used = u32((m_bitCount >> 3) & 63);
    m_bitCount += count << 3;
    // Example: with 6 bytes buffered, 100 new bytes give take = 58 and one Transform of the filled
    // buffer; the remaining 42 bytes are kept in m_block.
    if (used > 0) {
        const u32 take = u32(count < 64 - used ? count : 64 - used);
        std::memcpy(m_block + used, p, take);
        p += take;
        count -= take;
        used += take;
        if (used < 64) return;
        Transform(m_block);
    }
    for (; count >= 64; p += 64, count -= 64) Transform(p);
    if (count > 0) std::memcpy(m_block, p, size_t(count));
}

void Md5Context::Digest(u8 out[16]) const
{
    Md5Context copy = *this;
    // The length appended is the count before padding, because the copy's own count grows with the
    // padding.
    const u64 bits = m_bitCount;
    static const u8 kPadding[64] = {0x80};
    const u32 used = u32((bits >> 3) & 63);
    // Pads to 56 bytes mod 64. With 60 bytes buffered, 60 padding bytes bring the total to 120,
    // and the 8 length bytes finish a second block.
    copy.Update(kPadding, used < 56 ? 56 - used : 120 - used);
    u8 length[8];
    for (int i = 0; i < 8; ++i) length[i] = u8(bits >> (8 * i));
    copy.Update(length, 8);
    // The state words are written out little-endian.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = u8(copy.m_state[i] >> (8 * j));
}

void Md5(const void* bytes, u64 count, u8 out[16])
{
    Md5Context context;
    context.Update(bytes, count);
    context.Digest(out);
}

}  // namespace varrow_misc

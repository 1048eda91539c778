/*
 * Reads multi-byte values and arrays in a chosen byte order. Every read fetches raw bytes through
 * ReadRaw; when the chosen order differs from the native little-endian one, the bytes are
 * reversed, with SSE2 lanes for long arrays and a scalar loop for the rest. The good flag is
 * shared by all reads. The first short read clears it, after which the 16-, 32- and 64-bit value
 * reads return 0 and the array and byte reads return false without touching the stream.
 */
#include "engine/file/endian_stream_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orm {

namespace {

// The vector loop runs only for 16 or more values, eight per step, and the scalar loop finishes
// the rest. For 20 values it swaps 0 to 15 in two vector steps and 16 to 19 one by one; 10 values
// go through the scalar loop only.
void Swap16(u16* v, u32 count) {
    u32 i = 0;
#if defined(__SSE2__)
    for (; count >= 16 && i + 8 <= count; i += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), x);
    }
#endif
    for (; i < count; ++i) v[i] = __builtin_bswap16(v[i]);
}

#if defined(__SSE2__)
// Reverses the bytes of each 32-bit lane.
inline __m128i Bswap32Lanes(__m128i x) {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));  // bytes within 16-bit halves
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);   // swap the halves
}
#endif

// Same split as Swap16, with four values per vector step, taken only from eight values up.
void Swap32(u32* v, u32 count) {
    u32 i = 0;
#if defined(__SSE2__)
    for (; count >= 8 && i + 4 <= count; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), Bswap32Lanes(x));
    }
#endif
    for (; i < count; ++i) v[i] = __builtin_bswap32(v[i]);
}

// Two values per vector step, taken only from four values up.
void Swap64(u64* v, u32 count) {
    u32 i = 0;
#if defined(__SSE2__)
    for (; count >= 4 && i + 2 <= count; i += 2) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        x = _mm_shuffle_epi32(Bswap32Lanes(x), 0xB1);  // then exchange the 32-bit halves
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), x);
    }
#endif
    for (; i < count; ++i) v[i] = __builtin_bswap64(v[i]);
}

}  // namespace

// A null or unreadable stream leaves m_stream null, so every read fails and IsGood is false from
// the start.
EndianStreamReader::EndianStreamReader(Stream_c* stream, u32 byteOrder)
    : m_stream(stream && stream->IsReadable() ? stream : nullptr) {
    SetByteOrder(byteOrder);
}

void EndianStreamReader::SetByteOrder(u32 byteOrder) {
    if (byteOrder == kNative)
        byteOrder = kNativeOrder;
    else if (byteOrder == kOppositeOfNative)
        byteOrder = kNativeOrder == kLittleEndian ? kBigEndian : kLittleEndian;
    // Any value other than the four named ones counts as little-endian. kOppositeOfNative resolves
    // to big-endian because the native order is little.
    m_order = byteOrder == kBigEndian ? kBigEndian : kLittleEndian;
    m_swap = m_order != kNativeOrder;
}

bool EndianStreamReader::ReadRaw(void* out, u32 bytes) {
    if (!m_stream) return false;
    // A short read counts as a failure, just as an error does.
    return m_stream->Read(out, bytes) == bytes;
}

u8 EndianStreamReader::ReadU8() {
    u8 v = 0;
    if (!ReadRaw(&v, 1)) {
        m_good = false;
        return 0;
    }
    return v;
}

u16 EndianStreamReader::ReadU16() {
    if (!m_good) return 0;
    u16 v = 0;
    m_good = ReadRaw(&v, 2);
    if (!m_good) return 0;
    return m_swap ? __builtin_bswap16(v) : v;
}

u32 EndianStreamReader::ReadU32() {
    if (!m_good) return 0;
    u32 v = 0;
    m_good = ReadRaw(&v, 4);
    if (!m_good) return 0;
    return m_swap ? __builtin_bswap32(v) : v;
}

u64 EndianStreamReader::ReadU64() {
    if (!m_good) return 0;
    u64 v = 0;
    m_good = ReadRaw(&v, 8);
    if (!m_good) return 0;
    return m_swap ? __builtin_bswap64(v) : v;
}

// A failed ReadU32 gives bits 0, which reads as 0.0f. Any swap happens on the integer before the
// bits become a float.
f32 EndianStreamReader::ReadFloat() {
    const u32 bits = ReadU32();
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool EndianStreamReader::ReadU16Array(u16* out, u32 count) {
    if (!m_good) return false;
    // The limit keeps count * 2 within u32: the largest accepted count, 0x7FFFFFFF, gives
    // 0xFFFFFFFE bytes.
    if (!out || count > 0x7FFFFFFFu) return m_good = false;
    m_good = ReadRaw(out, count * 2);
    // A failed read may leave out partly filled and unswapped.
    if (m_good && m_swap) Swap16(out, count);
    return m_good;
}

bool EndianStreamReader::ReadU32Array(u32* out, u32 count) {
    if (!m_good) return false;
    if (!out || count > 0x3FFFFFFFu) return m_good = false;
    m_good = ReadRaw(out, count * 4);
    if (m_good && m_swap) Swap32(out, count);
    return m_good;
}

bool EndianStreamReader::ReadU64Array(u64* out, u32 count) {
    if (!m_good) return false;
    if (!out || count > 0x1FFFFFFFu) return m_good = false;
    m_good = ReadRaw(out, count * 8);
    if (m_good && m_swap) Swap64(out, count);
    return m_good;
}

bool EndianStreamReader::ReadBytes(void* out, u32 count) {
    if (!m_stream || !m_good || !out || !ReadRaw(out, count)) return m_good = false;
    return true;
}

bool EndianStreamReader::Seek(i64 offset) {
    if (!m_stream || !m_good || !m_stream->IsSeekable()) return false;
    // A failed seek leaves the good flag as it was. Success needs the stream's reported position
    // to equal offset.
    return m_stream->Seek(offset, Stream_c::kSeekStart) == offset;
}

i64 EndianStreamReader::Tell() const { return m_stream ? m_stream->Tell() : 0; }

}  // namespace orm

// Reads 8-, 16-, 32- and 64-bit values and arrays from a stream in a chosen byte
// order. The first failed read clears the good flag; later value reads then
// return 0, so a truncated file parses as zeros and the caller checks IsGood at
// the end.
#pragma once
#include "engine/file/file_system.h"

namespace orm {

class EndianStreamReader {
public:
    enum ByteOrder_e { kBigEndian = 0, kLittleEndian = 1, kNative = 2, kOppositeOfNative = 3 };
    static constexpr u32 kNativeOrder = kLittleEndian;

    // The stream (not owned) is attached only when it is readable.
    EndianStreamReader(Stream_c* stream, u32 byteOrder);

    void SetByteOrder(u32 byteOrder);
    u32 GetByteOrder() const { return m_order; }

    u8 ReadU8();
    u16 ReadU16();
    u32 ReadU32();
    u64 ReadU64();
    f32 ReadFloat();
    bool ReadU16Array(u16* out, u32 count);
    bool ReadU32Array(u32* out, u32 count);
    bool ReadU64Array(u64* out, u32 count);
    bool ReadBytes(void* out, u32 count);
    // Absolute seek; only on a seekable stream, true when it landed there.
    bool Seek(i64 offset);
    i64 Tell() const;
    bool IsGood() const { return m_good && m_stream; }

private:
    bool ReadRaw(void* out, u32 bytes);

    Stream_c* m_stream;
    u32 m_order = kLittleEndian;
    bool m_swap = false;
    bool m_good = true;
};

}  // namespace orm

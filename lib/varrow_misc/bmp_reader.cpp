#include "lib/varrow_misc/bmp_reader.h"

#include <cstring>

#include "lib/varrow_misc/byte_stream_reader.h"
#include "lib/varrow_misc/picture_check.h"

namespace {

constexpr u32 kFileHeaderSize = 14;
constexpr u32 kMinInfoSize = 40;
// Compression codes whose rows are stored plainly: none, bit fields, alpha bit fields.
bool PlainRows(u32 compression) { return compression == 0 || compression == 3 || compression == 6; }

}  // namespace

int BmpReader::Load(const char* path) {
    m_file.SetBinary();
    m_file.SetSizeLimit(&BmpReader::SizeLimit);
    const int loaded = m_file.Load(path);
    fileFailure = m_file.GetFailure();
    fileTooLarge = m_file.GetSizeRefusal();
    if (loaded != 0) return -1;
    return Parse(m_file.Data(), m_file.Size(), false);
}

int BmpReader::LoadFromMemory(const u8* data, u64 size) {
    if (size > 0xFFFFFFFFull || !m_file.Bytes().Resize(u32(size))) return -1;
    if (size) std::memcpy(m_file.Bytes().Data(), data, size);
    return Parse(m_file.Data(), m_file.Size(), false);
}

FileNeed BmpReader::SizeLimit(const u8* head, u64 bytes) {
    if (bytes < kFileHeaderSize + kMinInfoSize) return kNeedMoreBytes;
    BmpReader bmp;
    if (bmp.Parse(head, bytes, true) != 0) return kRefuseFile;
    // Depths the image cannot turn into pixels need not be read either.
    const u32 bits = bmp.bitsPerPixel;
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        picture_check::RefuseLayout(bmp.width, bmp.height);
        return kRefuseFile;
    }
    // Nothing after the rows is read: an embedded colour profile placed
    // there, however large, is not the picture.
    const u64 end = u64(bmp.pixelOffset) + u64(bmp.RowBytes()) * u32(bmp.height);
    return {end, end};
}

int BmpReader::Parse(const u8* data, u64 size, bool headerOnly) {
    if (size < kFileHeaderSize + kMinInfoSize) return -1;
    const ByteStreamReader in(data, size);
    pixelOffset = in.Int32(10);
    const u32 infoSize = in.Int32(14);
    width = static_cast<i32>(in.Int32(18));
    height = static_cast<i32>(in.Int32(22));
    bitsPerPixel = in.Int16(28);
    // The palette follows the information header (offset 54 for the usual
    // 40-byte one).
    if (infoSize < kMinInfoSize || !PlainRows(in.Int32(30))) return -1;
    topDown = height < 0;
    if (topDown) height = height == INT32_MIN ? 0 : -height;
    if (width <= 0 || height <= 0) return -1;
    if (bitsPerPixel == 0 || bitsPerPixel > 32) return -1;
    if (!picture_check::SizeAccepted(width, height)) return -1;
    const u64 paletteStart = kFileHeaderSize + u64(infoSize);
    if (headerOnly) return pixelOffset < paletteStart ? -1 : 0;
    if (paletteStart > size || pixelOffset < paletteStart || pixelOffset > size) return -1;
    palette = data + paletteStart;
    paletteEntries = static_cast<u32>((pixelOffset - paletteStart) / 4);
    if (u64(RowBytes()) * u32(height) > size - pixelOffset) return -1;
    pixels = data + pixelOffset;
    return 0;
}

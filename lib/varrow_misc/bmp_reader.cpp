#include "lib/varrow_misc/bmp_reader.h"

#include "engine/gfx/pixel_format.h"
#include "lib/varrow_misc/byte_stream_reader.h"

namespace {

constexpr u32 kFileHeaderSize = 14;
constexpr u32 kMinInfoSize = 40;
// Compression codes whose rows are stored plainly: none, bit fields, alpha bit fields.
bool PlainRows(u32 compression) { return compression == 0 || compression == 3 || compression == 6; }

}  // namespace

int BmpReader::Load(const char* path) {
    m_file.SetBinary();
    if (m_file.Load(path) != 0) return -1;
    const u8* data = m_file.Data();
    const u64 size = m_file.Size();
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
    if (width <= 0 || height <= 0 || width > i32(orm::kMaxTextureEdge) || height > i32(orm::kMaxTextureEdge)) return -1;
    if (bitsPerPixel == 0 || bitsPerPixel > 32) return -1;
    const u64 paletteStart = kFileHeaderSize + u64(infoSize);
    if (paletteStart > size || pixelOffset < paletteStart || pixelOffset > size) return -1;
    palette = data + paletteStart;
    paletteEntries = static_cast<u32>((pixelOffset - paletteStart) / 4);
    if (u64(RowBytes()) * u32(height) > size - pixelOffset) return -1;
    pixels = data + pixelOffset;
    return 0;
}

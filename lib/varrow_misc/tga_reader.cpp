#include "lib/varrow_misc/tga_reader.h"

#include "engine/gfx/pixel_format.h"
#include "lib/varrow_misc/byte_stream_reader.h"

namespace {

constexpr u32 kHeaderSize = 18;

bool KnownSize(u32 bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

int TgaReader::Load(const char* path) {
    m_file.SetBinary();
    if (m_file.Load(path) != 0) return -1;
    return ParseHeader();
}

int TgaReader::ParseHeader() {
    const u8* data = m_file.Data();
    const u64 size = m_file.Size();
    if (size < kHeaderSize) return -1;
    const ByteStreamReader in(data, size);
    idLength = in.Int8(0);
    colourMapType = in.Int8(1);
    imageType = in.Int8(2);
    firstColourIndex = in.Int16(3);
    colourMapLength = in.Int16(5);
    colourMapEntrySize = in.Int8(7);
    xOrigin = in.Int16(8);
    yOrigin = in.Int16(10);
    width = in.Int16(12);
    height = in.Int16(14);
    pixelDepth = in.Int8(16);
    descriptor = in.Int8(17);
    alphaBits = descriptor & 0x0F;
    originBits = (descriptor >> 4) & 0x03;

    u64 at = kHeaderSize;
    imageId = idLength ? data + at : nullptr;
    at += idLength;
    u64 mapBytes = 0;
    if (colourMapType != 0) {
        if (!KnownSize(colourMapEntrySize)) return -2;
        mapBytes = u64(colourMapEntrySize) * colourMapLength / 8;
    }
    if (!KnownSize(pixelDepth)) return -2;
    switch (imageType) {
        case 1:
            if (colourMapType != 1) return -3;
            break;
        case 2:
            if (colourMapType != 0) return -4;
            break;
        case 3:
            if (colourMapType != 0) return -5;
            break;
        case 9:
            return colourMapType == 1 ? -9 : -6;
        case 10:
            return colourMapType ? -7 : -10;
        case 11:
            return colourMapType ? -8 : -11;
        default:
            break;
    }
    if (width == 0 || height == 0 || width > orm::kMaxTextureEdge || height > orm::kMaxTextureEdge) return -1;
    colourMap = mapBytes ? data + at : nullptr;
    at += mapBytes;
    const u64 pixelBytes = u64(width) * height * pixelDepth / 8;
    if (at > size || pixelBytes > size - at) return -1;
    pixels = data + at;
    return 0;
}

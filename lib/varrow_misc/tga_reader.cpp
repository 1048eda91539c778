#include "lib/varrow_misc/tga_reader.h"

#include <cstring>

#include "lib/varrow_misc/byte_stream_reader.h"
#include "lib/varrow_misc/picture_check.h"

namespace {

constexpr u32 kHeaderSize = 18;

bool KnownSize(u32 bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

}  // namespace

int TgaReader::Load(const char* path) {
    m_file.SetBinary();
    m_file.SetSizeLimit(&TgaReader::SizeLimit);
    const int loaded = m_file.Load(path);
    fileFailure = m_file.GetFailure();
    fileTooLarge = m_file.GetSizeRefusal();
    if (loaded != 0) return -1;
    return Parse(m_file.Data(), m_file.Size(), false);
}

int TgaReader::LoadFromMemory(const u8* data, u64 size) {
    if (size > 0xFFFFFFFFull || !m_file.Bytes().Resize(u32(size))) return -1;
    if (size) std::memcpy(m_file.Bytes().Data(), data, size);
    return Parse(m_file.Data(), m_file.Size(), false);
}

FileNeed TgaReader::SizeLimit(const u8* head, u64 bytes) {
    if (bytes < kHeaderSize) return kNeedMoreBytes;
    TgaReader tga;
    if (tga.Parse(head, bytes, true) != 0) return kRefuseFile;
    // Layouts the image cannot turn into pixels need not be read either: a
    // colour map wants 8-bit indices and entries of 15 to 32 bits; without
    // one, 8-bit (grey) pixels are not converted.
    if (tga.colourMapType != 0 ? tga.pixelDepth != 8 || tga.colourMapEntrySize == 8 : tga.pixelDepth == 8) {
        picture_check::RefuseLayout(tga.width, tga.height);
        return kRefuseFile;
    }
    // Nothing after the pixels is read: the TGA 2.0 extension and developer
    // areas and the footer, however large, are not the picture.
    return {tga.m_needed, tga.m_needed};
}

int TgaReader::Parse(const u8* data, u64 size, bool headerOnly) {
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
            return -12;  // no image data (0) or a type this reader does not know
    }
    if (width == 0 || height == 0) return -1;
    if (!picture_check::SizeAccepted(width, height)) return -1;
    const u64 mapAt = at;
    at += mapBytes;
    const u64 pixelBytes = u64(width) * height * pixelDepth / 8;
    m_needed = at + pixelBytes;
    if (headerOnly) return 0;
    if (m_needed > size) return -1;
    imageId = idLength ? data + kHeaderSize : nullptr;
    colourMap = mapBytes ? data + mapAt : nullptr;
    pixels = data + at;
    return 0;
}

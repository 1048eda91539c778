#include "lib/varrow_misc/stb_image_reader.h"

#include <stb/stb_image.h>

#include <cstring>

#include "lib/varrow_misc/picture_check.h"

namespace {

constexpr u8 kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Room reserved up front for metadata in a gzip twin (it may hold more).
constexpr u64 kMetadataRoom = 1u << 20;
// A JPEG whose frame header is not within this many first bytes, behind
// well-formed segments, is taken whole and its frame judged when decoded.
constexpr u64 kJpegFrameSearch = 256u << 10;

bool IsPng(const u8* data, u64 size) { return size >= 8 && std::memcmp(data, kPngSignature, 8) == 0; }
bool IsJpeg(const u8* data, u64 size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

u32 BigEndian32(const u8* p) { return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]); }

// Whether every chunk of a PNG, up to its end chunk, lies within the data:
// stb_image sizes its buffer for the compressed data by the chunks' declared
// lengths before it reads them (a 100-byte file could make it reserve 1 GiB).
bool PngChunksFit(const u8* data, u64 size) {
    for (u64 at = 8; at < size;) {
        if (size - at < 12) return false;
        const u64 length = BigEndian32(data + at);
        if (length > size - at - 12) return false;
        if (BigEndian32(data + at + 4) == 0x49454E44u) return true;  // "IEND"
        at += 12 + length;
    }
    return false;
}

// Walks a JPEG's marker segments and refuses a stream whose scans use a
// quantisation or Huffman table that no segment before them defined: stb_image
// would decode such a scan through tables it never initialised (reading and
// writing past its buffers). Entropy-coded data is skipped to the next marker.
bool JpegTablesAreDefined(const u8* data, u64 size) {
    bool quant[4] = {}, dc[4] = {}, ac[4] = {};
    u8 componentQuant[256] = {};
    bool progressive = false, haveFrame = false;
    u64 at = 2;  // after the start-of-image marker
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const u8 marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD9) return true;  // end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        const u64 length = (u64(data[at + 2]) << 8) | data[at + 3];
        if (length < 2 || at + 2 + length > size) return true;  // cut short: stb refuses it itself
        const u8* seg = data + at + 4;
        const u64 n = length - 2;
        switch (marker) {
            case 0xDB:  // quantisation tables: precision and id, then 64 or 128 bytes
                for (u64 i = 0; i < n;) {
                    const u32 id = seg[i] & 15, precision = seg[i] >> 4;
                    if (id > 3) return false;
                    quant[id] = true;
                    i += 1 + (precision ? 128 : 64);
                }
                break;
            case 0xC4:  // Huffman tables: class and id, 16 counts, the symbols
                for (u64 i = 0; i < n;) {
                    if (i + 17 > n) return false;
                    const u32 type = seg[i] >> 4, id = seg[i] & 15;
                    if (type > 1 || id > 3) return false;
                    u32 symbols = 0;
                    for (u32 k = 0; k < 16; ++k) symbols += seg[i + 1 + k];
                    (type ? ac : dc)[id] = true;
                    i += 17 + symbols;
                }
                break;
            case 0xC0:
            case 0xC1:
            case 0xC2:  // frame: precision, height, width, components (id, sampling, table)
                if (n < 6 || n < 6 + 3 * u64(seg[5])) return false;
                progressive = marker == 0xC2;
                haveFrame = true;
                for (u32 c = 0; c < seg[5]; ++c) componentQuant[seg[6 + 3 * c]] = seg[8 + 3 * c] & 15;
                break;
            case 0xDA: {  // scan: components (id, tables), spectral start and end, approximation
                if (!haveFrame || n < 1 || n < 4 + 2 * u64(seg[0])) return false;
                const u32 count = seg[0];
                const u32 spectralStart = seg[1 + 2 * count], high = seg[3 + 2 * count] >> 4;
                for (u32 c = 0; c < count; ++c) {
                    const u32 tables = seg[2 + 2 * c], dcId = tables >> 4, acId = tables & 15;
                    if (componentQuant[seg[1 + 2 * c]] > 3 || !quant[componentQuant[seg[1 + 2 * c]]]) return false;
                    const bool needDc = progressive ? spectralStart == 0 && high == 0 : true;
                    const bool needAc = progressive ? spectralStart != 0 : true;
                    if ((needDc && (dcId > 3 || !dc[dcId])) || (needAc && (acId > 3 || !ac[acId]))) return false;
                }
                // The entropy-coded data runs to the next marker that is not a
                // stuffed zero or a restart marker.
                at += 2 + length;
                while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0 && data[at + 1] != 0xFF &&
                                          (data[at + 1] < 0xD0 || data[at + 1] > 0xD7)))
                    ++at;
                continue;
            }
            default:
                break;
        }
        at += 2 + length;
    }
    return true;
}

// Whether the data after the start-of-image marker is a chain of marker
// segments as far as it goes (application data, comments, tables), so that
// the frame header may yet follow.
bool JpegSegmentsSoFar(const u8* data, u64 size) {
    u64 at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF) return false;
        const u8 marker = data[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9) return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        const u64 length = (u64(data[at + 2]) << 8) | data[at + 3];
        if (length < 2) return false;
        at += 2 + length;
    }
    return true;
}

}  // namespace

int StbImageReader::CheckDeclaredSize(const u8* data, u64 size, i32* width, i32* height) {
    if (size > 0x7FFFFFFFu) return -1;
    const bool png = IsPng(data, size);
    if (!png && !IsJpeg(data, size)) return -1;  // stb reads other formats too; these files may not be them
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) return -1;
    if (w <= 0 || h <= 0) return -1;
    if (!picture_check::SizeAccepted(w, h)) return -1;
    if (png) {
        // The image header: width, height, bit depth, colour type. Every row
        // inflates to a filter byte and its pixels; deflate cannot expand the
        // file's bytes more than kDeflateMaxRatio times.
        if (size < 33 || BigEndian32(data + 12) != 0x49484452u) return -1;  // "IHDR"
        static const u8 kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
        const u32 depth = data[24], type = data[25];
        const u32 perPixel = type < 7 && kChannels[type] ? depth * kChannels[type] : 0;
        if (!perPixel) return -1;
        const u64 raw = u64(h) * (1 + (u64(w) * perPixel + 7) / 8);
        if (raw > size * kDeflateMaxRatio || !PngChunksFit(data, size)) return -1;
    } else {
        // Every 8x8 block of the first component takes at least one bit of
        // entropy-coded data.
        const u64 blocks = u64((w + 7) / 8) * u64((h + 7) / 8);
        if (blocks > size * 8 || !JpegTablesAreDefined(data, size)) return -1;
    }
    *width = w;
    *height = h;
    return 0;
}

FileNeed StbImageReader::SizeLimit(const u8* head, u64 bytes) {
    const u64 headBytes = bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu : bytes;
    int w = 0, h = 0, channels = 0;
    if (!IsPng(head, headBytes) && !IsJpeg(head, headBytes)) return headBytes >= 8 ? kRefuseFile : kNeedMoreBytes;
    if (!stbi_info_from_memory(head, static_cast<int>(headBytes), &w, &h, &channels)) {
        // Camera and editor metadata (EXIF, XMP, comments) can put the frame
        // header megabytes into a JPEG: past the first bytes it is judged
        // when the whole file is decoded.
        if (IsJpeg(head, headBytes) && headBytes >= kJpegFrameSearch && JpegSegmentsSoFar(head, headBytes))
            return {kSizeWholeFile, kMetadataRoom};
        return kNeedMoreBytes;
    }
    if (w <= 0 || h <= 0) return kRefuseFile;
    if (!picture_check::SizeAccepted(w, h)) return kRefuseFile;
    // The whole file: a PNG's text and XMP chunks and a JPEG's comment and
    // application segments may come before the pixels and be of any size.
    // What is reserved for a twin is no more than twice the largest pixels
    // (16-bit red, green, blue, alpha) uncompressed and some metadata.
    return {kSizeWholeFile, u64(w) * u64(h) * 16 + kMetadataRoom};
}

int StbImageReader::Load(const char* path) {
    FileBuffer file;
    file.SetBinary();
    file.SetSizeLimit(&StbImageReader::SizeLimit);
    const int loaded = file.Load(path);
    fileFailure = file.GetFailure();
    fileTooLarge = file.GetSizeRefusal();
    if (loaded != 0) return -1;
    return LoadFromMemory(file.Data(), file.Size());
}

int StbImageReader::LoadFromMemory(const u8* data, u64 size) {
    int w = 0, h = 0, channels = 0;
    if (CheckDeclaredSize(data, size, &w, &h) != 0) return -1;
    // The rows are given room before anything is decoded: a picture that
    // cannot be held is refused before the work.
    const u64 declared = u64(w) * u64(h) * 4;
    if (declared > 0xFFFFFFFFull || !rgba.Resize(static_cast<u32>(declared))) {
        rgba.Clear();
        outOfMemory = true;
        return -1;
    }
    stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!decoded) {
        rgba.Clear();
        return -1;
    }
    const u64 rowBytes = u64(w) * 4;
    const bool ok = w > 0 && h > 0 && rowBytes * u64(h) == declared;
    if (ok) {
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba.Data() + rowBytes * y, decoded + rowBytes * (h - 1 - y), rowBytes);
        width = w;
        height = h;
    }
    stbi_image_free(decoded);
    if (!ok) rgba.Clear();
    return ok ? 0 : -1;
}

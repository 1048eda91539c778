// Windows bitmaps: the file and information headers, the palette and the
// pixel rows, each checked against the file. Uncompressed rows only (bit
// fields are read as the plain layout); rows stored top-down are accepted.
#pragma once
#include "lib/varrow_misc/file_buffer.h"

class BmpReader {
public:
    // 0, or -1 when the file cannot be read, is not a bitmap this reader
    // understands (run-length or embedded compression, a size of 0 or above
    // 16384) or is shorter than its palette and rows need.
    int Load(const char* path);
    // The same for a file already in memory (the bytes are copied).
    int LoadFromMemory(const u8* data, u64 size);
    // What is read of a bitmap whose first bytes are head (FileSizeLimit_t):
    // the headers, palette and rows; refused for headers this reader or the
    // image's converter refuses.
    static FileNeed SizeLimit(const u8* head, u64 bytes);

    // Bytes of one stored row: the pixels padded to a multiple of 4.
    u32 RowBytes() const { return ((u32(width) * bitsPerPixel + 31) / 32) * 4; }
    // Row y counted from the bottom of the picture.
    const u8* Row(u32 y) const { return pixels + u64(topDown ? height - 1 - y : y) * RowBytes(); }

    i32 width = 0;
    i32 height = 0;  // always positive; topDown says how the rows are stored
    u16 bitsPerPixel = 0;
    u32 pixelOffset = 0;
    bool topDown = false;
    const u8* palette = nullptr;  // paletteEntries entries of blue, green, red and a fourth byte
    u32 paletteEntries = 0;
    const u8* pixels = nullptr;
    FileLoadFailure fileFailure = FileLoadFailure::kNone;  // why Load could not read the file
    FileSizeRefusal fileTooLarge;  // with kTooLarge: its size and the most taken

private:
    // Reads the headers and checks them; unless headerOnly, also that the data
    // holds the palette and the rows.
    int Parse(const u8* data, u64 size, bool headerOnly);
    FileBuffer m_file;
};

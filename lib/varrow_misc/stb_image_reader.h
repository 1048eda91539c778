// JPEG and PNG files, decoded by stb_image (which tells the two apart by their
// data, not by the name) into red, green, blue, alpha rows, bottom row first.
#pragma once
#include "lib/varrow_misc/file_buffer.h"

class StbImageReader {
public:
    // 0, or -1 when the file cannot be read or decoded, is neither JPEG nor
    // PNG, or declares a size that is above 16384 a side or more than its data
    // can fill (CheckDeclaredSize), or whose rows cannot be given room; those
    // are refused before decoding.
    int Load(const char* path);
    // The same for a file already in memory.
    int LoadFromMemory(const u8* data, u64 size);
    // 0 and the declared size when the data is a JPEG or PNG whose declared
    // size is at most 16384 a side and within what its bytes can fill (a PNG
    // inflates no more than 1032 times; a JPEG codes each 8x8 block in at
    // least one bit); -1 otherwise. Nothing is decoded.
    static int CheckDeclaredSize(const u8* data, u64 size, i32* width, i32* height);
    // What is read of a picture whose first bytes are head (FileSizeLimit_t):
    // all of it; refused when it is neither JPEG nor PNG or of a size the
    // caller cannot use.
    static FileNeed SizeLimit(const u8* head, u64 bytes);

    common::ValArray<u8, 16> rgba;
    FileLoadFailure fileFailure = FileLoadFailure::kNone;  // why Load could not read the file
    FileSizeRefusal fileTooLarge;  // with kTooLarge: its size and the most taken
    bool outOfMemory = false;  // the rows could not be given room (nothing was decoded)
    i32 width = 0;
    i32 height = 0;
};

using JpegReader = StbImageReader;
using PngReader = StbImageReader;

// JPEG and PNG files, decoded by stb_image (which tells the two apart by their
// data, not by the name) into red, green, blue, alpha rows, bottom row first.
#pragma once
#include "lib/varrow_misc/file_buffer.h"

class StbImageReader {
public:
    // 0, or -1 when the file cannot be read or decoded.
    int Load(const char* path);

    common::ValArray<u8, 16> rgba;
    i32 width = 0;
    i32 height = 0;
};

using JpegReader = StbImageReader;
using PngReader = StbImageReader;

// JPEG through libjpeg: baseline RGB encoding into memory, and decoding from a
// varrow_io::File into blue, green, red, 255 texels stored bottom row first.
// Errors inside the library end the call (encoding gives nothing, decoding
// false), never the process.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace varrow_io {
class File;
}

namespace kiln {

constexpr i32 kJpegQuality = 75;

// Encodes width x height pixels of 4 bytes each (red, green, blue taken, the
// fourth ignored) into out: JPEG row k is the bytes at firstRow + k * stride.
// Baseline, 3 components, RGB input. False (out emptied) on a library error.
bool EncodeJpeg(i32 width, i32 height, const u8* firstRow, std::ptrdiff_t stride, std::vector<u8>* out);

struct DecodedJpeg {
    i32 width = 0, height = 0;
    // Blue, green, red, 255 per pixel; the picture's top row stored last.
    std::vector<u8> texels;
};

// Decodes a JPEG read through the file. An input that ends early is padded
// with an end-of-image marker, so it decodes up to there. False, with the
// reason in *error, for a corrupt file, one libjpeg cannot give as RGB
// (CMYK), or a side above maxSide.
bool DecodeJpeg(varrow_io::File& file, i32 maxSide, DecodedJpeg* out, std::string* error);

}  // namespace kiln

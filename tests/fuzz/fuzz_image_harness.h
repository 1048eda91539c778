// The picture loader over one extension (TGA, BMP, PNG, JPEG): the size
// limit a gzip twin would be inflated under, then the load from memory; a
// loaded image's pixels and palette are read whole.
#pragma once
#include "lib/varrow_misc/image.h"
#include "tests/fuzz/fuzz_harness.h"

namespace fuzz {

inline int LoadPicture(const uint8_t* data, size_t size, const char* name, FileSizeLimit_t sizeLimit) {
    sizeLimit(data, size);
    Image image;
    if (image.LoadFromMemory(data, size, name) == Image::kLoaded) {
        Touch(image.GetPixels(), image.GetPixelBytes());
        Touch(image.GetPalette(), image.GetPaletteBytes());
        image.FlipVertically();
    }
    return 0;
}

}  // namespace fuzz

// Icons and cursors in the Windows .ico / .cur container, decoded to RGBA.
#pragma once
#include <vector>

#include "engine/core/types.h"

namespace orm {

struct IconImage_s {
    i32 width = 0;
    i32 height = 0;
    i32 hotspotX = 0;  // cursors only
    i32 hotspotY = 0;
    std::vector<u8> rgba;  // top row first, 4 bytes per pixel
};

// Picks the largest image stored as a bitmap (1, 4, 8, 24 or 32 bits per pixel;
// images stored as PNG are passed over) and decodes it. False, with `out`
// untouched, for anything that is not a well-formed icon or cursor file.
bool DecodeIconFile(const u8* data, size_t size, IconImage_s* out);

}  // namespace orm

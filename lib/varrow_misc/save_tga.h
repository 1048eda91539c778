// TGA output (screenshots and other pictures the game writes).
#pragma once
#include "engine/core/types.h"

namespace orm {
struct WriteFailure_s;
}

// Writes width x height pixels as an uncompressed TGA file (bottom-left
// origin, rows bottom first; with topFirst the rows come top first and the
// file says so with the top-left origin; with the TGA 2.0 footer): 16 bits from 2-byte pixels as they are,
// 24 and 32 bits from red, green, blue, alpha pixels (32 bits with alpha as
// grey: the alpha in all four bytes). With gzip the file is the name with
// ".gz" appended, compressed. The file is written beside the target and
// renamed over it. False for other depths (nothing written) or any failure;
// failure (when given) then says which file and why.
bool SaveTga(const char* name, i32 width, i32 height, const u8* pixels, u32 bits, bool gzip, bool alphaAsGrey,
             bool topFirst = false, orm::WriteFailure_s* failure = nullptr);

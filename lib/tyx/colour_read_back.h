// Reading a region of the bound colour target back to the CPU: copied into a
// pixel buffer, mapped and copied out, rows top first, red, green, blue, alpha.
#pragma once
#include <vector>

#include "lib/tyx/vram_buffer.h"

namespace tyx {

// The largest side a read-back region may have.
constexpr i32 kMaxReadBackSide = 16384;

// Reads width x height pixels from (x, y) of the bound colour target into
// *pixels (4 bytes each). The copy goes through `buffer` when given (reused
// from call to call), else through a buffer of its own. False without a
// device, for an empty or oversized region, or when less than the region
// came back.
bool ReadBackColourRegion(i32 x, i32 y, i32 width, i32 height, VramBufferRef3* buffer, std::vector<u8>* pixels);

}  // namespace tyx

// Frame-list texts of the frame animations, with the offset from the first bytes.
#include <cstring>
#include <string_view>
#include <vector>

#include "app/Kiln/cpp/animation/frame_animation_data_bank.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    if (size < 4) return 0;
    i32 offset;
    std::memcpy(&offset, data, 4);
    std::vector<u16> frames;
    kiln::ParseFrameList(std::string_view(reinterpret_cast<const char*>(data + 4), size - 4), offset, frames);
    return 0;
}

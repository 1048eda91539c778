// The stick response curve against a single-precision evaluation of the same
// curve in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/Kiln/cpp/input/kinput_bind.h"

namespace {

// Each of the nine inputs goes to the Python reference, and the bits it prints must equal the bits
// of StickResponse for the same text.
TEST(StickResponse, MatchesTheSinglePrecisionReference) {
    const char* inputs[] = {"0", "0.3", "0.6", "0.8", "1", "-2", "-0.45", "0.999", "0.59"};
    std::string cmd = "python3 " TEST_SOURCE_DIR "/tests/game/stick_response_reference.py";
    for (const char* x : inputs) cmd += std::string(" ") + x;
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128];
    int n = 0;
    while (fgets(line, sizeof(line), p)) {
        char x[32];
        unsigned bits = 0;
        // Each output line is the input as given, then the hex bit pattern of the reference's
        // single-precision result.
        ASSERT_EQ(std::sscanf(line, "%31s %x", x, &bits), 2) << line;
        const f32 r = StickResponse(std::strtof(x, nullptr));
        u32 ours;
        // Comparing the raw bits makes any rounding difference fail, as would a sign difference at
        // zero.
        std::memcpy(&ours, &r, 4);
        EXPECT_EQ(ours, bits) << "x = " << x << ": " << r;
        ++n;
    }
    pclose(p);
    // Nine lines, one per input; fewer means the script stopped early.
    EXPECT_EQ(n, 9);
    // These exact values hold without Python: 0.6 gives 0.3, and -2 gives -1.
    EXPECT_EQ(StickResponse(0.6f), 0.3f);
    EXPECT_EQ(StickResponse(-2.0f), -1.0f);
    EXPECT_EQ(StickResponse(0.0f), 0.0f);
}

}  // namespace

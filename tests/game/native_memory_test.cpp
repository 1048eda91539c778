// Native memory of objects scripts drop: a loop that makes a large native
// object a round and keeps only the latest stays within about twice what one
// object costs, because the collector counts the memory behind the wrappers.
// Measured as gmrun's peak resident size (a child process each), against a
// run that makes one object and a run that makes none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/gm_cases.h"
#include "tests/common/scratch.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

struct Kind {
    const char* name;
    const char* make;  // an expression that makes one object of about 48-64 MiB
};

// Kinds whose memory the system takes back when they go (mapped grids, the
// device's textures).
const Kind kKinds[] = {
    {"tile world", "K.NewTileWorldPhysical(1400, 1400, i + 1)"},
    {"texture", "K.NewTexture(null, \"Textures/big.tga\")"},
};

constexpr int kRounds = 12;

long PeakMiB(const fs::path& dir, const std::string& script) {
    const fs::path path = dir / "case.gm";
    std::ofstream(path) << script;
    const gmcases::RunResult run = gmcases::RunGmrunIn(dir, dir, path, {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "done\n") << run.err;
    return run.peakKiB / 1024;
}

TEST(NativeMemory, DroppedObjectsStayWithinTwiceTheLiveSize) {
    const fs::path dir = testscratch::MakeFolder("native_memory_");
    const bool pictures = gfxtest::HaveTool("convert");
    if (pictures) {
        fs::create_directories(dir / "data-win32/Textures");
        const std::string command =
            "convert -size 3584x3584 xc:'#336699' -alpha on '" + (dir / "data-win32/Textures/big.tga").string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const long none = PeakMiB(dir, "local i = 0; print(\"done\");\n");
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        if (std::string(kind.name) == "texture" && !pictures) continue;  // ImageMagick makes its picture
        const long one = PeakMiB(dir, std::string("local i = 0; global keep = ") + kind.make + "; print(\"done\");\n");
        const long rounds =
            PeakMiB(dir, std::string("global keep = null; local i;\nfor (i = 0; i < ") + std::to_string(kRounds) +
                             "; i += 1) { keep = " + kind.make + "; }\nprint(\"done\");\n");
        const long live = one - none;
        // Making the next object while the last is still held is twice the
        // live size by itself; the collector may let a little more (its
        // native slack, 32 MiB) build up before it steps in.
        EXPECT_LE(rounds - none, 2 * live + live / 2 + 48)
            << "none " << none << " MiB, one object " << one << " MiB, " << kRounds << " rounds " << rounds << " MiB";
        // The object is large enough to tell: without the collector counting
        // it, the rounds would hold several of them.
        EXPECT_GE(live, 24) << "one object " << one << " MiB, none " << none << " MiB";
    }
    fs::remove_all(dir);
}

}  // namespace

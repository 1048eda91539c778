// Pictures at the 16384 edge handed to the map generator and to the texture
// loader from script: each consumer refuses what it cannot use from the
// picture's header, before the rest of the file is read or a gzip twin
// inflated, and says why in words, and takes what it can use whatever a
// texture could hold. Each case runs `gmrun --game` in a child process; its
// peak resident size shows that nothing was decoded where a picture was
// refused (a decoded 16384 x 16384 picture alone takes 1 GiB, its colour
// indices 256 MiB).
#include <gtest/gtest.h>

#include <string>

#include "tests/common/gm_cases.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::Shell;
using filetest::WriteHostFile;

TEST(OversizedPictures, RefusedFromTheHeaderWithTheReasonInWords) {
    if (!filetest::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
    filetest::TempDir dir;
    ASSERT_EQ(Shell("python3 " + Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/tiles/make_oversized_pictures.py") +
                    " " + Quote(dir.path())),
              0);
    const std::string raw = "/raw/" + dir.path() + "/";
    // A world prints whether it was made and how many soil tiles it has.
    auto generate = [&](const std::string& name) {
        return "local g = K.NewTileWorldPhysicalGeneratorTexture();\nlocal w = g.Generate(\"" + raw + name +
               "\", 1);\nprint(\"world \" + (w != null) + \" soil \" + g.GetStatistics()[\"num_of_soil_tile\"]);\n";
    };
    auto texture = [&](const std::string& name) { return "print(K.NewTexture(null, \"" + raw + name + "\"));\n"; };
    struct Case {
        const char* what;
        std::string script;
        std::string said;
        std::string printed = "";
    };
    const Case cases[] = {
        {"map generator, a 1-bit PNG of 16384 x 16384", generate("map.png"),
         "map image " + raw + "map.png: cannot be loaded: its 16384 x 16384 pixels make a world larger than the "
                              "largest there is (16777216 physical tiles with the margin)\n"},
        {"map generator, a gzip twin of a 16384 x 16000 TGA", generate("big.tga"),
         "map image " + raw + "big.tga: cannot be loaded: its 16384 x 16000 pixels make a world larger than the "
                              "largest there is (16777216 physical tiles with the margin)\n"},
        {"texture loader, a gzip twin of a colour-mapped 16384 x 16384 TGA", texture("twin.tga"),
         "texture `" + raw + "twin.tga` did not load: its 16384 x 16384 pixels are more than a texture loaded "
                             "from a picture may hold (256 MiB of pixels, 16384 a side)\n"},
        {"texture loader, a gzip twin cut short", texture("damaged.tga"),
         "texture `" + raw + "damaged.tga` did not load: its gzip data is damaged\n"},
        {"texture loader, no file at all", texture("missing.tga"),
         "texture `" + raw + "missing.tga` did not load: no such file\n"},
        // Wider than any texture, but a world: the map is read whole.
        {"map generator, a PNG of 20000 x 2", generate("wide.png"), "", "world 1 soil 40000\n"},
        {"texture loader, a TGA of 20000 x 2", texture("wide.tga"),
         "texture `" + raw + "wide.tga` did not load: its 20000 x 2 pixels are more than a texture loaded from a "
                            "picture may hold (256 MiB of pixels, 16384 a side)\n"},
    };
    for (const Case& c : cases) {
        WriteHostFile(dir / "case.gm", c.script);
        const gmcases::RunResult run = gmcases::RunGmrunIn(dir.path(), dir.path(), dir / "case.gm", {"--game"});
        EXPECT_EQ(run.status, 0) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_NE(run.out.find(c.printed), std::string::npos) << c.what << "\n" << run.out;
        EXPECT_LT(run.peakKiB, 256 * 1024) << c.what;
    }
}

}  // namespace

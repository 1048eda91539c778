// Small map pictures carrying megabytes of metadata, as image editors and
// cameras write them (make_metadata_pictures.py; ImageMagick reads each): a
// PNG with 1.5 MiB of XMP before its pixels, a TGA with a 2 MiB developer
// area, a JPEG with 2.3 MiB of comment segments after its frame header and
// one with a 2.3 MiB colour profile before it, a bitmap with a 2 MiB
// embedded colour profile. A picture is not refused for
// carrying more than its pixels: the map generator builds from each, plain and
// as a gzip twin, the world it builds from the same picture without the
// metadata; the texture loader takes the TGA; K.GetMapRawData reads the whole
// file. Each run is `gmrun --game` in a child process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/common/gm_cases.h"
#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::Shell;
using filetest::WriteHostFile;

TEST(MetadataPictures, LoadAsThePicturesWithoutIt) {
    for (const char* tool : {"python3", "convert", "identify"})
        if (!filetest::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    filetest::TempDir dir;
    ASSERT_EQ(Shell("python3 " + Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/tiles/make_metadata_pictures.py") +
                    " " + Quote(dir.path())),
              0);
    const std::string raw = "/raw/" + dir.path() + "/";
    // Each picture: whether a world was made and its soil tiles (a quarter of
    // the map's pixels are soil), then the TGA as a texture and the PNG as raw
    // data.
    WriteHostFile(dir / "case.gm",
                  "foreach (name in {\"plain.png\", \"meta.png\", \"twin_meta.png\", \"plain.tga\", \"meta.tga\", "
                  "\"twin_meta.tga\", \"plain.jpg\", \"meta.jpg\", \"twin_meta.jpg\", \"front.jpg\", "
                  "\"twin_front.jpg\", \"plain.bmp\", \"meta.bmp\", \"twin_meta.bmp\"}) {\n"
                  "  local g = K.NewTileWorldPhysicalGeneratorTexture();\n"
                  "  local w = g.Generate(\"" + raw + "\" + name, 1);\n"
                  "  print(name + \": world \" + (w != null) + \" soil \" + g.GetStatistics()[\"num_of_soil_tile\"]);\n"
                  "}\n"
                  "print(\"texture \" + K.NewTexture(null, \"" + raw + "meta.tga\").GetSize());\n"
                  "print(\"texture of the twin \" + K.NewTexture(null, \"" + raw + "twin_meta.tga\").GetSize());\n"
                  "print(\"raw data \" + K.GetMapRawData(\"" + raw + "meta.png\").Size());\n");
    const gmcases::RunResult run = gmcases::RunGmrunIn(dir.path(), dir.path(), dir / "case.gm", {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "plain.png: world 1 soil 1024\n"
                       "meta.png: world 1 soil 1024\n"
                       "twin_meta.png: world 1 soil 1024\n"
                       "plain.tga: world 1 soil 256\n"
                       "meta.tga: world 1 soil 256\n"
                       "twin_meta.tga: world 1 soil 256\n"
                       "plain.jpg: world 1 soil 64\n"
                       "meta.jpg: world 1 soil 64\n"
                       "twin_meta.jpg: world 1 soil 64\n"
                       "front.jpg: world 1 soil 64\n"
                       "twin_front.jpg: world 1 soil 64\n"
                       "plain.bmp: world 1 soil 256\n"
                       "meta.bmp: world 1 soil 256\n"
                       "twin_meta.bmp: world 1 soil 256\n"
                       "texture <32.000000,32.000000,0.000000>\n"
                       "texture of the twin <32.000000,32.000000,0.000000>\n"
                       "raw data " +
                           std::to_string(std::filesystem::file_size(dir / "meta.png")) + "\n")
        << run.err;
    EXPECT_EQ(run.err.find("cannot be loaded"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("did not load"), std::string::npos) << run.err;
}

}  // namespace

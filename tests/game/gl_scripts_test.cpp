// Drawing script cases: every tests/game/gm_gl/NAME.gm runs through
// `gmrun --gl` (see tests/common/gm_cases.h) on an offscreen OpenGL device, in
// a folder holding the programs and fonts the game ships and pictures made by
// ImageMagick:
//   data-win32/red.tga          2x3 red, 32 bits
//   data-win32/shade_alpha.jpg  4x4 grey 50%
//   data-win32/x.DDS_alpha.jpg, data-win32/.dds_alpha.jpg  the same in 8x8, 6x6
#include <cstdlib>
#include <string>

#include "tests/common/gm_cases.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "gm_gl";

gmcases::WorkFiles MakeWorkFiles() {
    gmcases::WorkFiles files;
    const gmcases::fs::path game = gmcases::fs::path(TEST_SOURCE_DIR) / "game";
    for (const char* folder : {"data-win32/lib", "data-win32/Fonts", "Shaders", "Fonts", "Textures"})
        for (const auto& entry : gmcases::fs::recursive_directory_iterator(game / folder)) {
            if (!entry.is_regular_file()) continue;
            std::string text;
            gmcases::ReadText(entry.path(), text);
            files.emplace_back(gmcases::fs::relative(entry.path(), game).string(), text);
        }
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gm_gl_pictures_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    const struct {
        const char* name;
        const char* args;
    } pictures[] = {{"red.tga", "-size 2x3 xc:red -alpha on -depth 8"}, {"shade_alpha.jpg", "-size 4x4 xc:gray50"},
                    {"x.DDS_alpha.jpg", "-size 8x8 xc:gray50"},
                    {".dds_alpha.jpg", "-size 6x6 xc:gray50"}};
    for (const auto& p : pictures) {
        const std::string file = (dir / p.name).string();
        if (std::system(("convert " + std::string(p.args) + " " + file).c_str()) != 0) continue;
        std::string bytes;
        gmcases::ReadText(file, bytes);
        files.emplace_back(std::string("data-win32/") + p.name, bytes);
    }
    gmcases::fs::remove_all(dir);
    return files;
}

class GlScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GlScript, RunsAsExpected) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    gmcases::CheckCase(kCaseDir, GetParam(), {"--gl"}, MakeWorkFiles());
}

INSTANTIATE_TEST_SUITE_P(Cases, GlScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

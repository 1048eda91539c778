// Text measuring, word wrapping and laid-out texts through `gmrun --game`,
// with a font file written by tests/game/text/text_font.py (Python struct) and
// a page made by ImageMagick; the expected output comes from the same script.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/common/gm_cases.h"
#include "tests/engine/file_test_util.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTextDir = fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "text";

std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

TEST(TextLayout, MeasuresWrapsAndLaysOutAsTheReferenceDoes) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
    filetest::TempDir scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path work = fs::path(scratch.path()) / "work";
    fs::create_directories(work);
    const std::string script = filetest::Quote((kTextDir / "text_font.py").string());
    ASSERT_EQ(std::system(("python3 " + script + " make " + filetest::Quote(work.string())).c_str()), 0);
    const std::string expected = CommandOutput("python3 " + script + " expected");
    ASSERT_FALSE(expected.empty());

    const gmcases::RunResult run =
        gmcases::RunGmrunIn(work, scratch.path(), kTextDir / "text_layout.gm", {"--game"});
    // The refused calls end their threads: the run reports errors.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, expected);
    for (const char* text : {
             "font name \"Test\" is not a file name, an underscore and a size",
             "font name \"Fonts/Test_x\" has no size after its underscore",
             "cannot load the font data-win32/Fonts/Missing.fnt",
             "vector index 3 outside 0 to 2",
             "vector index -1 outside 0 to 2",
             "Expecting param 0 (text) as string or WString",
             "expecting param 0 (width) as float or int",
         })
        EXPECT_NE(run.err.find(text), std::string::npos) << text << "\nin:\n" << run.err;
}

}  // namespace

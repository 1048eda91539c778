// The tools whose standard output carries their results keep the engine's
// debug text off it: a Config.xml they cannot use is said on standard error
// alone, though the engine loads it before the tool's main runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/file_test_util.h"

namespace {

using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::WriteHostFile;

TEST(ToolOutput, ConfigXmlLinesKeepOffEveryToolsStandardOutput) {
    filetest::TempDir dir;
    WriteHostFile(dir / "Config.xml", "<namespace Name=\"A\"><int x=\"1\"></namespace>\n");
    WriteHostFile(dir / "say.gm", "print(\"only this\");\n");
    const std::string bin = std::string(TEST_BIN_DIR) + "/";
    // Each tool with arguments that make it print a result.
    const std::string runs[] = {
        bin + "packtool pack say.gm >/dev/null 2>&1 && " + bin + "packtool -l pack",
        bin + "gmref --missing " + Quote(TEST_SOURCE_DIR),
        bin + "render_probe --list",
        bin + "netpeer signin",
        bin + "gmrun --game say.gm",
    };
    for (const std::string& run : runs) {
        SCOPED_TRACE(run);
        Shell("cd " + Quote(dir.path()) + " && timeout 120 " + run + " >out.txt 2>err.txt");
        const std::string out = ReadHostFile(dir / "out.txt");
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out.find("Config.xml"), std::string::npos) << out;
        EXPECT_NE(ReadHostFile(dir / "err.txt").find("Config.xml line 1: Error reading end tag."), std::string::npos);
    }
}

}  // namespace

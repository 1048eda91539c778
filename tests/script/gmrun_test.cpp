// The gmrun tool's own behaviour: its usage text, refused options, and a
// script whose main call cannot even start.
#include "tests/common/gm_cases.h"

#include <fstream>

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "script" / "gm";

TEST(Gmrun, HelpShowsTheUsageAndBadOptionsAreRefused)
{
    const gmcases::fs::path script = kCaseDir / "arithmetic.gm";
    gmcases::RunResult help = gmcases::RunGmrun(script, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: gmrun", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--nodebug"), std::string::npos);

    gmcases::RunResult bad = gmcases::RunGmrun(script, {"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("gmrun: unknown option --bogus\nusage: gmrun", 0), 0u) << bad.err;
}

// A call with 70,000 arguments needs more stack than a thread may have: the
// main function cannot start, and that is a failure, not a silent success.
TEST(Gmrun, AMainCallThatCannotStartFails)
{
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gmrun_test_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    const gmcases::fs::path script = dir / "many_arguments.gm";
    {
        std::ofstream out(script);
        out << "global f = function() { return 1; };\nf(";
        for (int i = 0; i < 70000; ++i) out << (i ? ",1" : "1");
        out << ");\n";
    }
    const gmcases::RunResult run = gmcases::RunGmrun(script, {});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("stack overflow"), std::string::npos) << run.err;
    // A compiled library with such a function is refused when it loads.
    const gmcases::RunResult fromLibrary = gmcases::RunGmrun(script, {"--library"});
    EXPECT_EQ(fromLibrary.status, 1) << fromLibrary.err;
    EXPECT_NE(fromLibrary.err, "");
    gmcases::fs::remove_all(dir);
}

}  // namespace

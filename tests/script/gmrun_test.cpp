// The gmrun tool's own behaviour: its usage text, refused options, a script
// whose main call cannot even start, and the options that need the engine,
// which gmrun hands to gmrun_game beside it.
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

// --game and --console set the machine up as the game does (its K table is
// there); without them the script machine runs alone. The engine's program
// gets the whole command line: its options, the script and the exit status.
TEST(Gmrun, EngineOptionsRunTheGameSetUp)
{
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gmrun_engine_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    const gmcases::fs::path script = dir / "which.gm";
    std::ofstream(script) << "if (K) { print(\"game\"); } else { print(\"plain\"); }\n";
    const gmcases::fs::path failing = dir / "failing.gm";
    std::ofstream(failing) << "print(\"before\");\nlocal f = null;\nf();\n";

    struct Case {
        std::vector<std::string> options;
        const char* out;
    };
    const Case cases[] = {
        {{}, "plain\n"},
        {{"--nodebug", "--library"}, "plain\n"},
        {{"--game"}, "game\n"},
        {{"--game", "--nodebug", "--library"}, "game\n"},
        {{"--console"}, "game\n"},
    };
    for (const Case& c : cases) {
        const gmcases::RunResult run = gmcases::RunGmrun(script, c.options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    for (const char* option : {"--nodebug", "--game"}) {
        const gmcases::RunResult run = gmcases::RunGmrun(failing, {option});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.out, "before\n") << option;
        EXPECT_NE(run.err.find("[error]"), std::string::npos) << run.err;
    }
    // Usage errors are the same whichever program reads them.
    const gmcases::RunResult twoScripts = gmcases::RunGmrun(script, {"--game", failing.string()});
    EXPECT_EQ(twoScripts.status, 2);
    EXPECT_EQ(twoScripts.err.rfind("gmrun: one script at a time\nusage: gmrun", 0), 0u) << twoScripts.err;
    // name=value arguments set the game's command-line variables in every
    // mode that runs its set-up; plain gmrun says which modes take them.
    const gmcases::fs::path globals = dir / "globals.gm";
    std::ofstream(globals) << "print(\"g_DEMO \" + g_DEMO + \" \" + g_DEMO_TIMEOUT);\n";
    for (const char* mode : {"--game", "--console", "--gl", "--net", ""}) {
        const std::string cmd = "cd " + dir.string() + " && " + std::string(TEST_BIN_DIR) + "/gmrun " + mode + " " +
                                globals.string() + " demo=1 demoTimeout=30.7 >args.out 2>args.err";
        const int status = std::system(cmd.c_str());
        std::string out, err;
        gmcases::ReadText(dir / "args.out", out);
        gmcases::ReadText(dir / "args.err", err);
        if (*mode) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << mode << err;
            EXPECT_EQ(out, "g_DEMO 1 30\n") << mode << err;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 2) << err;
            EXPECT_EQ(err.rfind("gmrun: name=value arguments need --game, --console, --gl or --net\nusage: gmrun", 0),
                      0u)
                << err;
        }
    }
    const gmcases::RunResult missing = gmcases::RunGmrun(dir / "missing.gm", {"--game"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "gmrun: cannot read " + (dir / "missing.gm").string() + "\n");
    gmcases::fs::remove_all(dir);
}

// The engine starts before main and loads the working folder's Config.xml;
// what it says of the file goes to standard error, as every other debug line
// does, and standard output carries only what the script prints.
TEST(Gmrun, ConfigXmlLinesKeepOffStandardOutput)
{
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gmrun_config_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    std::ofstream(dir / "say.gm") << "print(\"only this\");\n";
    struct Case {
        const char* config;
        const char* said;
    };
    const Case cases[] = {
        {"<namespace Name=\"A\"><int x=\"1\"></namespace>\n", "Config.xml line 1: Error reading end tag."},
        {"<namespace Name=\"A\">\n<int x=\"wide\"/></namespace>\n",
         "Config.xml line 2: <int x=\"wide\">: expected int attribute; the settings after it are not read\n"},
    };
    for (const Case& c : cases) {
        std::ofstream(dir / "Config.xml") << c.config;
        const std::string cmd = "cd " + dir.string() + " && " + std::string(TEST_BIN_DIR) +
                                "/gmrun --game say.gm >say.out 2>say.err";
        const int status = std::system(cmd.c_str());
        std::string out, err;
        gmcases::ReadText(dir / "say.out", out);
        gmcases::ReadText(dir / "say.err", err);
        EXPECT_EQ(WEXITSTATUS(status), 0) << err;
        EXPECT_EQ(out, "only this\n");
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    gmcases::fs::remove_all(dir);
}

// gmrun alone in a folder runs plain scripts; an option that needs the engine
// then fails with a message instead of running without it.
TEST(Gmrun, WithoutTheEngineProgramEngineOptionsFail)
{
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gmrun_alone_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    const gmcases::fs::path tool = dir / "gmrun";
    gmcases::fs::copy_file(gmcases::fs::path(TEST_BIN_DIR) / "gmrun", tool);
    const gmcases::fs::path script = dir / "hello.gm";
    std::ofstream(script) << "print(\"hello\");\n";

    const gmcases::RunResult plain = gmcases::RunGmrunIn(dir, dir, script, {}, tool);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "hello\n");
    for (const char* option : {"--game", "--console", "--net", "--gl"}) {
        const gmcases::RunResult run = gmcases::RunGmrunIn(dir, dir, script, {option}, tool);
        EXPECT_EQ(run.status, 2) << option;
        EXPECT_EQ(run.out, "") << option;
        EXPECT_EQ(run.err, "gmrun: cannot start " + (gmcases::fs::canonical(dir) / "gmrun_game").string() + ": No such file or directory\n")
            << option;
    }
    gmcases::fs::remove_all(dir);
}

}  // namespace

// A script file larger than the compiler takes is refused before it is read
// (a sparse file: reading it would cost its whole size); one that fits is
// held once while it compiles, however long its lines (compiled as the game
// compiles, without the debugger's record of the source, which is a copy of
// its own). Memory is gmrun's peak resident size.
TEST(Gmrun, ScriptFilesAreReadOnceAndRefusedBeforeReadingWhenTooLarge)
{
    const gmcases::fs::path dir = gmcases::fs::temp_directory_path() / ("gmrun_size_" + std::to_string(getpid()));
    gmcases::fs::create_directories(dir);
    const gmcases::fs::path small = dir / "small.gm";
    std::ofstream(small) << "print(\"done\");\n";
    const gmcases::RunResult base = gmcases::RunGmrun(small, {"--nodebug"});
    ASSERT_EQ(base.status, 0) << base.err;

    const gmcases::fs::path huge = dir / "huge.gm";
    std::ofstream(huge).close();
    gmcases::fs::resize_file(huge, std::uintmax_t(350) << 20);
    const gmcases::RunResult refused = gmcases::RunGmrun(huge, {});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(gmcases::WithoutCarriageReturns(refused.err),
              "huge.gm: error (1) source of 367001600 bytes is larger than the compiler takes (268435456 bytes)\n");
    EXPECT_LT(refused.peakKiB - base.peakKiB, 16 * 1024) << "peak " << refused.peakKiB << " KiB";

    // 96 MiB on one line (a comment), then a statement.
    constexpr size_t kLine = size_t(96) << 20;
    const gmcases::fs::path longLine = dir / "long_line.gm";
    {
        std::ofstream out(longLine, std::ios::binary);
        const std::string piece(1 << 20, 'x');
        out << "//";
        for (size_t n = 0; n < kLine; n += piece.size()) out << piece;
        out << "\nprint(\"done\");\n";
    }
    const gmcases::RunResult once = gmcases::RunGmrun(longLine, {"--nodebug"});
    EXPECT_EQ(once.status, 0) << once.err;
    EXPECT_EQ(once.out, "done\n");
    const long extraKiB = once.peakKiB - base.peakKiB;
    EXPECT_LT(extraKiB, long(kLine / 1024) * 5 / 4) << "peak " << once.peakKiB << " KiB, base " << base.peakKiB;
    gmcases::fs::remove_all(dir);
}

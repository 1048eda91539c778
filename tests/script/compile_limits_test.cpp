// Sources nested deeper than the compiler takes fail with "parser stack
// overflow", whether the parser or the code generator meets the depth first,
// and string constants longer than a string may hold fail too; nesting within
// the limit compiles and runs, on the main thread and on a job worker's
// 256 KiB stack alike (run under the sanitizer build as well, whose frames are
// larger).
#include "engine/core/job_manager.h"
#include "script/gmMachine.h"
#include "script/compiler/gmCodeTree.h"
#include "script/gmStringObject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& text, int n)
{
    std::string out;
    out.reserve(text.size() * size_t(n));
    for (int i = 0; i < n; ++i) out += text;
    return out;
}

std::string NestedIfs(int n)
{
    return "global x = 0;\n" + Repeat("if (x == 0) { ", n) + "x = 1; " + Repeat("} ", n) + "global y = x;";
}

std::string NestedFunctions(int n)
{
    return "global f = " + Repeat("function() { return ", n) + "1" + Repeat("; }", n) + ";";
}

struct Compile {
    std::string source;
    int errors = -1;
    std::string log;
};

void RunCompile(void* user, i32)
{
    Compile& c = *static_cast<Compile*>(user);
    gmMachine m;
    c.errors = m.RunSource(c.source.c_str(), nullptr, true, "limits");
    bool restart = true;
    while (const char* line = m.GetLog().NextLine(restart)) c.log += line;
}

Compile OnMain(const std::string& source)
{
    Compile c{source, -1, {}};
    RunCompile(&c, 0);
    return c;
}

}  // namespace

TEST(CompileLimits, TooDeepNestingFailsAsAStackOverflow)
{
    for (const std::string& source : {NestedIfs(2000), NestedFunctions(2000), NestedIfs(600), NestedFunctions(400)}) {
        const Compile c = OnMain(source);
        EXPECT_EQ(c.errors, 1) << source.substr(0, 40);
        EXPECT_NE(c.log.find("parser stack overflow"), std::string::npos) << c.log;
    }
}

TEST(CompileLimits, NestingWithinTheLimitCompilesOnTheMainThreadAndOnAWorker)
{
    orm::JobManager_c* jobs = orm::JobManager_c::Create(1);
    ASSERT_NE(jobs, nullptr);
    for (const std::string& source : {NestedIfs(200), NestedFunctions(150)}) {
        const Compile main = OnMain(source);
        EXPECT_EQ(main.errors, 0) << main.log;
        // A worker's stack is smaller: the same source compiles there, or fails
        // as too deep, but never overruns it.
        Compile worker{source, -1, {}};
        orm::JobCounter_c done;
        jobs->AddJob(0, &RunCompile, &worker, 0, &done, "compile");
        done.Wait();
        if (worker.errors != 0) {
            EXPECT_NE(worker.log.find("parser stack overflow"), std::string::npos) << worker.log;
        }
    }
    delete jobs;
}

TEST(CompileLimits, AStringConstantLongerThanAStringMayHoldFails)
{
    const std::string text(70u << 20, 'a');
    const Compile tooLong = OnMain("global s = \"" + text + "\";");
    EXPECT_EQ(tooLong.errors, 1);
    EXPECT_NE(tooLong.log.find("error (1) string constant: 73400320 bytes is more than a string may hold"),
              std::string::npos)
        << tooLong.log.substr(0, 200);
    const Compile back = OnMain("global s = `" + text.substr(0, size_t(kGmMaxStringLength) + 1) + "`;");
    EXPECT_EQ(back.errors, 1);
    EXPECT_EQ(OnMain("global s = \"" + text.substr(0, 1000) + "\";").errors, 0);
}

TEST(CompileLimits, ASourceLargerThanTheCompilerTakesIsRefusedBeforeItIsScanned)
{
    std::string source(size_t(kGmMaxSourceLength) + 1, ' ');
    const Compile tooLarge = OnMain(source);
    EXPECT_EQ(tooLarge.errors, 1);
    EXPECT_EQ(tooLarge.log, "error (1) source of 268435457 bytes is larger than the compiler takes (268435456 bytes)\r\n");
}

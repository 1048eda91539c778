// Native code that runs script at once (doString, state exit functions, sort
// comparators, script operators) nests native frames, and value text descends
// into arrays: scripts that do either without end fail in their own thread
// ("stack overflow") or print "...", on the main thread and on a job-manager
// worker thread with its 256 KiB stack alike.
#include "engine/core/job_manager.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string* g_out = nullptr;

int Print(gmThread* t)
{
    char buffer[2048];
    const gmVariable v = t->GetNumParams() > 0 ? *t->Param(0) : gmVariable();
    *g_out += v.GetTextOrFormat(t->GetMachine(), buffer, sizeof(buffer));
    *g_out += "\n";
    return GM_OK;
}

struct CaseRun {
    std::string name;
    std::string out;
    std::string log;
};

// Runs tests/script/gm/NAME.gm as gmrun runs it, frame by frame.
void RunCase(void* user, i32)
{
    CaseRun& run = *static_cast<CaseRun*>(user);
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/script/gm/" + run.name + ".gm");
    std::stringstream source;
    source << in.rdbuf();
    g_out = &run.out;
    gmMachine m;
    RegisterStandardScriptLibraries(&m);
    static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
    m.AddFunctionTable(kPrint, 1);
    EXPECT_EQ(m.RunSource(source.str().c_str(), nullptr, false, run.name.c_str()), 0);
    for (int frame = 0; frame < 100 && m.ThreadCount() > 0; ++frame) RunScriptFrame(&m, kScriptMillisecondsPerTick);
    EXPECT_EQ(m.ThreadCount(), 0);
    bool restart = true;
    while (const char* line = m.GetLog().NextLine(restart)) run.log += line;
    g_out = nullptr;
}

}  // namespace

TEST(gmNesting, EndlessNestingFailsInItsThreadOnTheMainThreadAndOnAWorker)
{
    orm::JobManager_c* jobs = orm::JobManager_c::Create(1);
    ASSERT_NE(jobs, nullptr);
    for (const char* name : {"nest_dostring", "nest_state_exit", "nest_sort", "nest_operator", "print_cycles"}) {
        CaseRun main{name, {}, {}};
        RunCase(&main, 0);
        EXPECT_NE(main.out.find("last line"), std::string::npos) << name << "\n" << main.out;
        if (std::string(name) != "print_cycles") {
            EXPECT_NE(main.log.find("stack overflow"), std::string::npos) << name;
        }

        CaseRun worker{name, {}, {}};
        orm::JobCounter_c done;
        jobs->AddJob(0, &RunCase, &worker, 0, &done, name);
        done.Wait();
        EXPECT_EQ(worker.out, main.out) << name;
        EXPECT_EQ(worker.log, main.log) << name;
    }
    delete jobs;
}

// A child process saves over and over while this test kills it with SIGKILL at
// random moments; every time, the save that remains must load and be one of the
// complete saves, never older than the last one seen.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "engine/savedata/save_storage.h"
#include "tests/savedata/save_test_util.h"

extern char** environ;

using savetest::Collector;
using savetest::DataHome;
using savetest::PumpUntil;

namespace {

constexpr int kReportFd = 100;
constexpr const char* kChildGenerationVar = "ORM_SAVE_KILL_GENERATION";

// Generation g: 8 bytes of g, then bytes that depend on g and the position; the
// size varies too, so a mix of two saves cannot pass for either.
std::string GenerationPayload(uint64_t g) {
    const size_t size = 300000 + (g % 7) * 40000;
    std::string s = savetest::Pattern(size, static_cast<unsigned>(g * 31));
    std::memcpy(s.data(), &g, sizeof(g));
    return s;
}

bool IsGenerationPayload(const std::string& payload, uint64_t* g) {
    if (payload.size() < sizeof(uint64_t)) return false;
    std::memcpy(g, payload.data(), sizeof(*g));
    return payload == GenerationPayload(*g);
}

// Loads "slot"; the generation found, or -1 when it does not load or is not a
// complete save.
int64_t LoadGeneration(orm::SaveDataManager_c& manager, int level) {
    Collector c;
    manager.RequestLoad(c.Params("slot", level), nullptr);
    if (!PumpUntil(manager, c, 1) || c.done[0].info.resultCode != 0 || !c.done[0].data) return -1;
    orm::SaveDataBuffer_c* b = c.done[0].data.Get();
    std::string payload(reinterpret_cast<char*>(b->GetPayload()), static_cast<size_t>(b->GetPayloadSize()));
    uint64_t g = 0;
    return IsGenerationPayload(payload, &g) ? static_cast<int64_t>(g) : -1;
}

pid_t SpawnChild(uint64_t firstGeneration, int reportWrite) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, reportWrite, kReportFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kChildGenerationVar, std::strlen(kChildGenerationVar)) != 0) env.push_back(*e);
    env.push_back(std::string(kChildGenerationVar) + "=" + std::to_string(firstGeneration));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=SaveDataKill.DISABLED_ChildSavesUntilKilled";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe.data(), filter.data(), disabled.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

// Run only as the child of the test below.
TEST(SaveDataKill, DISABLED_ChildSavesUntilKilled) {
    const char* first = std::getenv(kChildGenerationVar);
    if (!first) GTEST_SKIP();
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    Collector c;
    for (uint64_t g = std::strtoull(first, nullptr, 10);; ++g) {
        const size_t n = c.done.size();
        manager.RequestSave(c.Params("slot", static_cast<int>(g % 2)), savetest::BufferOf(GenerationPayload(g)));
        ASSERT_TRUE(PumpUntil(manager, c, n + 1));
        ASSERT_EQ(c.done[n].info.resultCode, 0);
        const char done = 's';
        if (write(kReportFd, &done, 1) != 1) return;
    }
}

TEST(SaveDataKill, KilledWhileSavingLeavesALoadableSave) {
    DataHome home;
    orm::Win7SaveDataManager_c manager;
    ASSERT_TRUE(manager.StartWorker());
    {
        Collector c;
        manager.RequestSave(c.Params("slot"), savetest::BufferOf(GenerationPayload(0)));
        ASSERT_TRUE(PumpUntil(manager, c, 1));
        ASSERT_EQ(c.done[0].info.resultCode, 0);
    }
    std::mt19937 random(12345);
    int64_t lastSeen = 0;
    int changed = 0;
    constexpr int kKills = 20;
    for (int round = 1; round <= kKills; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
        const pid_t pid = SpawnChild(static_cast<uint64_t>(round) * 1000000, pipeFds[1]);
        close(pipeFds[1]);
        ASSERT_GT(pid, 0);
        // Wait until the child has finished at least one save (it is then in its
        // loop), then let it run on for a random time and kill it.
        char got = 0;
        pollfd p{pipeFds[0], POLLIN, 0};
        const bool started = poll(&p, 1, 60000) == 1 && read(pipeFds[0], &got, 1) == 1;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(pipeFds[0]);
        ASSERT_TRUE(started) << "round " << round;

        const int64_t g = LoadGeneration(manager, round % 2);
        ASSERT_GE(g, lastSeen) << "round " << round << ": the save does not load or went back";
        // The child had finished a save of its own before it was killed.
        EXPECT_GE(g, static_cast<int64_t>(round) * 1000000) << "round " << round;
        if (g != lastSeen) ++changed;
        lastSeen = g;
    }
    EXPECT_GT(changed, 0);
    // Whatever half-written temporary files the kills left are not saves.
    orm::Array<orm::String_c> names;
    ASSERT_TRUE(manager.ListSaveFiles("Marrowbright", &names));
    ASSERT_EQ(names.Size(), 1);
    EXPECT_STREQ(names[0].CStr(), "slot");
}

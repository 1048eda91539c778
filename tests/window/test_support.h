// Shared helpers of the window and run-loop tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/framework/app_services.h"
#include "engine/framework/frame_clock.h"
#include "tests/common/scratch.h"
#include "tests/common/test_tools.h"

namespace wtest {

// A private configuration folder for the placement file (removed when the
// test process ends).
inline std::string MakeConfigHome() {
    const std::string dir = testscratch::MakeFolder("window_test_");
    EXPECT_NE(dir, "");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return dir;
}

// The run loop's Run ends by deleting the engine; every test starts with one.
inline orm::Engine_c* EnsureEngine() {
    if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
    orm::GetEngine()->SetQuitRequested(false);
    return orm::GetEngine();
}

// A counter that moves only when the limiter waits: loops run at full speed.
struct FastClock final : framework::FrameClock_i {
    u64 now = 1;
    u64 Frequency() override { return 1000000000ull; }
    u64 Now() override { return now; }
    void Sleep(u64 ticks) override { now += ticks; }
    void Yield() override { now += 1000; }
};

// Re-runs the calling test in a child under a fresh X server of its own. Returns true in the
// child (which runs the test body); in the parent it checks the child's result.
inline bool UnderXvfb() {
    if (getenv("WINDOW_TEST_IN_XVFB")) return true;
    const std::string missing = testtools::Missing({testtools::Xvfb(), testtools::Xauth()});
    if (!missing.empty()) {
        ADD_FAILURE() << missing;
        return false;
    }
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    EXPECT_GT(n, 0);
    if (n <= 0) return false;
    self[n] = 0;
    int status = -1;
    const bool started = framework::RunProcess({"bash", testtools::XvfbRunScript(), "-s", "-screen 0 1280x720x24", "env",
                                                "-u", "SDL_VIDEODRIVER", "WINDOW_TEST_IN_XVFB=1", self, filter},
                                               true, &status);
    EXPECT_TRUE(started);
    EXPECT_EQ(status, 0) << "the test failed under Xvfb (status 70: the server did not start)";
    return false;
}

}  // namespace wtest

// A native call that lets a C++ exception out ends only the script thread that
// made it. gmrun runs under an address-space limit a script whose thread makes
// tile worlds (each grid mapped whole) and keeps them until the system refuses
// one: the refusal (std::bad_alloc out of the world's constructor) ended the
// process with "terminate called"; now one line names the call and what it
// threw, the making thread ends, and the main thread goes on and can still
// make a world once the others are dropped. The limit is the smallest (in
// steps of 128 MiB) under which gmrun starts and the script runs to its end,
// so that the worlds made before the refusal stay few, whatever this
// machine's gmrun needs to start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/common/gm_cases.h"
#include "tests/common/scratch.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NATIVE_EXCEPTION_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NATIVE_EXCEPTION_TEST_SANITIZED 1
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = R"(global kept = {};
global made = 0;
global Make = function() {
    global made;
    while (made < 1000) {
        kept[made] = K.NewTileWorldPhysical(2040, 2040, made + 1);
        made = made + 1;
    }
    print("every world was made");
};
local id = thread(Make);
while (threadIsAlive(id)) { yield(); }
print("the main thread goes on");
global kept = null;
sysCollectGarbage(true);
local small = K.NewTileWorldPhysical(8, 8, 1);
print("a small world afterwards: " + typeName(small));
)";

TEST(NativeExceptionTest, MemoryTheSystemRefusesInANativeEndsOnlyItsThread) {
#ifdef NATIVE_EXCEPTION_TEST_SANITIZED
    GTEST_SKIP() << "a sanitizer's shadow memory does not fit in an address-space limit";
#else
    const fs::path prlimit = "/usr/bin/prlimit";
    ASSERT_TRUE(fs::exists(prlimit)) << "util-linux's prlimit is missing";
    const std::string dir = testscratch::MakeFolder("native_exception_");
    ASSERT_FALSE(dir.empty());
    const fs::path work = fs::path(dir) / "work";
    fs::create_directories(work);
    const fs::path script = work / "worlds.gm";
    std::ofstream(script) << kScript;
    // Too small a limit keeps gmrun from starting (or from reaching the end);
    // no core is written for those tries.
    gmcases::RunResult r;
    for (unsigned long long mib = 512; mib <= 8192; mib += 128) {
        r = gmcases::RunGmrunIn(work, dir, script,
                                {"--as=" + std::to_string(mib << 20), "--core=0",
                                 std::string(TEST_BIN_DIR) + "/gmrun", "--game"},
                                prlimit);
        if (r.out.find("the main thread goes on") != std::string::npos) break;
    }
    // A thread ended by a script error makes gmrun answer 1.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "the main thread goes on\na small world afterwards: TileWorldPhysical\n");
    EXPECT_NE(r.err.find("K.NewTileWorldPhysical() failed: it threw std::bad_alloc (out of memory)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
#endif
}

}  // namespace

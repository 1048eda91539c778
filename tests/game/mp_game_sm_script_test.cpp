// The multiplayer state machine's script type seen from native code: what its
// checksum argument stores, and its random draws against an independent
// implementation of the run-time generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/varrow_netservices/gm_MPGameSM.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/common/gm_cases.h"
#include "tests/net/net_test_util.h"

namespace {

using varrow_netservices::GmMPGameSM;

TEST(MPGameSMScript, TheChecksumArgumentFoldsItsHighHalfIntoSixteenBits) {
    gmMachine machine;
    varrow_netservices::RegisterMPGameSMLibrary(&machine);
    ASSERT_EQ(machine.RunSource("global sm = orm.NewMPGameSM();"), 0);
    GmMPGameSM* sm = StrongWrapper<GmMPGameSM>::FromVariable(&machine, machine.GetGlobals()->GetByName(&machine, "sm"));
    ASSERT_NE(sm, nullptr);
    struct Case {
        const char* argument;
        u16 stored;
    };
    for (const Case& c : std::vector<Case>{{"65537.0", 2},         // 0x10001: 1 + 0x10001
                                           {"65537", 2},           // an int goes through a float
                                           {"1.9", 1},             // truncated
                                           {"0x12345", 0x2346},    // 1 + 0x12345, kept to 16 bits
                                           {"-1", 0xFFFE},         // 0xFFFF + 0xFFFFFFFF
                                           {"3000000000.0", 0x7FFE}}) {  // saturated: 0x7FFF + 0x7FFFFFFF
        const std::string source = std::string("sm.SetLightWeightChecksum(") + c.argument + ");";
        ASSERT_EQ(machine.RunSource(source.c_str()), 0) << source;
            EXPECT_EQ(sm->GetLightWeightChecksum(), c.stored) << c.argument;
    }
}

TEST(MPGameSMScript, ThousandDrawsFromSeedZeroMatchAnIndependentGenerator) {
    const std::string dir = std::string(TEST_SOURCE_DIR) + "/tests/game/";
    int status = -1;
    const std::string expected = nettest::Capture(std::string(nettest::kPython) + " " + dir + "mp_safe_random.py", &status);
    ASSERT_EQ(status, 0);
    const gmcases::RunResult run = gmcases::RunGmrun(dir + "mp_safe_random.gm", {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1000);
    EXPECT_EQ(run.out, expected);
}

}  // namespace

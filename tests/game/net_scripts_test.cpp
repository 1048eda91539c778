// Script cases of the online services: every tests/game/net/NAME.gm runs
// through `gmrun --net` (see tests/common/gm_cases.h) with the LAN back end,
// each in a folder of its own with no store configured and a player address
// of its own (nettest::LoopbackBlock), so that cases running at once, in this
// run or another, never bind one UDP port.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/gm_cases.h"
#include "tests/net/net_test_util.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "net";

class NetScript : public ::testing::TestWithParam<std::string> {};

TEST_P(NetScript, RunsAsExpected) {
    ::unsetenv("VARROW_STORE_DIR");
    const nettest::LoopbackBlock block;
    ASSERT_TRUE(block.Claimed());
    const std::string config =
        "<namespace Name=\"OrmNetService\">\n  <string Player1=\"" + block.Endpoint(1) + "\"/>\n</namespace>\n";
    gmcases::CheckCase(kCaseDir, GetParam(), {"--net"}, {{"Config.xml", config}});
}

INSTANTIATE_TEST_SUITE_P(Cases, NetScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

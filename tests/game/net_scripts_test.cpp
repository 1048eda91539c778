// Script cases of the online services: every tests/game/net/NAME.gm runs
// through `gmrun --net` (see tests/common/gm_cases.h) with the LAN back end,
// each in a folder of its own with no store configured.
#include <cstdlib>

#include "tests/common/gm_cases.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "net";

class NetScript : public ::testing::TestWithParam<std::string> {};

TEST_P(NetScript, RunsAsExpected) {
    ::unsetenv("VARROW_STORE_DIR");
    gmcases::CheckCase(kCaseDir, GetParam(), {"--net"});
}

INSTANTIATE_TEST_SUITE_P(Cases, NetScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

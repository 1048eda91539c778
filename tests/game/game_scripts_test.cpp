// Script cases of the game's libraries: every tests/game/gm/NAME.gm runs
// through `gmrun --game` (see tests/common/gm_cases.h), with the game's script
// set-up.
#include "tests/common/gm_cases.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "gm";

class GameScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GameScript, RunsAsExpected) { gmcases::CheckCase(kCaseDir, GetParam(), {"--game"}); }

INSTANTIATE_TEST_SUITE_P(Cases, GameScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

// Script cases of the machine and its standard libraries: every
// tests/script/gm/NAME.gm runs through gmrun (see tests/common/gm_cases.h),
// and again from its compiled library (gmrun --library) with the same
// expectations.
#include "tests/common/gm_cases.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "script" / "gm";

class GmScript : public ::testing::TestWithParam<std::string> {};

TEST_P(GmScript, RunsAsExpected) { gmcases::CheckCase(kCaseDir, GetParam(), {}); }
TEST_P(GmScript, RunsFromCompiledLibrary) { gmcases::CheckCase(kCaseDir, GetParam(), {"--library"}); }

INSTANTIATE_TEST_SUITE_P(Cases, GmScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

// Script cases of the console library: gmrun --console writes every line the
// console adds to standard output with its level and tag.
#include <gtest/gtest.h>

#include "tests/common/gm_cases.h"

namespace {

const gmcases::fs::path kCaseDir = gmcases::fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "gm_console";

class ConsoleScript : public ::testing::TestWithParam<std::string> {};

TEST_P(ConsoleScript, RunsAsExpected) { gmcases::CheckCase(kCaseDir, GetParam(), {"--console"}); }

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleScript, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const auto& info) { return info.param; });

}  // namespace

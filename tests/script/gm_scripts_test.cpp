// Script cases: every tests/script/gm/NAME.gm runs through gmrun. NAME.expected
// holds the expected standard output; optional NAME.stderr the expected
// standard error (line breaks compared without "\r"); optional NAME.status the
// expected exit status (0 when absent). A new case is a new file pair. Every
// case also runs from its compiled library (gmrun --library) with the same
// expectations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kCaseDir = fs::path(TEST_SOURCE_DIR) / "tests" / "script" / "gm";

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCaseDir))
        if (entry.path().extension() == ".gm") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadText(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

RunResult RunGmrun(const fs::path& script, bool viaLibrary)
{
    RunResult result;
    const fs::path dir = fs::temp_directory_path() / ("gm_scripts_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path outPath = dir / (script.stem().string() + ".out");
    const fs::path errPath = dir / (script.stem().string() + ".err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Each run works in its own folder: cases that make files do not meet.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const std::string tool = std::string(TEST_BIN_DIR) + "/gmrun";
    const std::string arg = script.string();
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    std::string flag = "--library";
    if (viaLibrary) argv.push_back(flag.data());
    argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    }
    posix_spawn_file_actions_destroy(&actions);
    ReadText(outPath, result.out);
    ReadText(errPath, result.err);
    fs::remove_all(dir);
    return result;
}

class GmScript : public ::testing::TestWithParam<std::string> {
protected:
    void Check(bool viaLibrary);
};

TEST_P(GmScript, RunsAsExpected) { Check(false); }
TEST_P(GmScript, RunsFromCompiledLibrary) { Check(true); }

void GmScript::Check(bool viaLibrary)
{
    const std::string name = GetParam();
    const RunResult run = RunGmrun(kCaseDir / (name + ".gm"), viaLibrary);

    std::string expectedOut;
    ASSERT_TRUE(ReadText(kCaseDir / (name + ".expected"), expectedOut)) << "missing " << name << ".expected";
    int expectedStatus = 0;
    std::string statusText;
    if (ReadText(kCaseDir / (name + ".status"), statusText)) expectedStatus = std::stoi(statusText);
    std::string expectedErr;
    const bool checkErr = ReadText(kCaseDir / (name + ".stderr"), expectedErr);

    EXPECT_EQ(run.status, expectedStatus) << "stderr:\n" << run.err;
    EXPECT_EQ(run.out, expectedOut);
    if (checkErr) {
        EXPECT_EQ(WithoutCarriageReturns(run.err), WithoutCarriageReturns(expectedErr));
    } else if (expectedStatus == 0) {
        EXPECT_EQ(run.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GmScript, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

// Script cases: every DIR/NAME.gm runs through gmrun in a folder of its own.
// NAME.expected holds the expected standard output; optional NAME.stderr the
// expected standard error (line breaks compared without "\r"); optional
// NAME.status the expected exit status (0 when absent). A new case is a new
// file pair.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace gmcases {

namespace fs = std::filesystem;

inline std::vector<std::string> CaseNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".gm") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline bool ReadText(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

inline std::string WithoutCarriageReturns(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;  // the child's peak resident size
};

// Runs gmrun (or the program given) with the given options on a script in
// workDir; its output goes to files in outDir. The program is started through
// child_peak, so that its peak resident size is its own, not this test
// process's (which a child started straight from here would inherit).
inline RunResult RunGmrunIn(const fs::path& workDir, const fs::path& outDir, const fs::path& script,
                            const std::vector<std::string>& options, const fs::path& program = {})
{
    RunResult result;
    const fs::path outPath = outDir / (script.stem().string() + ".out");
    const fs::path errPath = outDir / (script.stem().string() + ".err");
    const fs::path peakPath = outDir / (script.stem().string() + ".peak");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    const std::string measure = std::string(TEST_BIN_DIR) + "/child_peak";
    const std::string peak = peakPath.string();
    const std::string tool = program.empty() ? std::string(TEST_BIN_DIR) + "/gmrun" : program.string();
    const std::string arg = script.string();
    std::vector<std::string> words = options;
    std::vector<char*> argv{const_cast<char*>(measure.c_str()), const_cast<char*>(peak.c_str()),
                            const_cast<char*>(tool.c_str())};
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, measure.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int wstatus = 0;
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        std::ifstream(peakPath) >> result.peakKiB;
    }
    posix_spawn_file_actions_destroy(&actions);
    ReadText(outPath, result.out);
    ReadText(errPath, result.err);
    fs::remove(outPath);
    fs::remove(errPath);
    fs::remove(peakPath);
    return result;
}

// Files a case finds in its working folder: name and text.
using WorkFiles = std::vector<std::pair<std::string, std::string>>;

// Runs gmrun with the given options on a script, in a scratch folder that is
// removed afterwards (holding the given files; a name may hold folders).
inline RunResult RunGmrun(const fs::path& script, const std::vector<std::string>& options, const WorkFiles& files = {})
{
    // Each run works in a folder made for it alone (not one named after this
    // process, which a killed run of another process with that id left):
    // cases that make files do not meet.
    std::string pattern = (fs::temp_directory_path() / "gm_cases_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        RunResult failed;
        failed.err = "cannot make a scratch folder in " + fs::temp_directory_path().string();
        return failed;
    }
    const fs::path dir = pattern;
    const fs::path workDir = dir / "work";
    fs::create_directories(workDir);
    for (const auto& [name, text] : files) {
        fs::create_directories((workDir / name).parent_path());
        std::ofstream(workDir / name, std::ios::binary) << text;
    }
    RunResult result = RunGmrunIn(workDir, dir, script, options);
    fs::remove_all(dir);
    return result;
}

// Script errors of bound functions name the C++ source line they come from
// ("*** error FILE:LINE"); expectations write that line as "*** error SITE".
inline std::string WithoutErrorSites(std::string text)
{
    const std::string prefix = "*** error ";
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        const size_t start = at + prefix.size();
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const size_t colon = text.rfind(':', end);
        const bool site = colon != std::string::npos && colon > start && colon + 1 < end &&
                          text.find(' ', start) > end &&
                          text.find_first_not_of("0123456789", colon + 1) >= end;
        if (site) text.replace(start, end - start, "SITE");
        at = start;
    }
    return text;
}

// Checks a run of DIR/NAME.gm against the case's expectation files.
inline void CheckRun(const fs::path& dir, const std::string& name, const RunResult& run)
{
    std::string expectedOut;
    ASSERT_TRUE(ReadText(dir / (name + ".expected"), expectedOut)) << "missing " << name << ".expected";
    int expectedStatus = 0;
    std::string statusText;
    if (ReadText(dir / (name + ".status"), statusText)) expectedStatus = std::stoi(statusText);
    std::string expectedErr;
    const bool checkErr = ReadText(dir / (name + ".stderr"), expectedErr);

    EXPECT_EQ(run.status, expectedStatus) << "stderr:\n" << run.err;
    EXPECT_EQ(run.out, expectedOut);
    if (checkErr) {
        EXPECT_EQ(WithoutErrorSites(WithoutCarriageReturns(run.err)), WithoutCarriageReturns(expectedErr));
    } else if (expectedStatus == 0) {
        EXPECT_EQ(run.err, "");
    }
}

// Runs DIR/NAME.gm and checks it against its expectation files.
inline void CheckCase(const fs::path& dir, const std::string& name, const std::vector<std::string>& options,
                      const WorkFiles& files = {})
{
    CheckRun(dir, name, RunGmrun(dir / (name + ".gm"), options, files));
}

}  // namespace gmcases

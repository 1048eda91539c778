// The whole-or-nothing check of a writer of whole files. The writer writes a
// first version; then the second while the fault hook fails each step of the
// write path in turn (the 1st, 2nd... write call, the file sync, the rename)
// until the writer gets through without meeting the fault. After every failure
// the writer must have reported it, the file must be exactly the first
// version and the folder must hold no leftover; without a fault the file is
// exactly the second version. Each step must have been met at least once, so
// a writer that goes around the write path fails the check.
#pragma once
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "engine/file/file_faults.h"
#include "tests/engine/file_test_util.h"

namespace wholefile {

struct Step_s {
    orm::FileFaultStep_e step;
    const char* name;
    int error;
    const char* errorName;
};
inline constexpr Step_s kSteps[] = {
    {orm::kFaultWrite, "write", ENOSPC, "ENOSPC"},
    {orm::kFaultSync, "sync", EIO, "EIO"},
    {orm::kFaultRename, "rename", EIO, "EIO"},
};
inline constexpr int kMaxCalls = 64;

inline std::string Contents(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return "<no file>";
    return filetest::ReadHostFile(path);
}

inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

inline std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

// write(version) writes version 1 or 2 of the file at path (a host path) and
// answers whether the writer reported success.
// view, when given, turns a file's bytes into what must match (a save's
// header holds the time it was made, which differs from write to write).
using View_t = std::function<std::string(const std::string&)>;

inline void CheckInProcess(const std::string& path, const std::function<bool(int)>& write, const View_t& view = {}) {
    auto Contents = [&](const std::string& p) {
        const std::string bytes = wholefile::Contents(p);
        return view && bytes != "<no file>" ? view(bytes) : bytes;
    };
    orm::ClearFileFaults();
    ASSERT_TRUE(write(2)) << "the second version without a fault";
    const std::string second = Contents(path);
    ASSERT_TRUE(write(1)) << "the first version";
    const std::string first = Contents(path);
    ASSERT_NE(first, second) << "the two versions must differ";
    const std::set<std::string> entries = Entries(FolderOf(path));
    for (const Step_s& s : kSteps) {
        bool through = false;
        for (int n = 1; n <= kMaxCalls && !through; ++n) {
            orm::SetFileFault(s.step, n, s.error);
            const bool ok = write(2);
            const bool met = orm::GetFileFaultCalls(s.step) >= n;
            orm::ClearFileFaults();
            if (!met) {
                EXPECT_GE(n, 2) << "the writer never reached the " << s.name << " step";
                EXPECT_TRUE(ok) << s.name << " " << n << ": no fault met, yet the write failed";
                EXPECT_EQ(Contents(path), second);
                ASSERT_TRUE(write(1));
                through = true;
                break;
            }
            EXPECT_FALSE(ok) << "failing " << s.name << " call " << n << " with " << s.errorName
                             << " was reported as success";
            EXPECT_EQ(Contents(path), first) << "failing " << s.name << " call " << n;
            EXPECT_EQ(Entries(FolderOf(path)), entries) << "a leftover after failing " << s.name << " call " << n;
        }
        EXPECT_TRUE(through) << s.name << ": still failing after " << kMaxCalls << " calls";
    }
    ASSERT_TRUE(write(2));
    EXPECT_EQ(Contents(path), second);
}

// The same for a tool in another process: run(version, fault) runs it with
// MARROW_FILE_FAULT set to fault (empty: unset) and answers whether it
// reported success (exit status 0, say). A run that meets no fault succeeds.
inline void CheckTool(const std::string& path, const std::function<bool(int, const std::string&)>& run) {
    ASSERT_TRUE(run(2, "")) << "the second version without a fault";
    const std::string second = Contents(path);
    ASSERT_TRUE(run(1, "")) << "the first version";
    const std::string first = Contents(path);
    ASSERT_NE(first, second) << "the two versions must differ";
    const std::set<std::string> entries = Entries(FolderOf(path));
    for (const Step_s& s : kSteps) {
        bool through = false;
        for (int n = 1; n <= kMaxCalls && !through; ++n) {
            const std::string fault = std::string(s.name) + ":" + std::to_string(n) + ":" + s.errorName;
            if (run(2, fault)) {
                EXPECT_GE(n, 2) << "the tool never reached the " << s.name << " step";
                EXPECT_EQ(Contents(path), second);
                ASSERT_TRUE(run(1, ""));
                through = true;
                break;
            }
            EXPECT_EQ(Contents(path), first) << "failing " << fault;
            EXPECT_EQ(Entries(FolderOf(path)), entries) << "a leftover after failing " << fault;
        }
        EXPECT_TRUE(through) << s.name << ": still failing after " << kMaxCalls << " calls";
    }
    ASSERT_TRUE(run(2, ""));
    EXPECT_EQ(Contents(path), second);
}

}  // namespace wholefile

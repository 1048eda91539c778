// Scratch folders of a test process under the temporary folder ($TMPDIR or
// /tmp). Each goes, with whatever was written into it, when the process ends,
// so that a test run leaves nothing behind.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace testscratch {

class Folders {
public:
    static Folders& Get() {
        static Folders folders;
        return folders;
    }
    ~Folders() {
        for (const std::string& dir : m_made) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    void Add(const std::string& dir) { m_made.push_back(dir); }

private:
    std::vector<std::string> m_made;
};

// A new folder named prefix + six random characters; empty when none can be
// made.
inline std::string MakeFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return {};
    Folders::Get().Add(pattern);
    return pattern;
}

}  // namespace testscratch

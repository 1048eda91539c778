// Shared helpers of the file-layer tests: a scratch directory and shell calls.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace filetest {

// A fresh directory under the system temp folder, removed at the end.
class TempDir {
public:
    // mkdtemp replaces the XXXXXX in place with a unique name and creates that directory. On
    // failure path_ stays empty, and the destructor then removes nothing.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ormfiles.XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path_ = made ? made : "";
    }
    ~TempDir() {
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

private:
    std::string path_;
};

// Returns the raw std::system status; callers treat only 0 as success.
inline int Shell(const std::string& command) { return std::system(command.c_str()); }

// command -v succeeds only if the tool is found. Its output is discarded.
inline bool HaveTool(const char* tool) { return Shell(std::string("command -v ") + tool + " >/dev/null 2>&1") == 0; }

inline std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Wraps the text in single quotes for the shell, turning each embedded quote into '\'' (close,
// escaped quote, reopen). For example, a'b becomes 'a'\''b'.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace filetest

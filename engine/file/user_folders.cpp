/*
 * Makes each missing folder of an absolute path, root first, and reports a path's failure on the
 * debug output only the first time; the mutex guards the shared set of reported paths.
 */
#include "engine/file/user_folders.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <set>

#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"

namespace orm {

namespace {

std::mutex g_reportedMutex;
std::set<std::string>& Reported() {
    static std::set<std::string> reported;
    return reported;
}

// Always returns false, so callers can return it directly; a path already in the set is not
// reported again.
bool Fail(const std::string& path, const std::string& folder, const char* purpose, int error) {
    {
        std::lock_guard<std::mutex> lock(g_reportedMutex);
        if (!Reported().insert(path).second) return false;
    }
    DebugPrintf("The folder `%s` for %s could not be made: `%s`: %s\n", ShownInLine(path).c_str(),
                purpose ? purpose : "the game", ShownInLine(folder).c_str(), std::strerror(error));
    return false;
}

}  // namespace

bool MakeUserFolders(const std::string& path, const char* purpose) {
    if (path.empty() || path[0] != '/') return Fail(path, path, purpose, ENOENT);
    // pos reaches path.size() so the whole path is made last: "/a/b" tries "/a", then "/a/b".
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        if (path[pos - 1] == '/') continue;  // "//" or a trailing "/"
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) == 0) continue;
        const int error = errno;
        struct stat st;
        // When mkdir fails, something may already be there: a folder is fine, anything else is
        // reported as ENOTDIR.
        if (::stat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            return Fail(path, part, purpose, ENOTDIR);
        }
        return Fail(path, part, purpose, error);
    }
    return true;
}

}  // namespace orm

#include "engine/file/tree_delete_guard.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/virtual_path.h"

namespace orm {

namespace {

std::string CurrentFolder() {
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof(folder)) ? std::string(folder) : std::string();
}

struct KeptFolders_s {
    std::mutex lock;
    std::string gameFolder;
    bool gameFolderNoted = false;
    struct Kept_s {
        std::string (*where)();
        const char* name;
    };
    std::vector<Kept_s> kept;
    void (*writeLine)(const char* text, size_t length) = nullptr;
};

KeptFolders_s& Kept() {
    static KeptFolders_s kept;
    return kept;
}

// The working folder the process started in stands for the game folder until
// the engine notes its own.
[[maybe_unused]] const bool g_startFolderTaken = [] {
    KeptFolders_s& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (!kept.gameFolderNoted) kept.gameFolder = CurrentFolder();
    return true;
}();

std::string Slashed(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// An absolute path with "//", "." and ".." folded and no '/' at its end but
// the root's.
std::string Folded(const std::string& absolute) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= absolute.size();) {
        size_t end = absolute.find('/', at);
        if (end == std::string::npos) end = absolute.size();
        const std::string part = absolute.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// Where a folder lies, as realpath finds it; for one that is not there (yet),
// its deepest folder that is, found so, and the rest as written, folded.
std::string FolderPlace(const std::string& path) {
    if (path.empty()) return path;
    const std::string whole = Folded(path[0] == '/' ? path : CurrentFolder() + "/" + path);
    std::string at = whole, rest;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(at.c_str(), real)) return Folded(std::string(real) + rest);
        if (at == "/") return whole;
        const size_t slash = at.rfind('/');
        rest = at.substr(slash) + rest;
        at = slash == 0 ? "/" : at.substr(0, slash);
    }
}

struct Place_s {
    std::string place;
    const char* name;
};

std::vector<Place_s> KeptPlaces() {
    std::string game;
    std::vector<KeptFolders_s::Kept_s> registered;
    {
        KeptFolders_s& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        game = kept.gameFolder;
        registered = kept.kept;
    }
    std::vector<Place_s> out;
    auto add = [&out](const std::string& raw, const char* name) {
        if (!raw.empty()) out.push_back({FolderPlace(raw), name});
    };
    add(CurrentFolder(), "the working folder");
    add(game, "the game folder");
    for (const KeptFolders_s::Kept_s& k : registered) add(k.where(), k.name);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') add(home, "the home folder");
    return out;
}

void SayLine(const char* call, const char* path, const char* what, const std::string& why) {
    const std::string line =
        std::string(call) + ": `" + ShownInLine(path ? path : "") + "` " + what + ": " + why + "\n";
    void (*write)(const char*, size_t);
    {
        KeptFolders_s& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        write = kept.writeLine;
    }
    if (write) {
        write(line.data(), line.size());
        return;
    }
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = ::write(2, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

namespace tree_delete_rules {

std::string TextRefusal(const std::string& text, const char* whenEmpty) {
    if (text.empty()) return whenEmpty;
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '/') --end;
    if (end == 0) return "`/` is the root folder";
    const size_t slash = text.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string last = text.substr(begin, end - begin);
    if (last == "." || last == "..") return "a path ending in `.` or `..` names no folder of its own";
    return std::string();
}

bool ClimbsOut(const std::string& path, const std::string& folder) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base.empty() || path.compare(0, base.size(), base) != 0) return false;
    if (path.size() > base.size() && path[base.size()] != '/' && base != "/") return false;
    int depth = 0;
    for (size_t at = base.size(); at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) return true;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return false;
}

std::string HostRefusal(const std::string& hostPath) {
    const std::string host = hostPath.empty() ? std::string(".") : hostPath;
    struct stat st;
    if (::lstat(host.c_str(), &st) != 0) return std::string();  // nothing there to delete
    char real[PATH_MAX];
    if (!::realpath(host.c_str(), real)) {
        // A link that names nothing holds no folder: at most the link goes.
        if (errno == ENOENT || errno == ENOTDIR) return std::string();
        return std::string("where it lies cannot be found (") + std::strerror(errno) + ")";
    }
    const std::string folder = real;
    for (const Place_s& kept : KeptPlaces()) {
        if (kept.place == folder) return std::string("it is ") + kept.name;
        const bool above = folder == "/" || (kept.place.size() > folder.size() &&
                                             kept.place.compare(0, folder.size(), folder) == 0 &&
                                             kept.place[folder.size()] == '/');
        if (above) return std::string("it holds ") + kept.name;
    }
    return std::string();
}

}  // namespace tree_delete_rules

TreeDeleteCheck_s CheckGamePathTreeDelete(const char* path) {
    using namespace tree_delete_rules;
    TreeDeleteCheck_s check;
    const char* stripped = framework::StripDevicePrefix(path ? path : "");
    check.hostPath = Slashed(framework::MapPath(stripped).c_str());
    check.refusal = TextRefusal(Slashed(stripped), "an empty path names no folder");
    // "/dataplat/" alone is the whole platform data folder, "/raw//" the root.
    const char* inside = framework::PathInVirtualFolder(stripped);
    if (check.refusal.empty() && inside)
        check.refusal = TextRefusal(Slashed(inside), "it names a whole virtual folder, not a folder in it");
    if (check.refusal.empty()) check.refusal = HostRefusal(check.hostPath);
    return check;
}

void NoteGameFolder() {
    const std::string folder = CurrentFolder();
    KeptFolders_s& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.gameFolder = folder;
    kept.gameFolderNoted = true;
}

void KeepFolderWhole(std::string (*where)(), const char* name) {
    if (!where || !name) return;
    KeptFolders_s& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (const KeptFolders_s::Kept_s& k : kept.kept)
        if (k.where == where) return;
    kept.kept.push_back({where, name});
}

void SayTreeDeleteRefused(const char* call, const char* path, const std::string& why) {
    SayLine(call, path, "not deleted", why);
}

void SayTreeDeletePartial(const char* call, const char* path, const std::string& what) {
    SayLine(call, path, "only partly deleted", what);
}

void SetTreeDeleteLineWriter(void (*write)(const char* text, size_t length)) {
    KeptFolders_s& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.writeLine = write;
}

}  // namespace orm

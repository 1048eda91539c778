#include "engine/file/tree_delete_guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/file_faults.h"
#include "engine/file/virtual_path.h"

namespace orm {

namespace {

// Folders deeper than this below the folder named are left.
constexpr int kMaxDepth = 512;
// Folders above a kept one, looked at up to the root (a bound, not a limit
// any real tree meets).
constexpr int kMaxLevelsUp = 4096;

std::string CurrentFolder() {
    char folder[PATH_MAX];
    return ::getcwd(folder, sizeof(folder)) ? std::string(folder) : std::string();
}

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

int OpenFolderAt(int at, const char* path) { return ::openat(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC); }

struct KeptFolders_s {
    std::mutex lock;
    std::string gameFolder;
    int gameFd = -1;  // held open once noted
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
    if (kept.gameFd < 0) kept.gameFolder = CurrentFolder();
    return true;
}();

std::string Slashed(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The parts of a path with "//" and "." dropped and ".." taking the part
// before it away (none above the root).
std::vector<std::string> FoldedParts(const std::string& absolute) {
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
    return parts;
}

std::string Absolute(const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : CurrentFolder() + "/" + path;
}

struct FolderId_s {
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId_s& o) const { return dev == o.dev && ino == o.ino; }
    bool operator<(const FolderId_s& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

FolderId_s IdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

bool IdOfFd(int fd, FolderId_s* id) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    *id = IdOf(st);
    return true;
}

// A kept folder, or one above it.
struct KeptId_s {
    FolderId_s id;
    const char* name;
    bool itself;
};

// The folder a kept path names, open; for one that is not there (yet), its
// deepest folder that is, which holds it (*itself false).
int OpenKeptPlace(const std::string& path, bool* itself) {
    *itself = true;
    int fd = OpenFolderAt(AT_FDCWD, path.c_str());
    if (fd >= 0) return fd;
    *itself = false;
    std::vector<std::string> parts = FoldedParts(Absolute(path));
    while (!parts.empty()) {
        parts.pop_back();
        std::string at;
        for (const std::string& part : parts) at += "/" + part;
        fd = OpenFolderAt(AT_FDCWD, at.empty() ? "/" : at.c_str());
        if (fd >= 0) return fd;
    }
    return -1;
}

// The folder open at fd (which this takes) and every folder above it, as
// ".." leads from it: the folders that hold it, however it is named.
void AddWithFoldersAbove(int fd, const char* name, bool itself, std::vector<KeptId_s>* out) {
    Fd at(fd);
    FolderId_s id;
    if (at.Get() < 0 || !IdOfFd(at.Get(), &id)) return;
    out->push_back({id, name, itself});
    for (int level = 0; level < kMaxLevelsUp; ++level) {
        Fd up(OpenFolderAt(at.Get(), ".."));
        FolderId_s upId;
        if (up.Get() < 0 || !IdOfFd(up.Get(), &upId) || upId == id) return;
        out->push_back({upId, name, false});
        id = upId;
        at.Reset(up.Release());
    }
}

// The kept folders and the folders above each, sorted by what they are, each
// once, with the name the first to reach it gives in the order lines name
// them: the working folder, the game folder, the folders kept whole, home.
// (A delete looks up every folder it walks into here.)
std::vector<KeptId_s> KeptIds() {
    std::string game;
    int gameFd = -1;
    std::vector<KeptFolders_s::Kept_s> registered;
    {
        KeptFolders_s& kept = Kept();
        std::lock_guard<std::mutex> guard(kept.lock);
        game = kept.gameFolder;
        if (kept.gameFd >= 0) gameFd = ::fcntl(kept.gameFd, F_DUPFD_CLOEXEC, 0);
        registered = kept.kept;
    }
    std::vector<KeptId_s> out;
    auto add = [&out](const std::string& path, const char* name) {
        if (path.empty()) return;
        bool itself;
        const int fd = OpenKeptPlace(path, &itself);
        AddWithFoldersAbove(fd, name, itself, &out);
    };
    AddWithFoldersAbove(OpenFolderAt(AT_FDCWD, "."), "the working folder", true, &out);
    if (gameFd >= 0)
        AddWithFoldersAbove(gameFd, "the game folder", true, &out);
    else
        add(game, "the game folder");
    for (const KeptFolders_s::Kept_s& k : registered) add(k.where(), k.name);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') add(home, "the home folder");
    const auto byId = [](const KeptId_s& a, const KeptId_s& b) { return a.id < b.id; };
    std::stable_sort(out.begin(), out.end(), byId);
    out.erase(std::unique(out.begin(), out.end(), [](const KeptId_s& a, const KeptId_s& b) { return a.id == b.id; }),
              out.end());
    return out;
}

// Why a folder must not go: "" when it may.
std::string KeptRefusal(const std::vector<KeptId_s>& kept, const struct stat& st) {
    const FolderId_s id = IdOf(st);
    const auto at = std::lower_bound(kept.begin(), kept.end(), id,
                                     [](const KeptId_s& k, const FolderId_s& i) { return k.id < i; });
    if (at == kept.end() || !(at->id == id)) return std::string();
    return std::string(at->itself ? "it is " : "it holds ") + at->name;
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

const char kRootFolder[] = "`/` is the root folder";
const char kNoFolderOfItsOwn[] = "a path ending in `.` or `..` names no folder of its own";

// --- the walk --------------------------------------------------------------------------

// The bytes of folder entries one read of a folder takes.
constexpr size_t kEntryBufferBytes = 32768;

struct Walk_s {
    const std::vector<KeptId_s>& kept;
    const TreeDeleteWay_s& way;
    TreeDeleteResult_s& result;
    // One entry buffer a depth, made when first reached and used by every
    // folder at that depth (a folder's list is read while those below it are
    // emptied), so that entering a folder allocates nothing.
    std::vector<std::unique_ptr<uint64_t[]>> buffers;
    // Notes an entry that stays; false when the walk stops there.
    bool Leave(const std::string& where, const std::string& why) {
        if (result.left++ == 0) {
            result.firstLeft = where;
            result.firstWhy = why;
        }
        return !way.stopAtFirstFailure;
    }
    char* Buffer(int depth) {
        if (buffers.size() <= size_t(depth)) buffers.resize(size_t(depth) + 1);
        if (!buffers[size_t(depth)]) buffers[size_t(depth)].reset(new uint64_t[kEntryBufferBytes / sizeof(uint64_t)]);
        return reinterpret_cast<char*>(buffers[size_t(depth)].get());
    }
};

std::string Joined(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

bool EmptyFolder(int fd, int depth, const std::string& at, Walk_s& walk);

// The folder name in the folder open at fd (at names that folder within the
// tree): opened without following a link, judged by what it is, emptied and
// removed. False when the walk stops.
bool DeleteFolderIn(int fd, const char* name, int depth, const std::string& at, Walk_s& walk) {
    const std::string here = Joined(at, name);
    if (depth >= kMaxDepth) return walk.Leave(here, "more than " + std::to_string(kMaxDepth) + " folders deep");
    const int sub = FaultableOpenFolder(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) {
        const int error = errno;
        if (error == ENOENT) return true;
        if (error != ELOOP && error != ENOTDIR) return walk.Leave(here, std::strerror(error));
        // No folder any more (a link or a file put in its place since it was
        // listed): it goes as what it is now, and nothing is followed.
        if (::unlinkat(fd, name, 0) == 0) {
            ++walk.result.removed;
            return true;
        }
        return errno == ENOENT || walk.Leave(here, std::strerror(errno));
    }
    struct stat st;
    if (::fstat(sub, &st) != 0) {
        const int error = errno;
        ::close(sub);
        return walk.Leave(here, std::strerror(error));
    }
    const std::string kept = KeptRefusal(walk.kept, st);
    if (!kept.empty()) {
        ::close(sub);
        if (walk.result.keptAt.empty()) {
            walk.result.keptAt = here;
            walk.result.keptWhy = kept;
        }
        return walk.Leave(here, kept);
    }
    if (walk.way.openClosedFolders && (st.st_mode & S_IWUSR) == 0) ::fchmod(sub, (st.st_mode | S_IWUSR) & 07777);
    const uint64_t leftBefore = walk.result.left;
    if (!EmptyFolder(sub, depth + 1, here, walk)) return false;
    if (::unlinkat(fd, name, AT_REMOVEDIR) == 0) {
        ++walk.result.removed;
        return true;
    }
    const int error = errno;
    if (error == ENOENT) return true;
    // A folder that keeps what was left in it has been named by that.
    if ((error == ENOTEMPTY || error == EEXIST) && walk.result.left > leftBefore) return true;
    return walk.Leave(here, std::strerror(error));
}

// Empties the folder open at fd (which this takes) entry by entry: files and
// links are removed, folders entered by DeleteFolderIn. Never uses the
// working folder. False when the walk stops.
bool EmptyFolder(int fd, int depth, const std::string& at, Walk_s& walk) {
    const Fd folder(fd);
    char* const buffer = walk.Buffer(depth);
    bool go = true;
    while (go) {
        // The folder's list, read straight from its descriptor.
        const ssize_t got = ::getdents64(fd, buffer, kEntryBufferBytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) go = walk.Leave(at.empty() ? "." : at, std::strerror(errno));
        if (got <= 0) break;
        for (ssize_t next = 0; go && next < got;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer + next);
            next += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (errno != ENOENT) go = walk.Leave(Joined(at, name), std::strerror(errno));
                    continue;
                }
                isFolder = S_ISDIR(st.st_mode);
            }
            if (!isFolder) {
                if (::unlinkat(fd, name, 0) == 0) {
                    ++walk.result.removed;
                    continue;
                }
                if (errno == ENOENT) continue;
                // A folder put in its place since it was listed.
                if (errno != EISDIR) {
                    go = walk.Leave(Joined(at, name), std::strerror(errno));
                    continue;
                }
            }
            go = DeleteFolderIn(fd, name, depth, at, walk);
        }
    }
    return go;
}

TreeDeleteResult_s Refused(const std::string& why) {
    TreeDeleteResult_s result;
    result.outcome = kTreeRefused;
    result.refusal = why;
    return result;
}

TreeDeleteResult_s Outcome(TreeDeleteOutcome_e outcome, int error = 0) {
    TreeDeleteResult_s result;
    result.outcome = outcome;
    if (error != 0) result.selfWhy = std::strerror(error);
    return result;
}

}  // namespace

namespace tree_delete_rules {

std::string TextRefusal(const std::string& text, const char* whenEmpty) {
    if (text.empty()) return whenEmpty;
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '/') --end;
    if (end == 0) return kRootFolder;
    const size_t slash = text.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const std::string last = text.substr(begin, end - begin);
    if (last == "." || last == "..") return kNoFolderOfItsOwn;
    return std::string();
}

bool ClimbsOut(const std::string& path, const std::string& folder) {
    if (folder.empty() || path.empty()) return false;
    const std::vector<std::string> base = FoldedParts(Absolute(folder));
    // The path part by part: once it has stood in the folder, where it ends.
    std::vector<std::string> at;
    bool passed = false;
    const std::string whole = Absolute(path);
    for (size_t from = 0; from <= whole.size();) {
        size_t end = whole.find('/', from);
        if (end == std::string::npos) end = whole.size();
        const std::string part = whole.substr(from, end - from);
        if (part == "..") {
            if (!at.empty()) at.pop_back();
        } else if (!part.empty() && part != ".") {
            at.push_back(part);
        }
        if (at == base) passed = true;
        from = end + 1;
    }
    const bool inside = at.size() >= base.size() && std::equal(base.begin(), base.end(), at.begin());
    return passed && !inside;
}

bool ClimbsOutOnDisk(const std::string& hostPath, const std::string& folder) {
    if (folder.empty() || hostPath.empty()) return false;
    Fd kept(OpenFolderAt(AT_FDCWD, folder.c_str()));
    FolderId_s keptId;
    if (kept.Get() < 0 || !IdOfFd(kept.Get(), &keptId)) return false;
    // The folders the path walks through, up to the one that holds its last
    // part. Only ".." climbs: a link in the folder to a folder elsewhere is
    // the player's own way to keep things there.
    std::vector<std::string> parts;
    bool climbs = false;
    for (size_t from = 0; from <= hostPath.size();) {
        size_t end = hostPath.find('/', from);
        if (end == std::string::npos) end = hostPath.size();
        const std::string part = hostPath.substr(from, end - from);
        if (!part.empty() && part != ".") parts.push_back(part);
        climbs = climbs || part == "..";
        from = end + 1;
    }
    if (!climbs || parts.empty()) return false;
    parts.pop_back();
    Fd at(OpenFolderAt(AT_FDCWD, hostPath[0] == '/' ? "/" : "."));
    FolderId_s id;
    if (at.Get() < 0 || !IdOfFd(at.Get(), &id)) return false;
    bool passed = id == keptId;
    for (const std::string& part : parts) {
        at.Reset(OpenFolderAt(at.Get(), part.c_str()));
        // A path that leads nowhere deletes nothing.
        if (at.Get() < 0 || !IdOfFd(at.Get(), &id)) return false;
        passed = passed || id == keptId;
    }
    if (!passed) return false;
    // Inside: the folder is the one reached or one above it.
    for (int level = 0; level < kMaxLevelsUp; ++level) {
        if (id == keptId) return false;
        Fd up(OpenFolderAt(at.Get(), ".."));
        FolderId_s upId;
        if (up.Get() < 0 || !IdOfFd(up.Get(), &upId) || upId == id) return true;
        id = upId;
        at.Reset(up.Release());
    }
    return true;
}

}  // namespace tree_delete_rules

TreeDeleteCheck_s CheckGamePathTreeDelete(const char* path) {
    using namespace tree_delete_rules;
    TreeDeleteCheck_s check;
    const char* stripped = framework::StripDevicePrefix(path ? path : "");
    check.hostPath = Slashed(framework::MapPath(stripped).c_str());
    check.onDisk = true;
    check.refusal = TextRefusal(Slashed(stripped), "an empty path names no folder");
    // "/dataplat/" alone is the whole platform data folder, "/raw//" the root.
    const char* inside = framework::PathInVirtualFolder(stripped);
    if (check.refusal.empty() && inside)
        check.refusal = TextRefusal(Slashed(inside), "it names a whole virtual folder, not a folder in it");
    return check;
}

TreeDeleteResult_s DeleteHostTree(const std::string& hostPath, const TreeDeleteWay_s& way) {
    // A link named with '/' after it is still the link.
    std::string path = hostPath.empty() ? std::string(".") : hostPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/") return Refused(kRootFolder);
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return Refused(kNoFolderOfItsOwn);

    // The folder that holds it is reached as the path says (links above the
    // folder named are followed); from there on everything goes by
    // descriptor, so that no name swapped in later is followed.
    Fd holder(OpenFolderAt(AT_FDCWD, parent.c_str()));
    if (holder.Get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? Outcome(kTreeNotThere) : Outcome(kTreeLeft, errno);
    struct stat st;
    if (::fstatat(holder.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Outcome(kTreeNotThere) : Outcome(kTreeLeft, errno);
    const std::vector<KeptId_s> kept = KeptIds();
    if (S_ISLNK(st.st_mode)) {
        // A link to a kept folder is that folder; any other stays or goes as a
        // file, what it names untouched.
        struct stat target;
        if (::fstatat(holder.Get(), name.c_str(), &target, 0) != 0 || !S_ISDIR(target.st_mode))
            return Outcome(kTreeNotAFolder);
        const std::string why = KeptRefusal(kept, target);
        if (!why.empty()) return Refused(why);
        if (!way.removeNamedLink) return Outcome(kTreeNotAFolder);
        if (::unlinkat(holder.Get(), name.c_str(), 0) == 0) return Outcome(kTreeGone);
        return errno == ENOENT ? Outcome(kTreeGone) : Outcome(kTreeLeft, errno);
    }
    if (!S_ISDIR(st.st_mode)) return Outcome(kTreeNotAFolder);

    const int fd = FaultableOpenFolder(holder.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Taken away, or something else put at the name since it was looked at.
        if (errno == ENOENT) return Outcome(kTreeNotThere);
        return errno == ELOOP || errno == ENOTDIR ? Outcome(kTreeNotAFolder) : Outcome(kTreeLeft, errno);
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        const int error = errno;
        ::close(fd);
        return Outcome(kTreeLeft, error);
    }
    const std::string why = KeptRefusal(kept, opened);
    if (!why.empty()) {
        ::close(fd);
        return Refused(why);
    }
    if (way.openClosedFolders && (opened.st_mode & S_IWUSR) == 0)
        ::fchmod(fd, (opened.st_mode | S_IWUSR) & 07777);
    TreeDeleteResult_s result;
    Walk_s walk{kept, way, result, {}};
    result.outcome = kTreeLeft;
    if (EmptyFolder(fd, 0, std::string(), walk)) {
        if (::unlinkat(holder.Get(), name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
            result.outcome = kTreeGone;
            return result;
        }
        if (result.left == 0) result.selfWhy = std::strerror(errno);
    }
    // A kept folder inside (a second name of it: a bind mount) met before
    // anything went: nothing was deleted, and that is why.
    if (result.removed == 0 && !result.keptAt.empty()) {
        result.outcome = kTreeRefused;
        result.refusal = "`" + ShownInLine(result.keptAt) + "` in " + result.keptWhy;
    }
    return result;
}

void NoteGameFolder() {
    const std::string folder = CurrentFolder();
    const int fd = OpenFolderAt(AT_FDCWD, ".");
    KeptFolders_s& kept = Kept();
    std::lock_guard<std::mutex> guard(kept.lock);
    if (kept.gameFd >= 0) ::close(kept.gameFd);
    kept.gameFd = fd;
    kept.gameFolder = folder;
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

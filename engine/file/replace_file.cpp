#include "engine/file/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/core/std_string.h"
#include "engine/file/file_faults.h"

namespace orm {

std::string FormatFileId(const FileId_s& id) {
    char text[128];
    std::snprintf(text, sizeof(text), "%" PRIu64 ":%" PRIu64 ":%" PRId64 ":%" PRId64 ":%" PRId64, id.device, id.inode,
                  id.size, id.seconds, id.nanoseconds);
    return text;
}

bool ParseFileId(const std::string& text, FileId_s* id) {
    uint64_t v[5];
    size_t from = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t end = i < 4 ? text.find(':', from) : text.size();
        // (A device or inode number takes up to 20 digits.)
        if (end == std::string::npos || end == from || end - from > 20) return false;
        v[i] = 0;
        for (size_t k = from; k < end; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            const uint64_t digit = static_cast<uint64_t>(text[k] - '0');
            if (v[i] > (UINT64_MAX - digit) / 10) return false;
            v[i] = v[i] * 10 + digit;
        }
        from = end + 1;
    }
    if (v[2] > INT64_MAX || v[3] > INT64_MAX || v[4] >= 1000000000ull) return false;
    *id = FileId_s{v[0], v[1], static_cast<int64_t>(v[2]), static_cast<int64_t>(v[3]), static_cast<int64_t>(v[4])};
    return true;
}

namespace {

// At most this many files are committed together.
constexpr int kMaxCommittedTogether = 8;
constexpr const char* kNoteSuffix = ".~commit";
constexpr const char* kNoteMagic = "marrow-commit 2";
// The note of an earlier build: its writer's process id, then the names of
// its files, without their identities.
constexpr const char* kOldNoteMagic = "marrow-commit 1";
constexpr off_t kMaxNoteSize = 64 * 1024;
// A temporary name's token: random digits, then digits that check them.
constexpr size_t kTokenRandomDigits = 24;
constexpr size_t kTokenCheckDigits = 8;
constexpr size_t kTokenDigits = kTokenRandomDigits + kTokenCheckDigits;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kKeptOldSuffix = ".old";
// What a roll-back takes out of a name goes first to a name of its own
// ending so (see RemoveRecorded).
constexpr const char* kAsideSuffix = ".aside";
// Links followed from a written name to the file it names (the kernel's own
// limit).
constexpr int kMaxLinks = 40;
// Notes named in one line when many are said together.
constexpr size_t kNotesNamed = 3;

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// A list of names in words: "a", "a and b", "a, b and c".
std::string ListInWords(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// ------------------------------------------------------- temporary names

// The check digits of a token: FNV-1 of a key, the prefix and the random digits.
uint32_t TokenCheck(const std::string& prefix, const char* randomDigits) {
    static const char kKey[] = "marrow temporary/";
    uint32_t hash = Fnv1Hash(kKey, sizeof(kKey) - 1);
    hash = Fnv1Hash(prefix.data(), static_cast<u32>(prefix.size()), hash);
    return Fnv1Hash(randomDigits, kTokenRandomDigits, hash);
}

uint64_t SplitMix(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string NewToken(const std::string& prefix) {
    unsigned char bytes[kTokenRandomDigits / 2];
    if (::getrandom(bytes, sizeof(bytes), GRND_NONBLOCK) != static_cast<ssize_t>(sizeof(bytes))) {
        // No random source yet (early boot): the clock, the process and a count.
        static std::atomic<uint64_t> counter{0};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t state = static_cast<uint64_t>(now.tv_sec) * 1000000007ull + static_cast<uint64_t>(now.tv_nsec) +
                         (static_cast<uint64_t>(::getpid()) << 40) + counter.fetch_add(1) * 0x9E3779B9ull;
        for (size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<unsigned char>(SplitMix(&state));
    }
    char token[kTokenDigits + 1];
    for (size_t i = 0; i < sizeof(bytes); ++i) std::snprintf(token + 2 * i, 3, "%02x", bytes[i]);
    std::snprintf(token + kTokenRandomDigits, kTokenCheckDigits + 1, "%08" PRIx32, TokenCheck(prefix, token));
    return token;
}

// The token at the start of text checks for the prefix.
bool IsTokenOf(const std::string& prefix, const char* text) {
    for (size_t i = 0; i < kTokenDigits; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
    char check[kTokenCheckDigits + 1];
    std::snprintf(check, sizeof(check), "%08" PRIx32, TokenCheck(prefix, text));
    return std::memcmp(check, text + kTokenRandomDigits, kTokenCheckDigits) == 0;
}

std::string NewTemporaryName(const std::string& prefix) { return prefix + NewToken(prefix) + kTemporarySuffix; }

// The prefix of a target's temporaries. A long name is cut, so that a
// temporary's name fits where the target's does.
std::string TemporaryPrefix(const std::string& target) { return "." + target.substr(0, 200) + ".~"; }

// prefix, a token that checks for it, then tail, and nothing else.
bool IsTokenName(const std::string& name, const std::string& prefix, const char* tail) {
    return name.size() == prefix.size() + kTokenDigits + std::strlen(tail) && StartsWith(name, prefix) &&
           EndsWith(name, tail) && IsTokenOf(prefix, name.c_str() + prefix.size());
}

// A temporary name of the engine for this very target.
bool IsTemporaryNameOf(const std::string& name, const std::string& target) {
    return IsTokenName(name, TemporaryPrefix(target), kTemporarySuffix);
}

// ------------------------------------------------------ file identities

FileId_s IdOf(const struct stat& st) {
    return FileId_s{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                    static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

// The identity of the name itself (a symbolic link is not followed). False,
// with errno, when it cannot be looked at.
bool IdAt(int folderFd, const std::string& name, FileId_s* id) {
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    *id = IdOf(st);
    return true;
}

bool SameFile(const FileId_s& a, const FileId_s& b) { return a.device == b.device && a.inode == b.inode; }

// ------------------------------------------------------------ paths

// A host path's folder ("." for none, "/" for the root) and last name.
void SplitHostPath(const std::string& hostPath, std::string* folder, std::string* name) {
    const size_t slash = hostPath.rfind('/');
    *name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
}

// In a shared folder (sticky and writable by all) a link of another user is
// not followed, unless the folder is theirs: the kernel's own rule for such
// folders, whether or not the kernel applies it. 0, or EACCES.
int MayFollow(const std::string& folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return 0;
    struct stat dir;
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
        dir.st_uid != link.st_uid)
        return EACCES;
    return 0;
}

// The text of the link at path. 0, or the host's error.
int ReadLink(const std::string& path, const struct stat& st, std::string* text) {
    text->assign(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), text->data(), text->size());
    if (n < 0) return errno;
    if (n == 0 || static_cast<size_t>(n) >= text->size()) return ENOENT;  // changed while it was read
    text->resize(static_cast<size_t>(n));
    return 0;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : (folder == "/" ? "/" : folder + "/") + name;
}

// Applies MayFollow to every link that looking up path (a folder) follows,
// the links that links name included: rel is looked up from base, whose own
// links were checked. At most kMaxLinks links (*budget) are followed. 0, or
// the host's error; a name that does not exist is left to the lookup itself.
int CheckFolderLinks(const std::string& base, const std::string& rel, int* budget) {
    std::string at = rel.empty() || rel[0] != '/' ? base : "/";
    for (size_t from = 0; from <= rel.size();) {
        size_t end = rel.find('/', from);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        const std::string path = JoinPath(at, part);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) return 0;
        if (S_ISLNK(st.st_mode)) {
            if (--*budget < 0) return ELOOP;
            std::string text;
            int r = MayFollow(at.empty() ? "." : at, st);
            if (r == 0) r = ReadLink(path, st, &text);
            if (r == 0) r = CheckFolderLinks(at, text, budget);
            if (r != 0) return r;
        }
        at = path;
    }
    return 0;
}

// The folder and name of the file a whole-file write of hostPath replaces:
// the path's own, or, when its last name is a symbolic link, those of the
// file the link names, through a chain of links (see replace_file.h). 0, or
// the host's error.
int ResolveWriteTarget(const std::string& hostPath, std::string* folder, std::string* name) {
    std::string path = hostPath;
    for (int links = 0;; ++links) {
        SplitHostPath(path, folder, name);
        int budget = kMaxLinks;
        if (const int r = CheckFolderLinks("", *folder, &budget)) return r;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
        if (links == kMaxLinks) return ELOOP;
        std::string target;
        if (const int r = MayFollow(*folder, st)) return r;
        if (const int r = ReadLink(path, st, &target)) return r;
        path = target[0] == '/' ? target : JoinPath(*folder, target);
    }
}

// What a file that is not a regular one is, in words.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// A whole-file write replaces a regular file or makes a new one, nothing
// else: a device, a FIFO, a socket or a folder at the name stays as it is.
// 0 when name may be replaced (*st then holds it, or st_nlink 0 when there
// is none), else the error, and *reason says why.
int RefuseKind(const std::string& folder, const std::string& name, const struct stat& st, std::string* reason) {
    if (S_ISREG(st.st_mode)) return 0;
    *reason = JoinPath(folder, name) + " is " + KindOf(st.st_mode) +
              ", not a regular file: a whole-file write replaces only regular files, and leaves it as it is";
    return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
}

int LookAtTarget(int folderFd, const std::string& folder, const std::string& name, struct stat* st,
                 std::string* reason) {
    if (::fstatat(folderFd, name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        *st = {};
        return error == ENOENT ? 0 : error;
    }
    return RefuseKind(folder, name, *st, reason);
}

// The mask of permissions the process takes away from new files (read from
// the kernel: umask(2) cannot be read without changing it for every thread).
mode_t ProcessUmask() {
    mode_t mask = 022;
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return mask;
    char text[4096];
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    if (n <= 0) return mask;
    text[n] = '\0';
    if (const char* line = std::strstr(text, "\nUmask:")) mask = static_cast<mode_t>(std::strtoul(line + 7, nullptr, 8));
    return mask & 0777;
}

// ------------------------------------------- permissions beyond the mode

constexpr const char* kAccessAcl = "system.posix_acl_access";
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr const char* kUserAttributes = "user.";
// The tags of an ACL's entries.
constexpr unsigned kAclUserObj = 0x01, kAclGroupObj = 0x04, kAclMask = 0x10, kAclOther = 0x20;

// The file system keeps no extended attributes.
bool NoAttributes(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// An extended attribute's value, or the list of names, through call (the
// host's call with a buffer and its size). 0, or the host's error (ENODATA:
// no such attribute).
int ReadAttribute(const std::function<ssize_t(void*, size_t)>& call, std::string* value) {
    char small[256];
    ssize_t n = call(small, sizeof(small));
    if (n >= 0) {
        value->assign(small, static_cast<size_t>(n));
        return 0;
    }
    // Longer: its size is asked, and asked again when it grows meanwhile.
    for (int attempt = 0; attempt < 8 && errno == ERANGE; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) break;
        value->resize(static_cast<size_t>(size) + 1);
        n = call(value->data(), value->size());
        if (n >= 0) {
            value->resize(static_cast<size_t>(n));
            return 0;
        }
    }
    return errno;
}

// The permissions the first entry of tag in an ACL (the value of its
// attribute: a version of 4 bytes, then entries of a 2-byte tag, 2-byte
// permissions and a 4-byte id, little-endian) gives; -1 when it has none.
int AclPermissions(const std::string& acl, unsigned tag) {
    const auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(acl[at])); };
    if (acl.size() < 4 || byte(0) != 2 || byte(1) != 0 || byte(2) != 0 || byte(3) != 0) return -1;
    for (size_t at = 4; at + 8 <= acl.size(); at += 8)
        if ((byte(at) | byte(at + 1) << 8) == tag) return static_cast<int>(byte(at + 2) & 7);
    return -1;
}

// Sets the permissions of every entry of tag in an ACL (as above) that has one.
void SetAclPermissions(std::string* acl, unsigned tag, int permissions) {
    const auto byte = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>((*acl)[at])); };
    if (AclPermissions(*acl, tag) < 0) return;
    for (size_t at = 4; at + 8 <= acl->size(); at += 8)
        if ((byte(at) | byte(at + 1) << 8) == tag) {
            (*acl)[at + 2] = static_cast<char>(permissions & 7);
            (*acl)[at + 3] = 0;
        }
}

// The access ACL and the user attributes of the file a write replaces.
struct Attributes_s {
    std::string acl;  // empty: none
    std::vector<std::pair<std::string, std::string>> user;
};

// Reads them from the file open as pathFd (O_PATH, looked at as *st), the
// file named name in the folder open as folderFd (path), so that all of them
// come from that very file:
// - by its descriptor's name in /proc, which reaches it without opening it, so
//   that a file its owner may not read (mode 0200) gives them too;
// - where that fails (no /proc, or one this process may not look into) and
//   the process may read the file, through a descriptor of it opened for
//   reading by its name and checked (device and inode) to be that file: no
//   rename after the open changes what it reads;
// - where it may not read the file, by its path, which must name that file
//   before and after they are read. Only this read can be misled: a user who
//   may rename in the folder can exchange another file into the name and
//   back between the two looks, and that file's ACL is then what is read.
//   (No user attribute is read so: the kernel asks read access for them.)
// 0, or the host's error (EAGAIN: the name came to name another file).
// Attributes of the user that this process may not read are not kept: they
// stay the old file's.
int ReadAttributes(int folderFd, const std::string& name, const std::string& path, int pathFd,
                   const struct stat& st, Attributes_s* out) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(pathFd);
    // (The name in /proc is a link to the file, followed; the path's own last
    // name is not, so that a link put there meanwhile is what is read, and the
    // checks below refuse it.)
    enum { kInProc, kOpened, kByPath } how = kInProc;
    int readFd = -1;
    auto get = [&](const char* attribute, std::string* value) {
        return ReadAttribute(
            [&](void* bytes, size_t size) {
                return FaultableReadXattr([&] {
                    return how == kInProc  ? ::getxattr(procPath.c_str(), attribute, bytes, size)
                           : how == kOpened ? ::fgetxattr(readFd, attribute, bytes, size)
                                            : ::lgetxattr(path.c_str(), attribute, bytes, size);
                });
            },
            value);
    };
    auto list = [&](std::string* names) {
        return ReadAttribute(
            [&](void* bytes, size_t size) {
                return FaultableReadXattr([&] {
                    char* into = static_cast<char*>(bytes);
                    return how == kInProc  ? ::listxattr(procPath.c_str(), into, size)
                           : how == kOpened ? ::flistxattr(readFd, into, size)
                                            : ::llistxattr(path.c_str(), into, size);
                });
            },
            names);
    };
    // Whether the name (in the folder's descriptor, or the whole path that a
    // read by path takes) names that file.
    auto isIt = [&](const struct stat& now) { return now.st_dev == st.st_dev && now.st_ino == st.st_ino; };
    auto nameIsIt = [&] {
        struct stat now;
        return ::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && isIt(now);
    };
    auto pathIsIt = [&] {
        struct stat now;
        return ::lstat(path.c_str(), &now) == 0 && isIt(now);
    };
    int r = get(kAccessAcl, &out->acl);
    if (r != 0 && r != ENODATA && !NoAttributes(r)) {
        // No /proc (ENOENT), or one this process may not look into. Whether
        // it may read the file is asked of the file itself (its descriptor),
        // so that no file put at the name can make it read by name.
        if (::faccessat(pathFd, "", R_OK, AT_EACCESS | AT_EMPTY_PATH) != 0 && errno == EACCES) {
            how = kByPath;
            if (!pathIsIt()) return EAGAIN;
        } else {
            how = kOpened;
            readFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
            struct stat opened;
            if (readFd < 0) {
                const int error = errno;
                return nameIsIt() ? error : EAGAIN;
            }
            if (::fstat(readFd, &opened) != 0 || !isIt(opened)) {
                ::close(readFd);
                return EAGAIN;
            }
        }
        r = get(kAccessAcl, &out->acl);
    }
    if (r != 0) out->acl.clear();
    std::string names;
    if (r == 0 || r == ENODATA) r = list(&names);
    for (size_t at = 0; r == 0 && at < names.size();) {
        const std::string attribute = names.c_str() + at;
        at += attribute.size() + 1;
        std::string value;
        if (StartsWith(attribute, kUserAttributes) && get(attribute.c_str(), &value) == 0)
            out->user.emplace_back(attribute, value);
    }
    if (readFd >= 0) ::close(readFd);
    if (how == kByPath && !pathIsIt()) return EAGAIN;
    return r == 0 || r == ENODATA || NoAttributes(r) ? 0 : r;
}

// The permissions open(O_CREAT) with mode 0666 gives a new file in the
// folder: those of the folder's default ACL less execute (the kernel gives
// the new file that ACL and these permissions, without the umask), or, with
// none, 0666 less the umask.
mode_t NewFileMode(int folderFd) {
    std::string acl;
    if (ReadAttribute([&](void* bytes, size_t size) { return ::fgetxattr(folderFd, kDefaultAcl, bytes, size); },
                      &acl) == 0) {
        const int user = AclPermissions(acl, kAclUserObj), mask = AclPermissions(acl, kAclMask),
                  group = mask >= 0 ? mask : AclPermissions(acl, kAclGroupObj), other = AclPermissions(acl, kAclOther);
        if (user >= 0 && group >= 0 && other >= 0)
            return static_cast<mode_t>(((user & 6) << 6) | ((group & 6) << 3) | (other & 6));
    }
    return 0666 & ~ProcessUmask();
}

int RenameAt(int folderFd, const std::string& from, const std::string& to, unsigned flags) {
    int r;
    do r = FaultableRename(folderFd, from.c_str(), folderFd, to.c_str(), flags);
    while (r != 0 && errno == EINTR);
    return r;
}

// The host cannot rename this way (the kernel or the file system lacks it).
bool CannotRenameSo(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames from over to, or with replace clear only where to does not exist.
int RenameInFolder(int folderFd, const std::string& from, const std::string& to, bool replace) {
    int r = RenameAt(folderFd, from, to, replace ? 0 : RENAME_NOREPLACE);
    if (r != 0 && !replace && CannotRenameSo(errno)) {
        // A file system that cannot rename without replacing: a second name,
        // which fails where one exists, then the first goes (both are this
        // process's own).
        r = ::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0);
        if (r == 0) ::unlinkat(folderFd, from.c_str(), 0);
    }
    return r;
}

std::vector<std::string> ListFolder(int folderFd, const std::function<bool(const std::string&)>& wanted) {
    std::vector<std::string> names;
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return names;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir))
        if (wanted(entry->d_name)) names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// ---------------------------------------------------- notes of a change

// One file of a change made by CommitTogether: its target, the temporary file
// that replaces it, and the identities of the new file and of the old one
// (none when there was no old file; the old file is kept under the
// temporary's name and ".old").
struct NoteEntry_s {
    std::string target;
    std::string temporary;
    FileId_s newId;
    bool hasOld = false;
    FileId_s oldId;
    std::string KeptOld() const { return temporary + kKeptOldSuffix; }
};

struct Note_s {
    int format = 2;
    long writer = 0;  // an earlier build's note: its writer's process id
    // An earlier build's note knows its files' identities only once proven.
    std::vector<NoteEntry_s> entries;
};

// This build names a note after its first target and a token of its own, so
// that no other file can take its name beforehand; an earlier build named it
// after the target alone.
std::string OldNoteName(const std::string& target) { return "." + target.substr(0, 200) + kNoteSuffix; }

std::string NewNoteName(const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    return prefix + NewToken(prefix) + kNoteSuffix;
}

bool IsNewNoteNameOf(const std::string& name, const std::string& target) {
    return IsTokenName(name, TemporaryPrefix(target), kNoteSuffix);
}

bool IsNoteNameOf(const std::string& name, const std::string& target) {
    return name == OldNoteName(target) || IsNewNoteNameOf(name, target);
}

bool IsNoteName(const std::string& name) {
    return name.size() > std::strlen(kNoteSuffix) + 1 && name[0] == '.' && EndsWith(name, kNoteSuffix);
}

// The note: fields separated by '/', which no name holds: the magic, the
// count, then per file its target, its temporary, the new file's identity
// and the old file's ("-" when there was none).
std::string FormatNote(const std::vector<NoteEntry_s>& entries) {
    std::string text = std::string(kNoteMagic) + "/" + std::to_string(entries.size());
    for (const NoteEntry_s& e : entries)
        text += "/" + e.target + "/" + e.temporary + "/" + FormatFileId(e.newId) + "/" + (e.hasOld ? FormatFileId(e.oldId) : "-");
    return text;
}

bool IsDecimal(const std::string& s, size_t maxDigits) {
    return !s.empty() && s.size() <= maxDigits && s.find_first_not_of("0123456789") == std::string::npos;
}

// An earlier build's temporary of target, made by process writer:
// ".<target>.~<writer>-<count>.tmp".
bool IsOldTemporaryNameOf(const std::string& name, const std::string& target, const std::string& writer) {
    const std::string prefix = TemporaryPrefix(target) + writer + "-";
    return StartsWith(name, prefix) && EndsWith(name, kTemporarySuffix) &&
           IsDecimal(name.substr(prefix.size(), name.size() - prefix.size() - std::strlen(kTemporarySuffix)), 10);
}

// "marrow-commit 1/<writer>/<count>", then per file its target, its
// temporary and its kept old file (empty when there was none).
bool ParseOldNote(const std::vector<std::string>& fields, const std::string& noteName, Note_s* note) {
    if (fields.size() < 3 || !IsDecimal(fields[1], 9) || !IsDecimal(fields[2], 1)) return false;
    const size_t count = static_cast<size_t>(fields[2][0] - '0');
    note->format = 1;
    note->writer = std::atol(fields[1].c_str());
    if (note->writer <= 0 || count < 1 || count > kMaxCommittedTogether || fields.size() != 3 + 3 * count) return false;
    note->entries.clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string* f = &fields[3 + 3 * i];
        NoteEntry_s e;
        e.target = f[0];
        e.temporary = f[1];
        e.hasOld = !f[2].empty();
        if (!IsPlainName(e.target) || !IsOldTemporaryNameOf(e.temporary, e.target, fields[1]) ||
            (e.hasOld && f[2] != e.KeptOld()))
            return false;
        note->entries.push_back(e);
    }
    return noteName == OldNoteName(note->entries[0].target);
}

// The note's entries, each checked: plain names, temporary names of the
// engine for their targets, identities, one entry a target. False for
// anything else.
bool ParseNote(const std::string& text, const std::string& noteName, Note_s* note) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t slash = text.find('/', from);
        fields.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    bool ok;
    if (fields[0] == kOldNoteMagic) {
        ok = ParseOldNote(fields, noteName, note);
    } else {
        ok = fields.size() >= 2 && fields[0] == kNoteMagic && IsDecimal(fields[1], 1);
        const size_t count = ok ? static_cast<size_t>(fields[1][0] - '0') : 0;
        ok = ok && count >= 1 && count <= kMaxCommittedTogether && fields.size() == 2 + 4 * count;
        note->format = 2;
        note->entries.clear();
        for (size_t i = 0; ok && i < count; ++i) {
            const std::string* f = &fields[2 + 4 * i];
            NoteEntry_s e;
            e.target = f[0];
            e.temporary = f[1];
            e.hasOld = f[3] != "-";
            ok = IsPlainName(e.target) && IsTemporaryNameOf(e.temporary, e.target) && ParseFileId(f[2], &e.newId) &&
                 (!e.hasOld || ParseFileId(f[3], &e.oldId));
            note->entries.push_back(e);
        }
        ok = ok && IsNoteNameOf(noteName, note->entries[0].target);
    }
    std::set<std::string> targets;
    for (const NoteEntry_s& e : note->entries) ok = ok && targets.insert(e.target).second;
    return ok;
}

// ----------------------------------------------------------------- lines

std::mutex g_saidLock;
std::set<std::string> g_said;

void Say(const std::string& line) { std::fprintf(stderr, "%s\n", ShownInLine(line).c_str()); }

// A line on standard error, once a process: a note that stays is met again
// by every later open or write of its files.
void SayOnce(const std::string& line) {
    {
        std::lock_guard<std::mutex> guard(g_saidLock);
        if (!g_said.insert(line).second) return;
    }
    Say(line);
}

std::string NoteLine(const std::string& folder, const std::string& noteName, const std::string& what) {
    return "Note of an interrupted change " + folder + "/" + noteName + " " + what;
}

// The names a roll-back gave what it removes, for a moment, before it
// removes them: one left behind is that of a roll-back cut short.
std::vector<std::string> AsidesOf(int folderFd, const std::string& target) {
    const std::string prefix = TemporaryPrefix(target);
    return ListFolder(folderFd, [&](const std::string& n) { return IsTokenName(n, prefix, kAsideSuffix); });
}

// What the user may do about a note that is not followed, from what its files
// are now: the way back to the old files (each kept old file renamed to its
// target), and the way to keep the files as they are; either ends with the
// note deleted.
// A note of this build names only files that hold what it recorded; an
// earlier build's recorded names alone.
std::string Advice(int folderFd, const Note_s& note) {
    const bool byName = note.format == 1;
    std::vector<std::string> renames, backRemoves, keepRemoves;
    bool eachOldKept = true;
    for (const NoteEntry_s& e : note.entries) {
        FileId_s temporary, kept, target;
        const bool temporaryThere = IdAt(folderFd, e.temporary, &temporary) && (byName || temporary == e.newId);
        const bool keptThere = e.hasOld && IdAt(folderFd, e.KeptOld(), &kept);
        const bool keptOld = keptThere && (byName || kept == e.oldId);
        // (A roll-back cut short after its exchange left the new file there.)
        const bool keptNew = keptThere && !byName && kept == e.newId;
        const bool targetThere = IdAt(folderFd, e.target, &target);
        const bool targetOld = targetThere && e.hasOld && (keptOld ? SameFile(target, kept) : !byName && target == e.oldId);
        const bool targetNew = targetThere && !byName && target == e.newId;
        if (temporaryThere) {
            backRemoves.push_back(e.temporary);
            keepRemoves.push_back(e.temporary);
        }
        if (keptOld || keptNew) {
            keepRemoves.push_back(e.KeptOld());
            if (targetOld)
                backRemoves.push_back(e.KeptOld());  // a second name of the target, or its new content
            else if (keptOld && (byName || !targetThere || targetNew))
                renames.push_back(e.KeptOld() + " to " + e.target);
            else
                eachOldKept = false;
        } else if (e.hasOld && !(byName ? temporaryThere && targetThere : targetOld)) {
            eachOldKept = false;
        }
        for (const std::string& aside : byName ? std::vector<std::string>() : AsidesOf(folderFd, e.target)) {
            FileId_s id;
            if (!IdAt(folderFd, aside, &id) || !(id == e.newId || (e.hasOld && id == e.oldId))) continue;
            keepRemoves.push_back(aside);
            if (id == e.newId || targetOld) backRemoves.push_back(aside);
        }
    }
    backRemoves.push_back("the note");
    keepRemoves.push_back("the note");
    std::string advice = "to keep the files as they are now, delete " + ListInWords(keepRemoves);
    if (!renames.empty() && eachOldKept)
        advice = "to go back to the old files, rename " + ListInWords(renames) + ", then delete " +
                 ListInWords(backRemoves) + "; " + advice;
    return advice;
}

// ------------------------------------------------------------- roll-back

// How a name stands against the identity a note recorded for it.
enum Look_e { kAbsent, kRecorded, kOther };

Look_e Look(int folderFd, const std::string& name, const FileId_s* recorded) {
    FileId_s id;
    if (!IdAt(folderFd, name, &id)) return errno == ENOENT ? kAbsent : kOther;
    return recorded && id == *recorded ? kRecorded : kOther;
}

enum StepKind_e { kRemove, kRestore, kRemoveAside };
struct Step_s {
    StepKind_e kind;
    std::string name;  // the file removed, or the kept old file put back
    FileId_s id;       // its identity as recorded
    std::string target;
    FileId_s targetId;  // a restore: the new file it takes out of the target's place
    const char* what;   // a removed file, in words
};

// Plans putting the old files of a change back, whichever of its renames
// were made, touching only files that are still the ones the note recorded.
// Every file must be in a state that the writer's steps, or an earlier
// roll-back that was cut short, leave behind:
// - its temporary is still there: it was never renamed; the temporary goes,
//   and so does the kept old file, whose content its target still holds;
// - the target is the new file: the kept old file is put back in its place
//   (or, when there was no old file, the new file goes);
// - the target is the old file again, or is gone when there was none: only
//   a kept old file that is still there goes.
// - the target is the old file again and the kept old file's name holds the
//   new file: an earlier roll-back was cut short right after its exchange;
//   the new file goes.
// What an earlier roll-back, cut short, left under a name of its own (see
// RemoveRecorded) goes too: the new file, and a second name of the old one
// while its target holds it.
// Anything else (a file replaced or removed since, by anyone) refuses the
// whole roll-back before any step is made; *reason says why. *anyRecorded
// tells whether some name still holds what the note recorded for it.
bool Plan(int folderFd, const std::vector<NoteEntry_s>& entries, std::vector<Step_s>* steps, std::string* reason,
          bool* anyRecorded) {
    steps->clear();
    *anyRecorded = false;
    std::vector<Step_s> removes;
    bool ok = true;
    for (const NoteEntry_s& e : entries) {
        const Look_e temporary = Look(folderFd, e.temporary, &e.newId);
        const Look_e kept = e.hasOld ? Look(folderFd, e.KeptOld(), &e.oldId) : kAbsent;
        // A roll-back cut short right after its exchange left the new file
        // under the kept old file's name.
        const bool keptNew = kept == kOther && Look(folderFd, e.KeptOld(), &e.newId) == kRecorded;
        FileId_s targetId;
        const bool targetThere = IdAt(folderFd, e.target, &targetId);
        const bool targetNew = targetThere && targetId == e.newId;
        const bool targetOld = targetThere && e.hasOld && targetId == e.oldId;
        *anyRecorded = *anyRecorded || temporary == kRecorded || kept == kRecorded || keptNew || targetNew || targetOld;
        for (const std::string& aside : AsidesOf(folderFd, e.target)) {
            FileId_s id;
            if (!IdAt(folderFd, aside, &id)) continue;
            if (id == e.newId) {
                removes.push_back({kRemoveAside, aside, e.newId, e.target, {}, "its new content"});
            } else if (e.hasOld && id == e.oldId) {
                if (targetOld) {
                    removes.push_back({kRemoveAside, aside, e.oldId, e.target, {}, "a second name of its old content"});
                } else if (ok) {
                    *reason = aside + " keeps the old content of " + e.target + ", which " + e.target + " no longer holds";
                    ok = false;
                }
            } else {
                continue;
            }
            *anyRecorded = true;
        }
        if (!ok) continue;  // only looking now
        if (!targetThere && errno != ENOENT) {
            *reason = e.target + " cannot be looked at: " + std::strerror(errno);
            ok = false;
        } else if (temporary == kOther) {
            *reason = e.temporary + " is not the file the note recorded";
            ok = false;
        } else if (keptNew) {
            // The exchange of an earlier roll-back is done: only the new file
            // it took out of the target's place is left to remove.
            if (temporary == kRecorded || !targetOld) {
                *reason = e.KeptOld() + " holds the new content of " + e.target +
                          ", which an earlier roll-back took out of " + e.target + " before it was cut short, but " +
                          e.target + " " +
                          (temporary == kRecorded ? "still has its temporary " + e.temporary
                                                  : std::string("no longer holds its old content"));
                ok = false;
            } else {
                removes.push_back({kRemove, e.KeptOld(), e.newId, e.target, {},
                                   "its new content; an earlier roll-back, cut short, had already put the old content "
                                   "back and taken this out"});
            }
        } else if (kept == kOther) {
            *reason = e.KeptOld() + " is not the file the note recorded";
            ok = false;
        } else if (temporary == kRecorded) {
            if (kept == kRecorded && !targetOld) {
                *reason = e.target + " is no longer the file whose old content " + e.KeptOld() + " keeps";
                ok = false;
                continue;
            }
            removes.push_back({kRemove, e.temporary, e.newId, e.target, {}, "its new content, never put in place"});
            if (kept == kRecorded)
                removes.push_back({kRemove, e.KeptOld(), e.oldId, e.target, {}, "a second name of its old content"});
        } else if (targetNew) {
            if (e.hasOld && kept != kRecorded) {
                *reason = "the old content of " + e.target + " is gone";
                ok = false;
            } else if (e.hasOld) {
                steps->push_back({kRestore, e.KeptOld(), e.oldId, e.target, e.newId, nullptr});
            } else {
                removes.push_back({kRemove, e.target, e.newId, e.target, {}, "the new file; it had no old one"});
            }
        } else if (kept == kRecorded) {
            if (!targetOld) {
                *reason = e.target + " was replaced or removed since; its old content stays in " + e.KeptOld();
                ok = false;
            } else {
                removes.push_back({kRemove, e.KeptOld(), e.oldId, e.target, {}, "a second name of its old content"});
            }
        }
    }
    // The old files go back first: a roll-back refused part way has then
    // removed nothing that a later one could still need.
    steps->insert(steps->end(), removes.begin(), removes.end());
    return ok;
}

enum Act_e { kActDone, kActRefused, kActFailed };

// Why a renameat2 of a roll-back failed, and what that makes of it.
Act_e RenameFailure(int error, const std::string& what, std::string* reason) {
    if (CannotRenameSo(error)) {
        *reason = "the file system cannot " + what + " in one step (" + std::strerror(error) +
                  "), and a roll-back in two steps could replace a file another program puts there meanwhile";
        return kActRefused;
    }
    *reason = "a step of the roll-back failed (" + what + ": " + std::strerror(error) + ")";
    return error == ENOENT ? kActRefused : kActFailed;
}

// Removes name when it holds the file recorded as id. The file is first
// given a new name of this process's own, in one step that replaces nothing,
// and is looked at there: only the recorded file is unlinked; anything else
// goes back to its name. So a file put at name after the plan was made is
// never removed. *removed tells whether the file went (it may have gone
// meanwhile).
Act_e RemoveRecorded(int folderFd, const std::string& name, const FileId_s& id, const std::string& target,
                     bool* removed, std::string* reason) {
    *removed = false;
    const std::string prefix = TemporaryPrefix(target);
    std::string aside;
    int r = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        aside = prefix + NewToken(prefix) + kAsideSuffix;
        r = RenameAt(folderFd, name, aside, RENAME_NOREPLACE);
        if (r == 0 || errno != EEXIST) break;
    }
    if (r != 0) {
        if (errno == ENOENT) return kActDone;  // gone meanwhile
        return RenameFailure(errno, "rename " + name + " without replacing", reason);
    }
    FileId_s now;
    if (IdAt(folderFd, aside, &now) && now == id) {
        if (::unlinkat(folderFd, aside.c_str(), 0) != 0) {
            *reason = "a step of the roll-back failed (remove " + name + ", now " + aside + ": " + std::strerror(errno) + ")";
            return kActFailed;
        }
        *removed = true;
        return kActDone;
    }
    if (RenameAt(folderFd, aside, name, RENAME_NOREPLACE) == 0)
        *reason = name + " changed while the roll-back ran; it is left as it is";
    else
        *reason = name + " changed while the roll-back ran, and its name was taken meanwhile: it is now " + aside;
    return kActRefused;
}

// Puts a kept old file back in its target's place: the two names are
// exchanged in one step, and what came out of the target's place must be
// the new file the note recorded (and what went in the old one). A target
// that no longer holds what the exchange put there was replaced after it:
// that file stays, and so does every other name. One that holds it, when
// what came out was not the new file, gets that file back by a second
// exchange, unless the names changed meanwhile.
Act_e Restore(int folderFd, const Step_s& s, std::string* reason) {
    if (RenameAt(folderFd, s.name, s.target, RENAME_EXCHANGE) != 0)
        return RenameFailure(errno, "exchange " + s.name + " and " + s.target, reason);
    FileId_s in, out;
    const bool outNew = IdAt(folderFd, s.name, &out) && out == s.targetId;
    if (!(IdAt(folderFd, s.target, &in) && in == s.id)) {
        *reason = s.target + " was replaced while the roll-back ran; it is left as it is: " + s.target +
                  " holds the file put there, and " + s.name + " " +
                  (outNew ? "the new content of the interrupted change" : "what came out of " + s.target);
        return kActRefused;
    }
    if (outNew) return kActDone;
    FileId_s back;
    if (RenameAt(folderFd, s.name, s.target, RENAME_EXCHANGE) != 0 ||
        !(IdAt(folderFd, s.target, &back) && SameFile(back, out))) {
        *reason = s.target + " changed while the roll-back ran, and could not be given back what it held: " + s.target +
                  " and " + s.name + " are left as they are; the note records what each should hold";
        return kActFailed;
    }
    *reason = s.target + " was replaced while the roll-back ran; it is left as it is";
    return kActRefused;
}

// Carries the plan out, one line on standard error for each file put back or
// removed.
Act_e Act(int folderFd, const std::string& head, const std::vector<Step_s>& steps, std::string* reason) {
    for (const Step_s& s : steps) {
        bool removed = false;
        if (s.kind == kRestore) {
            Act_e r = Restore(folderFd, s, reason);
            if (r != kActDone) return r;
            Say(head + "put back " + s.target + " (its old content, kept as " + s.name + ")");
            r = RemoveRecorded(folderFd, s.name, s.targetId, s.target, &removed, reason);
            if (removed) Say(head + "removed the new " + s.target + " (taken out as " + s.name + ")");
            if (r != kActDone) return r;
        } else if (s.kind == kRemoveAside) {
            // A name of the engine's own, which no one else uses.
            FileId_s now;
            if (IdAt(folderFd, s.name, &now) && now == s.id) {
                if (::unlinkat(folderFd, s.name.c_str(), 0) != 0 && errno != ENOENT) {
                    *reason = "a step of the roll-back failed (remove " + s.name + ": " + std::strerror(errno) + ")";
                    return kActFailed;
                }
                Say(head + "removed " + s.name + " (" + s.target + ": " + s.what +
                    ", set aside by an earlier roll-back that was cut short)");
            }
        } else {
            const Act_e r = RemoveRecorded(folderFd, s.name, s.id, s.target, &removed, reason);
            if (removed) Say(head + "removed " + s.name + " (" + s.target + ": " + s.what + ")");
            if (r != kActDone) return r;
        }
    }
    if (::fsync(folderFd) != 0 && errno == EIO) {
        *reason = "the folder could not be synced";
        return kActFailed;
    }
    return kActDone;
}

// Rolls back the change of a note whose lock this process holds; the note
// goes once the change is undone.
Act_e RollBackNote(int folderFd, const std::string& folder, const std::string& noteName, const FileId_s& noteId,
                   const Note_s& note, std::string* reason, bool* stale) {
    std::vector<Step_s> steps;
    bool anyRecorded = false;
    *stale = false;
    if (!Plan(folderFd, note.entries, &steps, reason, &anyRecorded)) {
        *stale = !anyRecorded;
        return kActRefused;
    }
    const std::string head = "Roll-back of the interrupted change noted in " + folder + "/" + noteName + ": ";
    const Act_e r = Act(folderFd, head, steps, reason);
    if (r != kActDone) return r;
    bool removed = false;
    RemoveRecorded(folderFd, noteName, noteId, note.entries[0].target, &removed, reason);
    if (removed) Say(head + "done; removed the note");
    ::fsync(folderFd);
    return kActDone;
}

// ------------------------------------------------- an earlier build's note

// An earlier build's writer is certainly gone: no process has its id.
bool OldWriterIsGone(long writer) {
    if (writer <= 0 || writer == static_cast<long>(::getpid())) return false;
    return ::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH;
}

int OpenToLookAt(int folderFd, const std::string& name) {
    return ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
}

// An earlier build's note names its files without their identities. Its
// change is rolled back only where the files show it beyond doubt: the
// writer is gone, every old file is still kept under its old temporary
// name, every new file is there (its temporary, or its target once renamed),
// and check finds the old files a complete set written together and the new
// ones too. The identities of the very files checked become the note's
// record, so the roll-back touches only them.
bool ProveOldNote(int folderFd, Note_s* note, const CommitSetCheck_f* check, std::string* reason) {
    if (!OldWriterIsGone(note->writer)) {
        *reason = "its writer, process " + std::to_string(note->writer) + ", may still be at work";
        return false;
    }
    if (!check || !*check) {
        *reason = "nothing here can check what its files hold";
        return false;
    }
    std::vector<std::string> targets;
    std::vector<int> oldFds, newFds;
    auto open = [&](const std::string& name, FileId_s* id) {
        const int fd = OpenToLookAt(folderFd, name);
        struct stat st;
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
            ::close(fd);
            return -1;
        }
        if (fd >= 0) *id = IdOf(st);
        return fd;
    };
    bool ok = true;
    for (NoteEntry_s& e : note->entries) {
        targets.push_back(e.target);
        if (!e.hasOld) {
            *reason = "it kept no old content of " + e.target;
            ok = false;
            break;
        }
        const int kept = open(e.KeptOld(), &e.oldId);
        if (kept < 0) {
            *reason = "the old content of " + e.target + " is no longer kept as " + e.KeptOld();
            ok = false;
            break;
        }
        oldFds.push_back(kept);
        FileId_s target;
        const bool targetThere = IdAt(folderFd, e.target, &target);
        int fresh = open(e.temporary, &e.newId);
        if (fresh >= 0 && !(targetThere && SameFile(target, e.oldId))) {
            ::close(fresh);
            *reason = e.target + " is not the file whose old content " + e.KeptOld() + " keeps";
            ok = false;
            break;
        }
        if (fresh < 0) fresh = targetThere && !SameFile(target, e.oldId) ? open(e.target, &e.newId) : -1;
        if (fresh < 0) {
            *reason = "the new content of " + e.target + " is neither in " + e.temporary + " nor in its place";
            ok = false;
            break;
        }
        newFds.push_back(fresh);
    }
    if (ok && (!(*check)(targets, oldFds) || !(*check)(targets, newFds))) {
        *reason = "its files do not hold the old set and the new one each whole and written together";
        ok = false;
    }
    for (int fd : oldFds) ::close(fd);
    for (int fd : newFds) ::close(fd);
    return ok;
}

// Nothing of an earlier build's change is left: none of its temporaries or
// kept old files.
bool OldNoteIsStale(int folderFd, const Note_s& note) {
    FileId_s id;
    for (const NoteEntry_s& e : note.entries)
        if (IdAt(folderFd, e.temporary, &id) || (e.hasOld && IdAt(folderFd, e.KeptOld(), &id))) return false;
    return true;
}

// --------------------------------------------------------- finding notes

struct Finding_s {
    enum Kind_e {
        kGone,        // no note (any more)
        kRolledBack,  // its change is undone and it is gone
        kAtWork,      // its writer is at work
        kLeft,        // a note of the engine, left for a process that opens or writes its files
        kDue,         // it would be rolled back (a look changes nothing)
        kNotANote,    // not certainly a note of the engine: ignored
        kForeign,     // another user's: ignored
        kStale,       // nothing it recorded is left: ignored
        kRefused,     // this user's, not followed: it stands in the way of its files' writes
        kFailed,      // a roll-back step failed: it stays for a later attempt
    } kind = kGone;
    std::string reason;
    std::string line;  // what is said of it
    std::vector<std::string> named;
};

// What a process does with the notes of a change.
struct NoteAsk_s {
    // The files it opens or writes (null: none; it only looks for the names
    // a note holds, and for what is no note of this build).
    const std::vector<std::string>* targets = nullptr;
    bool act = false;  // roll back what may be (else only look)
    const CommitSetCheck_f* check = nullptr;
};

// Looks at a note of a change and, when asked, rolls its change back where
// that is certainly right (see RecoverCommitTogether in replace_file.h).
Finding_s RecoverNote(int folderFd, const std::string& folder, const std::string& noteName, const NoteAsk_s& ask) {
    Finding_s f;
    auto result = [&](Finding_s::Kind_e kind, const std::string& reason, const std::string& line) {
        f.kind = kind;
        f.reason = reason;
        f.line = NoteLine(folder, noteName, line);
        return f;
    };
    auto ignored = [&](Finding_s::Kind_e kind, const std::string& reason) {
        return result(kind, reason, "is not followed: " + reason + "; it is ignored");
    };
    // Looked at before it is opened: opening some devices does something by
    // itself.
    struct stat st;
    if (::fstatat(folderFd, noteName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return f;
        return ignored(Finding_s::kNotANote, std::string("it cannot be looked at: ") + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return ignored(Finding_s::kNotANote, S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file");
    if (st.st_uid != ::geteuid())
        return ignored(Finding_s::kForeign, "it belongs to user " + std::to_string(st.st_uid) +
                                                ", not to the user this process runs as (" + std::to_string(::geteuid()) +
                                                "), so it cannot be about a change this user made");
    const int fd = OpenToLookAt(folderFd, noteName);
    if (fd < 0) {
        if (errno == ENOENT) return f;
        return ignored(Finding_s::kNotANote, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    std::string text;
    Note_s note;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return ignored(Finding_s::kNotANote, "it is not a regular file");
    if (st.st_size > 0 && st.st_size <= kMaxNoteSize) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
    }
    // What it names stays while it does, whatever becomes of it below.
    const bool parsed = !text.empty() && ParseNote(text, noteName, &note);
    for (const NoteEntry_s& e : parsed ? note.entries : std::vector<NoteEntry_s>()) {
        f.named.push_back(e.temporary);
        if (e.hasOld) f.named.push_back(e.KeptOld());
        for (const std::string& aside : AsidesOf(folderFd, e.target)) f.named.push_back(aside);
    }
    // A note published by a second name and an unlink (where the file system
    // cannot rename without replacing) may show two links for a while on a
    // file system that keeps link counts of its own (FUSE): the count is
    // asked of the file system itself.
    struct statx fresh;
    if (st.st_nlink != 1 &&
        ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC | AT_SYMLINK_NOFOLLOW, STATX_NLINK, &fresh) == 0 &&
        (fresh.stx_mask & STATX_NLINK))
        st.st_nlink = fresh.stx_nlink;
    if (st.st_nlink != 1)
        return ignored(Finding_s::kNotANote, "it has other names (" + std::to_string(st.st_nlink) + " links)");
    if (!parsed) return ignored(Finding_s::kNotANote, "it is not a note of a change this engine wrote");
    std::vector<std::string> targets;
    for (const NoteEntry_s& e : note.entries) targets.push_back(e.target);
    const std::string about = "(of " + ListInWords(targets) + ")";
    // Its writer holds the lock until the note is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return result(Finding_s::kAtWork, "", about + " is being written: its writer is at work");
        return ignored(Finding_s::kNotANote, std::string("it cannot be locked: ") + std::strerror(errno));
    }
    // Finished meanwhile (by its writer, or rolled back by another process),
    // or another file took its name.
    FileId_s now;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || !IdAt(folderFd, noteName, &now) || now != IdOf(st)) return f;
    if (!ask.targets) return result(Finding_s::kLeft, "", about + " is left for a process that opens or writes its files");

    auto refused = [&](const std::string& reason, const std::string& advice) {
        return result(Finding_s::kRefused, reason, about + " is not followed: " + reason + ". What to do: " + advice);
    };
    auto stale = [&](const std::string& reason) {
        return result(Finding_s::kStale, reason,
                      about + " is stale: " + reason + "; it is not followed and stops nothing: delete it");
    };
    const std::string earlier = "an earlier build wrote it without the identities of its files";
    const std::string nothingLeft = "none of the files it names is still the one it recorded";
    bool allAsked = true;
    std::string notAsked;
    for (const std::string& target : targets)
        if (std::find(ask.targets->begin(), ask.targets->end(), target) == ask.targets->end()) {
            allAsked = false;
            notAsked = target;
        }
    std::vector<Step_s> steps;
    std::string reason;
    bool anyRecorded = false;
    bool planned = note.format == 2 && Plan(folderFd, note.entries, &steps, &reason, &anyRecorded);
    // Nothing of its change is left: it describes nothing (a note whose
    // change is undone and that names only these files goes, below).
    if (note.format == 1 && OldNoteIsStale(folderFd, note))
        return stale(earlier + ", and none of the temporary or old files it names is left");
    if (note.format == 2 && !anyRecorded && !(planned && allAsked)) return stale(nothingLeft);
    // Its other files are no business of this process: nothing is said about
    // them but that the note may go.
    if (!allAsked)
        return refused("it names " + notAsked + ", which is not one of the files this process opens or writes (" +
                           ListInWords(*ask.targets) + ")",
                       "if no program of yours wrote it, delete the note");
    if (note.format == 1) {
        if (!ProveOldNote(folderFd, &note, ask.check, &reason))
            return refused(earlier + ", and " + reason, Advice(folderFd, note));
        planned = Plan(folderFd, note.entries, &steps, &reason, &anyRecorded);
    }
    if (!planned) return refused(reason, Advice(folderFd, note));
    if (!ask.act)
        return result(Finding_s::kDue, "", about + ": its writer is gone; the next open or write of its files rolls " +
                                               "the change back, this look leaves it as it is");
    bool isStale = false;
    switch (RollBackNote(folderFd, folder, noteName, IdOf(st), note, &reason, &isStale)) {
        case kActDone:
            f.kind = Finding_s::kRolledBack;
            return f;
        case kActRefused:
            return isStale ? stale(nothingLeft) : refused(reason, Advice(folderFd, note));
        case kActFailed:
            break;
    }
    return result(Finding_s::kFailed, reason, about + ": " + reason + "; the note stays for a later attempt. What to do: " +
                                                  Advice(folderFd, note));
}

// --------------------------------------------------------------- clear-up

// Removes the file when it is certainly a leftover (see replace_file.h).
bool RemoveIfLeftover(int folderFd, const std::string& name) {
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1 || st.st_uid != ::geteuid())
        return false;
    const int fd = OpenToLookAt(folderFd, name);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held;
    FileId_s now;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink == 1 &&
        IdAt(folderFd, name, &now) && now == IdOf(st) && IdOf(held) == IdOf(st))
        removed = ::unlinkat(folderFd, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// Removes the leftovers, except those a note names. The notes are listed
// after the temporaries: a writer writes its note before it keeps any old
// file, so a kept old file seen in the first list is covered by a note seen
// in the second unless that note is gone, its change finished. What is no
// note of this engine, and other users' notes, are said once for each
// reason, with their count.
int SweepFolder(int folderFd, const std::string& folder) {
    const std::vector<std::string> temporaries =
        ListFolder(folderFd, [](const std::string& name) { return IsTemporaryName(name.c_str()); });
    const std::vector<std::string> notes = ListFolder(folderFd, IsNoteName);
    std::set<std::string> noted;
    std::map<std::string, std::vector<std::string>> ignored;
    for (const std::string& note : notes) {
        const Finding_s f = RecoverNote(folderFd, folder, note, NoteAsk_s{});
        noted.insert(f.named.begin(), f.named.end());
        if (f.kind == Finding_s::kNotANote || f.kind == Finding_s::kForeign) ignored[f.reason].push_back(note);
    }
    for (auto& [reason, names] : ignored) {
        if (names.size() == 1) {
            SayOnce(NoteLine(folder, names[0], "is not followed: " + reason + "; it is ignored"));
            continue;
        }
        std::sort(names.begin(), names.end());
        std::vector<std::string> shown(names.begin(), names.begin() + std::min(names.size(), kNotesNamed));
        if (names.size() > kNotesNamed) shown.push_back(std::to_string(names.size() - kNotesNamed) + " more");
        SayOnce(std::to_string(names.size()) + " notes of interrupted changes in " + folder +
                " are not followed: " + reason + " (" + ListInWords(shown) + "); they are ignored");
    }
    int removed = 0;
    for (const std::string& name : temporaries)
        if (!noted.count(name) && RemoveIfLeftover(folderFd, name)) ++removed;
    return removed;
}

std::mutex g_sweptLock;
std::set<std::tuple<dev_t, ino_t, std::string>> g_swept;

// True the first time for a folder in this process. The path is part of the
// key: a folder made after another was removed may get its inode number.
bool MarkSwept(int folderFd, const std::string& path) {
    struct stat st;
    if (::fstat(folderFd, &st) != 0) return false;
    std::lock_guard<std::mutex> guard(g_sweptLock);
    return g_swept.insert({st.st_dev, st.st_ino, path}).second;
}

// Another writer of target, at work: its note (of this build) is held.
bool AnotherWriterAtWork(int folderFd, const std::string& target, const std::string& ownNote) {
    for (const std::string& name : ListFolder(folderFd, [&](const std::string& n) { return IsNewNoteNameOf(n, target); })) {
        struct stat st;
        if (name == ownNote || ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int fd = OpenToLookAt(folderFd, name);
        if (fd < 0) continue;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        if (held) return true;
    }
    return false;
}

}  // namespace

ReplacingFile_c::~ReplacingFile_c() { Abandon(); }

void ReplacingFile_c::Fail(int error, const std::string& reason) {
    if (m_error != 0) return;
    m_error = error != 0 ? error : EIO;
    m_reason = ShownInLine(reason);
}

std::string ReplacingFile_c::GetFailureText() const {
    if (m_error == 0) return std::string();
    return m_reason.empty() ? std::string(std::strerror(m_error)) : m_reason;
}

bool ReplacingFile_c::Open(const std::string& hostPath, const char* temporaryPrefix) {
    Abandon();
    m_error = 0;
    m_reason.clear();
    m_written = 0;
    m_synced = false;
    m_target.clear();
    std::string name;
    const int unresolved = ResolveWriteTarget(hostPath, &m_folder, &name);
    if (unresolved != 0) {
        Fail(unresolved);
        return false;
    }
    if (name.empty() || name == "." || name == "..") {
        Fail(EISDIR);
        return false;
    }
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        Fail(errno);
        return false;
    }
    // A replaced file keeps its permissions, less the set-user-id and
    // set-group-id bits (its bytes are new), its access ACL and its user
    // attributes, and its owner and group where this process may give them;
    // a new one gets the permissions a new file gets in the folder. The old
    // file is looked at through a descriptor that reaches it without
    // opening it, so all of this comes from one file.
    struct stat old {};
    std::string reason;
    int refused = 0;
    Attributes_s attributes;
    const int oldFd = ::openat(m_folderFd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (oldFd < 0) {
        refused = errno == ENOENT ? 0 : errno;
    } else {
        refused = ::fstat(oldFd, &old) != 0 ? errno : RefuseKind(m_folder, name, old, &reason);
        if (refused == 0 &&
            (refused = ReadAttributes(m_folderFd, name, JoinPath(m_folder, name), oldFd, old, &attributes)) != 0)
            reason = "the permissions of " + JoinPath(m_folder, name) + " cannot be read (" + std::strerror(refused) +
                     "), so the new file could not keep them: it is left as it is";
        ::close(oldFd);
    }
    if (refused != 0) {
        Fail(refused, reason);
        ::close(m_folderFd);
        m_folderFd = -1;
        return false;
    }
    m_replaces = oldFd >= 0;
    m_finalMode = m_replaces ? old.st_mode & 07777 & ~(S_ISUID | S_ISGID) : NewFileMode(m_folderFd);
    m_acl = std::move(attributes.acl);
    m_userAttributes = std::move(attributes.user);
    m_owner = old.st_uid;
    m_group = old.st_gid;
    m_groupLost = false;
    // What writers that died left here goes before this process adds its own.
    if (MarkSwept(m_folderFd, m_folder)) SweepFolder(m_folderFd, m_folder);
    const std::string prefix = temporaryPrefix ? std::string(temporaryPrefix) : TemporaryPrefix(name);
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = NewTemporaryName(prefix);
        // Readable by its owner alone until it is complete.
        const int fd =
            ::openat(m_folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = errno;
            if (error == EEXIST) continue;
            break;
        }
        const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd < 0) {
            error = errno;
            ::close(fd);
            ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
            break;
        }
        // Locked at once. A clear-up that took the file first removes it, and
        // another name is tried. (Where the file system has no locks, nothing
        // holds the file, and no clear-up removes it either.)
        struct stat st;
        const bool taken = ::flock(lockFd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (!taken && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            m_fd = fd;
            m_lockFd = lockFd;
            break;
        }
        error = EAGAIN;
        ::close(lockFd);
        ::close(fd);
    }
    if (m_fd < 0) {
        Fail(error);
        ::close(m_folderFd);
        m_folderFd = -1;
        m_temporary.clear();
        return false;
    }
    m_target = name;
    return true;
}

bool ReplacingFile_c::Write(const void* bytes, size_t count) {
    if (m_fd < 0) return false;
    if (m_error != 0) return false;
    if (count > 0 && !bytes) {
        Fail(EINVAL);
        return false;
    }
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = FaultableWrite(m_fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    m_written += count;
    return true;
}

bool ReplacingFile_c::WriteAt(uint64_t offset, const void* bytes, size_t count) {
    if (m_fd < 0) return false;
    if (m_error != 0) return false;
    if ((count > 0 && !bytes) || offset > m_written || count > m_written - offset) {
        Fail(EINVAL);
        return false;
    }
    const char* p = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = FaultableWriteAt(m_fd, p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? errno : ENOSPC);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReplacingFile_c::Sync() {
    if (m_fd < 0) return false;
    if (m_error == 0 && !m_synced) {
        // Complete: it takes its final owner and permissions, on the disk
        // with its content.
        if (m_replaces && !m_keepPrivate) KeepOwner();
        if (m_keepPrivate || GiveFinalPermissions()) {
            if (FaultableSync(m_fd) != 0)
                Fail(errno);
            else
                m_synced = true;
        }
    }
    return m_error == 0;
}

void ReplacingFile_c::KeepOwner() {
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        m_groupLost = true;
        return;
    }
    if (st.st_uid == m_owner && st.st_gid == m_group) return;
    // An owner this process may not give (it is not root) leaves the file its
    // own, as any write of a new file would; the group alone may still be
    // given where the process is a member of it.
    if (::fchown(m_fd, m_owner, m_group) != 0 && st.st_gid != m_group) ::fchown(m_fd, static_cast<uid_t>(-1), m_group);
    m_groupLost = ::fstat(m_fd, &st) != 0 || st.st_gid != m_group;
}

bool ReplacingFile_c::GiveFinalPermissions() {
    mode_t mode = m_finalMode;
    if (m_replaces) {
        std::string acl = m_acl;
        if (m_groupLost) {
            // The file stays in another group than the old one (the writer's,
            // or its folder's): that group gets no more than the old file gave
            // both its own group and the others, and so do the others, among
            // whom the old group's members now are. Without an ACL those are
            // the mode's group and other bits; with one, its entries for the
            // owning group (masked) and for the others.
            const int mask = AclPermissions(acl, kAclMask), groupEntry = AclPermissions(acl, kAclGroupObj);
            const int group = acl.empty() || groupEntry < 0 ? static_cast<int>((mode >> 3) & 7)
                                                             : groupEntry & (mask < 0 ? 7 : mask);
            const int both = group & static_cast<int>(mode & 7);
            if (acl.empty() || groupEntry < 0)
                mode = static_cast<mode_t>((mode & ~static_cast<mode_t>(S_IRWXG | S_IRWXO)) | (both << 3) | both);
            else
                mode = static_cast<mode_t>((mode & ~static_cast<mode_t>(S_IRWXO)) | both);
            SetAclPermissions(&acl, kAclGroupObj, both);
            SetAclPermissions(&acl, kAclOther, both);
        }
        // The old file's ACL, given before the mode, so that nothing grants
        // more than it for a moment, and before the user attributes: an ACL
        // the temporary got from its folder would take their room (the file
        // system may keep them all in one block). Where it is refused, the
        // mode alone stands: its group bits then give the owning group no
        // more than the ACL's own entry for it did (an ACL'd file's group bits
        // show the ACL's mask, not that entry), and an ACL the file got from
        // its folder goes, so that no one gains access the old file denied.
        bool dropAcl = acl.empty();
        if (!dropAcl && FaultableSetXattr(m_fd, kAccessAcl, acl.data(), acl.size()) != 0) {
            const int group = AclPermissions(acl, kAclGroupObj);
            mode &= ~static_cast<mode_t>(S_IRWXG & ~((group < 0 ? 0 : group) << 3));
            dropAcl = true;
        }
        // (Removed only where there is one: some file systems refuse the
        // removal itself.)
        char probe[4];
        const bool mayHaveAcl = dropAcl && (::fgetxattr(m_fd, kAccessAcl, probe, sizeof(probe)) >= 0 ||
                                            !(errno == ENODATA || NoAttributes(errno)));
        if (mayHaveAcl && ::fremovexattr(m_fd, kAccessAcl) != 0 && errno != ENODATA) {
            Fail(errno, "the new " + JoinPath(m_folder, m_target) + " could not lose the ACL it got from its folder (" +
                            std::strerror(errno) + "): it is left as it is");
            return false;
        }
    }
    for (const auto& [attribute, value] : m_userAttributes)
        if (FaultableSetXattr(m_fd, attribute.c_str(), value.data(), value.size()) != 0 && !NoAttributes(errno)) {
            Fail(errno, "the extended attribute " + attribute + " of " + JoinPath(m_folder, m_target) +
                            " could not be kept (" + std::strerror(errno) + "): it is left as it is");
            return false;
        }
    // (A new file keeps the ACL it got from its folder's default one; the
    // mode sets that ACL's mask as open(O_CREAT) with 0666 would have.)
    if (::fchmod(m_fd, mode) != 0) {
        Fail(errno);
        return false;
    }
    return true;
}

bool ReplacingFile_c::Publish(bool replace) {
    if (m_fd < 0) return false;
    Sync();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) Fail(errno);
    struct stat st;
    std::string reason;
    if (m_error == 0 && replace)
        if (const int refused = LookAtTarget(m_folderFd, m_folder, m_target, &st, &reason)) Fail(refused, reason);
    if (m_error == 0 && RenameInFolder(m_folderFd, m_temporary, m_target, replace) != 0) Fail(errno);
    if (m_error != 0) return false;
    m_temporary.clear();  // it is the target now
    // The new name survives a crash once the folder is on the disk too. A
    // folder that cannot be synced (some file systems refuse) changes nothing
    // about the file itself.
    ::fsync(m_folderFd);
    return true;
}

bool ReplacingFile_c::Commit() {
    const bool ok = Publish(true);
    Abandon();
    return ok;
}

void ReplacingFile_c::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folderFd >= 0) {
        // Removed before its lock ends, so that no clear-up sees it unlocked.
        if (!m_temporary.empty()) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    m_temporary.clear();
}

bool CommitTogether(ReplacingFile_c* const* files, int count, const CommitSetCheck_f& check) {
    if (!files || count <= 0) return false;
    bool ok = count <= kMaxCommittedTogether;
    for (int i = 0; ok && i < count; ++i) ok = files[i]->Sync();
    // The note names the files by their names in one folder.
    std::vector<std::string> targets;
    if (ok) {
        struct stat first, other;
        ok = ::fstat(files[0]->m_folderFd, &first) == 0;
        for (int i = 0; ok && i < count; ++i) {
            ok = ::fstat(files[i]->m_folderFd, &other) == 0 && other.st_dev == first.st_dev &&
                 other.st_ino == first.st_ino;
            if (!ok) files[i]->Fail(EXDEV);
            if (ok && std::find(targets.begin(), targets.end(), files[i]->m_target) != targets.end()) {
                files[i]->Fail(EINVAL);
                ok = false;
            }
            targets.push_back(files[i]->m_target);
        }
    }
    ReplacingFile_c& lead = *files[0];
    const int folderFd = ok ? lead.m_folderFd : -1;
    // A change of these files that a dead writer left half done goes back
    // first, so that its old files are the ones kept below. A writer at work
    // on them, or a note of this user that cannot be followed, stops this one.
    const NoteAsk_s ask{&targets, true, &check};
    for (const std::string& name :
         ok ? ListFolder(folderFd, [&](const std::string& n) { return IsNoteNameOf(n, lead.m_target); })
            : std::vector<std::string>()) {
        const Finding_s f = RecoverNote(folderFd, lead.m_folder, name, ask);
        switch (f.kind) {
            case Finding_s::kGone:
            case Finding_s::kRolledBack:
                break;
            case Finding_s::kAtWork:
                lead.Fail(EBUSY, "another process is writing " + lead.m_target + " (its note " + lead.m_folder + "/" +
                                     name + " is held): try again once it has finished");
                ok = false;
                break;
            case Finding_s::kRefused:
                lead.Fail(EBUSY, f.line);
                ok = false;
                break;
            case Finding_s::kFailed:
                lead.Fail(EIO, f.line);
                ok = false;
                break;
            default:
                SayOnce(f.line);
                break;
        }
        if (!ok) break;
    }
    // What the note records: each new file, and the old file it replaces.
    std::vector<NoteEntry_s> entries;
    for (int i = 0; ok && i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        NoteEntry_s e;
        e.target = f.m_target;
        e.temporary = f.m_temporary;
        struct stat st;
        if (::fstat(f.m_fd, &st) != 0) {
            f.Fail(errno);
            ok = false;
            break;
        }
        e.newId = IdOf(st);
        std::string reason;
        if (const int refused = LookAtTarget(folderFd, f.m_folder, e.target, &st, &reason)) {
            f.Fail(refused, reason);
            ok = false;
            break;
        }
        e.hasOld = st.st_nlink > 0;
        if (e.hasOld) e.oldId = IdOf(st);
        entries.push_back(e);
    }
    // The note, on the disk before any old file is kept or any rename made,
    // readable by this user alone. Its lock is held until it is gone.
    ReplacingFile_c note;
    note.m_keepPrivate = true;
    const std::string noteName = NewNoteName(lead.m_target);
    if (ok) {
        const std::string text = FormatNote(entries);
        if (!note.Open(lead.m_folder + "/" + noteName) || !note.Write(text.data(), text.size()) ||
            !note.Publish(false)) {
            lead.Fail(note.GetError());
            ok = false;
        } else if (AnotherWriterAtWork(folderFd, lead.m_target, noteName)) {
            // Two writers that began together: each sees the other's note,
            // or the later one sees the earlier's; never does each go on.
            lead.Fail(EBUSY, "another process is writing " + lead.m_target + ": try again once it has finished");
            ::unlinkat(folderFd, noteName.c_str(), 0);
            ok = false;
        }
    }
    if (!ok) {
        for (int i = 0; i < count; ++i) files[i]->Abandon();
        return false;
    }
    // Each old file is kept under a second name until every new one is in place.
    for (size_t i = 0; ok && i < entries.size(); ++i) {
        const NoteEntry_s& e = entries[i];
        if (!e.hasOld) continue;
        FileId_s kept, target;
        if (::linkat(folderFd, e.target.c_str(), folderFd, e.KeptOld().c_str(), 0) != 0) {
            files[i]->Fail(errno);
            ok = false;
        } else if (!IdAt(folderFd, e.KeptOld(), &kept) || kept != e.oldId) {
            // The target was replaced meanwhile: the second name is dropped
            // again when it names what the target holds.
            if (IdAt(folderFd, e.target, &target) && target == kept) ::unlinkat(folderFd, e.KeptOld().c_str(), 0);
            files[i]->Fail(EAGAIN);
            ok = false;
        }
    }
    for (int i = 0; ok && i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        const int fd = f.m_fd;
        f.m_fd = -1;
        if (::close(fd) != 0) f.Fail(errno);
        struct stat st;
        std::string reason;
        if (f.m_error == 0)
            if (const int refused = LookAtTarget(folderFd, f.m_folder, f.m_target, &st, &reason)) f.Fail(refused, reason);
        if (f.m_error == 0 && RenameInFolder(folderFd, f.m_temporary, f.m_target, true) != 0) f.Fail(errno);
        if (f.m_error != 0) {
            ok = false;
            break;
        }
        f.m_temporary.clear();  // it is the target now
    }
    // The note goes first: once it is gone from the disk nothing can roll the
    // new files back, and only then do the old ones go. A note that cannot be
    // removed would roll back a change reported done: the change is undone.
    if (ok && ::unlinkat(folderFd, noteName.c_str(), 0) != 0 && errno != ENOENT) {
        lead.Fail(errno);
        ok = false;
    }
    if (ok) {
        ::fsync(folderFd);
        for (const NoteEntry_s& e : entries)
            if (e.hasOld) ::unlinkat(folderFd, e.KeptOld().c_str(), 0);
        ::fsync(folderFd);
    } else {
        // A note that stays is tried again by the next commit or open of
        // these files.
        struct stat st;
        std::string reason;
        bool stale = false;
        if (::fstatat(folderFd, noteName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            RollBackNote(folderFd, lead.m_folder, noteName, IdOf(st), Note_s{2, 0, entries}, &reason, &stale) !=
                kActDone)
            SayOnce(NoteLine(lead.m_folder, noteName, "stays: " + reason));
    }
    note.Abandon();  // ends the lock
    for (int i = 0; i < count; ++i) files[i]->Abandon();
    return ok;
}

bool RecoverCommitTogether(const std::vector<std::string>& hostPaths, NoteAction_e action,
                           const CommitSetCheck_f& check) {
    // The files' names in one folder (that of the first, where its notes are).
    std::string folder, fileFolder, name;
    std::vector<std::string> targets;
    struct stat first {};
    for (const std::string& path : hostPaths) {
        struct stat st;
        if (ResolveWriteTarget(path, targets.empty() ? &folder : &fileFolder, &name) != 0 || !IsPlainName(name) ||
            ::stat((targets.empty() ? folder : fileFolder).c_str(), &st) != 0)
            return true;
        if (targets.empty()) first = st;
        if (st.st_dev != first.st_dev || st.st_ino != first.st_ino) return true;
        targets.push_back(name);
    }
    if (targets.empty()) return true;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return true;
    bool ok = true;
    const NoteAsk_s ask{&targets, action == kRollBackNotes, &check};
    for (const std::string& note : ListFolder(folderFd, [&](const std::string& n) { return IsNoteNameOf(n, targets[0]); })) {
        const Finding_s f = RecoverNote(folderFd, folder, note, ask);
        if (f.kind == Finding_s::kGone || f.kind == Finding_s::kRolledBack) continue;
        if (action == kReportNotes)
            Say(f.line);
        else if (f.kind != Finding_s::kAtWork)
            SayOnce(f.line);
        if (f.kind == Finding_s::kFailed) ok = false;
    }
    ::close(folderFd);
    return ok;
}

bool IsTemporaryName(const char* name) {
    if (!name) return false;
    std::string n = name;
    if (EndsWith(n, kAsideSuffix)) {
        n.resize(n.size() - std::strlen(kAsideSuffix));
    } else {
        if (EndsWith(n, kKeptOldSuffix)) n.resize(n.size() - std::strlen(kKeptOldSuffix));
        if (!EndsWith(n, kTemporarySuffix)) return false;
        n.resize(n.size() - std::strlen(kTemporarySuffix));
    }
    if (n.size() <= kTokenDigits) return false;
    const std::string prefix = n.substr(0, n.size() - kTokenDigits);
    if (prefix != kSaveTemporaryPrefix && !(prefix.size() >= 3 && prefix[0] == '.' && EndsWith(prefix, ".~")))
        return false;
    return IsTokenOf(prefix, n.c_str() + prefix.size());
}

int RemoveLeftoverTemporaries(const std::string& folder) {
    const std::string path = folder.empty() ? "." : folder;
    const int folderFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    MarkSwept(folderFd, path);
    const int removed = SweepFolder(folderFd, path);
    ::close(folderFd);
    return removed;
}

bool ReplaceFileContents(const std::string& hostPath, const void* bytes, size_t count, int* error,
                         const char* temporaryPrefix, std::string* failureText) {
    ReplacingFile_c file;
    const bool ok = file.Open(hostPath, temporaryPrefix) && file.Write(bytes, count) && file.Commit();
    if (error) *error = ok ? 0 : file.GetError();
    if (failureText) *failureText = file.GetFailureText();
    return ok;
}

}  // namespace orm

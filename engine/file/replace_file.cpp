#include "engine/file/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "engine/core/fnv.h"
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
// The note of an earlier build named its files without their identities.
constexpr const char* kOldNoteMagic = "marrow-commit 1/";
constexpr off_t kMaxNoteSize = 64 * 1024;
// A temporary name's token: random digits, then digits that check them.
constexpr size_t kTokenRandomDigits = 24;
constexpr size_t kTokenCheckDigits = 8;
constexpr size_t kTokenDigits = kTokenRandomDigits + kTokenCheckDigits;
constexpr const char* kTemporarySuffix = ".tmp";
constexpr const char* kKeptOldSuffix = ".old";

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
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

std::string NewTemporaryName(const std::string& prefix) {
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
    return prefix + token + kTemporarySuffix;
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

std::string CommitNoteName(const std::string& target) { return "." + target.substr(0, 200) + kNoteSuffix; }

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

// The note's entries, each checked: plain names, temporary names of the
// engine, identities. False, with the reason, for anything else.
bool ParseNote(const std::string& text, const std::string& noteName, std::vector<NoteEntry_s>* entries,
               std::string* reason) {
    if (text.compare(0, std::strlen(kOldNoteMagic), kOldNoteMagic) == 0) {
        *reason = "an earlier build wrote it without the identities of its files, so they cannot be proven its own";
        return false;
    }
    *reason = "it is not a note of a change this engine wrote";
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t slash = text.find('/', from);
        fields.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (fields.size() < 2 || fields[0] != kNoteMagic || fields[1].size() != 1 || fields[1][0] < '1' ||
        fields[1][0] > '0' + kMaxCommittedTogether)
        return false;
    const size_t count = static_cast<size_t>(fields[1][0] - '0');
    if (fields.size() != 2 + 4 * count) return false;
    entries->clear();
    for (size_t i = 0; i < count; ++i) {
        const std::string* f = &fields[2 + 4 * i];
        NoteEntry_s e;
        e.target = f[0];
        e.temporary = f[1];
        e.hasOld = f[3] != "-";
        if (!IsPlainName(e.target) || !IsPlainName(e.temporary) || !IsTemporaryName(e.temporary.c_str()) ||
            EndsWith(e.temporary, kKeptOldSuffix) || !ParseFileId(f[2], &e.newId) || (e.hasOld && !ParseFileId(f[3], &e.oldId)))
            return false;
        entries->push_back(e);
    }
    if (CommitNoteName((*entries)[0].target) != noteName) {
        *reason = "it does not belong to the file it is named after";
        return false;
    }
    return true;
}

// Once a process for each note and reason: a note that stays is met again
// by every later write into its folder.
void LogRefusal(const std::string& folder, const std::string& noteName, const std::string& reason) {
    static std::mutex lock;
    static std::set<std::string> logged;
    const std::string line = folder + "/" + noteName + " is not followed: " + reason;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!logged.insert(line).second) return;
    }
    std::fprintf(stderr, "Note of an interrupted change %s; the folder is left as it is\n", line.c_str());
}

void LogRollBackFailed(const std::string& folder, const std::string& noteName) {
    std::fprintf(stderr, "Note of an interrupted change %s/%s: a step of the roll-back failed; the note stays\n",
                 folder.c_str(), noteName.c_str());
}

// How a name stands against the identity a note recorded for it.
enum Look_e { kAbsent, kRecorded, kOther };

Look_e Look(int folderFd, const std::string& name, const FileId_s* recorded) {
    FileId_s id;
    if (!IdAt(folderFd, name, &id)) return errno == ENOENT ? kAbsent : kOther;
    return recorded && id == *recorded ? kRecorded : kOther;
}

enum RollBack_e { kRolledBack, kRollBackRefused, kRollBackFailed };

// Puts the old files of a change back, whichever of its renames were made,
// touching only files that are still the ones the note recorded. Every file
// must be in a state that the writer's steps, or an earlier roll-back that
// was cut short, leave behind:
// - its temporary is still there: it was never renamed; the temporary goes,
//   and so does the kept old file, whose content its target still holds;
// - the target is the new file: the kept old file is renamed over it (or,
//   when there was no old file, the new file goes);
// - the target is the old file again, or is gone when there was none: only
//   a kept old file that is still there goes.
// Anything else (a file replaced or removed since, by anyone) refuses the
// whole roll-back before any step is made; *reason says why. Safe to repeat
// after an interruption.
RollBack_e RollBack(int folderFd, const std::vector<NoteEntry_s>& entries, std::string* reason) {
    enum Step_e { kRemove, kRestore };
    struct Step_s {
        Step_e step;
        std::string name;  // the file removed, or the kept old file restored
        std::string target;
    };
    std::vector<Step_s> steps;
    for (const NoteEntry_s& e : entries) {
        const Look_e temporary = Look(folderFd, e.temporary, &e.newId);
        const Look_e kept = e.hasOld ? Look(folderFd, e.KeptOld(), &e.oldId) : kAbsent;
        FileId_s targetId;
        const bool targetThere = IdAt(folderFd, e.target, &targetId);
        if (!targetThere && errno != ENOENT) {
            *reason = e.target + " cannot be looked at: " + std::strerror(errno);
            return kRollBackRefused;
        }
        const bool targetNew = targetThere && targetId == e.newId;
        const bool targetOld = targetThere && e.hasOld && targetId == e.oldId;
        if (temporary == kOther) {
            *reason = e.temporary + " is not the file the note recorded";
            return kRollBackRefused;
        }
        if (kept == kOther) {
            *reason = e.KeptOld() + " is not the file the note recorded";
            return kRollBackRefused;
        }
        if (temporary == kRecorded) {
            if (kept == kRecorded && !targetOld) {
                *reason = e.target + " is no longer the file whose old content " + e.KeptOld() + " keeps";
                return kRollBackRefused;
            }
            steps.push_back({kRemove, e.temporary, {}});
            if (kept == kRecorded) steps.push_back({kRemove, e.KeptOld(), {}});
        } else if (targetNew) {
            if (e.hasOld && kept != kRecorded) {
                *reason = "the old content of " + e.target + " is gone";
                return kRollBackRefused;
            }
            steps.push_back(e.hasOld ? Step_s{kRestore, e.KeptOld(), e.target} : Step_s{kRemove, e.target, {}});
        } else if (kept == kRecorded) {
            if (!targetOld) {
                *reason = e.target + " was replaced or removed since; its old content stays in " + e.KeptOld();
                return kRollBackRefused;
            }
            steps.push_back({kRemove, e.KeptOld(), {}});
        }
    }
    bool ok = true;
    for (const Step_s& s : steps) {
        if (s.step == kRestore) {
            if (::renameat(folderFd, s.name.c_str(), folderFd, s.target.c_str()) != 0) ok = false;
        } else if (::unlinkat(folderFd, s.name.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    if (::fsync(folderFd) != 0 && errno == EIO) ok = false;
    return ok ? kRolledBack : kRollBackFailed;
}

// A host path's folder ("." for none, "/" for the root) and last name.
void SplitHostPath(const std::string& hostPath, std::string* folder, std::string* name) {
    const size_t slash = hostPath.rfind('/');
    *name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
}

enum NoteResult_e { kNoNote, kNoteRolledBack, kNoteWriterAtWork, kNoteRefused, kNoteRollBackFailed };

// Rolls back the change of a note whose lock this process holds; the note
// goes once the change is undone, and stays, said in one line, when it
// cannot be.
NoteResult_e RollBackNoted(int folderFd, const std::string& folder, const std::string& noteName,
                           const std::vector<NoteEntry_s>& entries) {
    std::string reason;
    switch (RollBack(folderFd, entries, &reason)) {
        case kRolledBack:
            ::unlinkat(folderFd, noteName.c_str(), 0);
            ::fsync(folderFd);
            return kNoteRolledBack;
        case kRollBackFailed:
            LogRollBackFailed(folder, noteName);
            return kNoteRollBackFailed;
        case kRollBackRefused:
            break;
    }
    LogRefusal(folder, noteName, reason);
    return kNoteRefused;
}

// Rolls back the change the note describes when it is certainly the note of
// a writer that died. The names the note holds go to *named when given (so
// that the clear-up leaves them alone while the note stays).
NoteResult_e RecoverNote(int folderFd, const std::string& folder, const std::string& noteName,
                         std::vector<std::string>* named) {
    // Looked at before it is opened: opening some devices does something by
    // itself.
    struct stat st;
    if (::fstatat(folderFd, noteName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return kNoNote;
        LogRefusal(folder, noteName, std::strerror(errno));
        return kNoteRefused;
    }
    if (!S_ISREG(st.st_mode)) {
        LogRefusal(folder, noteName, S_ISLNK(st.st_mode) ? "it is a symbolic link" : "it is not a regular file");
        return kNoteRefused;
    }
    const int fd = ::openat(folderFd, noteName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return kNoNote;
        LogRefusal(folder, noteName, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
        return kNoteRefused;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        LogRefusal(folder, noteName, "it is not a regular file");
        return kNoteRefused;
    }
    std::string text, reason = "it is not a note of a change this engine wrote";
    std::vector<NoteEntry_s> entries;
    bool parsed = false;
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
        parsed = ParseNote(text, noteName, &entries, &reason);
    }
    if (parsed && named)
        for (const NoteEntry_s& e : entries) {
            named->push_back(e.temporary);
            named->push_back(e.KeptOld());
        }
    // Its writer holds the lock until the note is gone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return kNoteWriterAtWork;
        LogRefusal(folder, noteName, std::string("it cannot be locked: ") + std::strerror(error));
        return kNoteRefused;
    }
    // Finished meanwhile (by its writer, or rolled back by another process),
    // or another note took its name.
    FileId_s now;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || !IdAt(folderFd, noteName, &now) || now != IdOf(st)) {
        ::close(fd);
        return kNoNote;
    }
    NoteResult_e result = kNoteRefused;
    if (st.st_uid != ::geteuid()) {
        parsed = false;
        reason = "it belongs to user " + std::to_string(st.st_uid) + ", not to the user this process runs as (" +
                 std::to_string(::geteuid()) + ")";
    } else if (st.st_nlink != 1) {
        parsed = false;
        reason = "it has other names (" + std::to_string(st.st_nlink) + " links)";
    }
    if (parsed)
        result = RollBackNoted(folderFd, folder, noteName, entries);
    else
        LogRefusal(folder, noteName, reason);
    ::close(fd);
    return result;
}

// --------------------------------------------------------------- clear-up

std::vector<std::string> ListFolder(int folderFd, bool (*wanted)(const std::string&)) {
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

// Removes the file when it is certainly a leftover (see replace_file.h).
bool RemoveIfLeftover(int folderFd, const std::string& name) {
    struct stat st;
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_nlink != 1 || st.st_uid != ::geteuid())
        return false;
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    bool removed = false;
    struct stat held;
    FileId_s now;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_nlink == 1 &&
        IdOf(held) == IdOf(st) && IdAt(folderFd, name, &now) && now == IdOf(st))
        removed = ::unlinkat(folderFd, name.c_str(), 0) == 0;
    ::close(fd);
    return removed;
}

// Rolls back the interrupted changes in the folder, then removes the
// leftovers, except those a note that stays names. The notes are listed after
// the temporaries: a writer writes its note before it keeps any old file, so
// a kept old file seen in the first list is covered by a note seen in the
// second unless that note is gone, its change finished.
int SweepFolder(int folderFd, const std::string& folder) {
    const std::vector<std::string> temporaries =
        ListFolder(folderFd, [](const std::string& name) { return IsTemporaryName(name.c_str()); });
    const std::vector<std::string> notes = ListFolder(folderFd, IsNoteName);
    std::set<std::string> noted;
    for (const std::string& note : notes) {
        std::vector<std::string> named;
        if (RecoverNote(folderFd, folder, note, &named) != kNoteRolledBack) noted.insert(named.begin(), named.end());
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

// Renames from over to, or with replace clear only where to does not exist.
int RenameInFolder(int folderFd, const std::string& from, const std::string& to, bool replace) {
    int r;
    do r = FaultableRename(folderFd, from.c_str(), folderFd, to.c_str(), replace ? 0 : RENAME_NOREPLACE);
    while (r != 0 && errno == EINTR);
    if (r != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // A file system that cannot rename without replacing: a second name,
        // which fails where one exists, then the first goes.
        r = ::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0);
        if (r == 0) ::unlinkat(folderFd, from.c_str(), 0);
    }
    return r;
}

}  // namespace

ReplacingFile_c::~ReplacingFile_c() { Abandon(); }

void ReplacingFile_c::Fail(int error) {
    if (m_error == 0) m_error = error != 0 ? error : EIO;
}

bool ReplacingFile_c::Open(const std::string& hostPath, const char* temporaryPrefix) {
    Abandon();
    m_error = 0;
    m_written = 0;
    m_synced = false;
    m_target.clear();
    std::string name;
    SplitHostPath(hostPath, &m_folder, &name);
    if (name.empty() || name == "." || name == "..") {
        Fail(EISDIR);
        return false;
    }
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        Fail(errno);
        return false;
    }
    // What writers that died left here goes before this process adds its own.
    if (MarkSwept(m_folderFd, m_folder)) SweepFolder(m_folderFd, m_folder);
    // The temporary name must fit where the target's does: a long name is cut.
    const std::string prefix = temporaryPrefix ? std::string(temporaryPrefix) : "." + name.substr(0, 200) + ".~";
    int error = 0;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = NewTemporaryName(prefix);
        const int fd =
            ::openat(m_folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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
    // A replaced file keeps its permissions.
    struct stat st;
    if (::fstatat(m_folderFd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) ::fchmod(m_fd, st.st_mode & 07777);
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

bool ReplacingFile_c::Sync() {
    if (m_fd < 0) return false;
    if (m_error == 0 && !m_synced) {
        if (FaultableSync(m_fd) != 0)
            Fail(errno);
        else
            m_synced = true;
    }
    return m_error == 0;
}

bool ReplacingFile_c::Publish(bool replace) {
    if (m_fd < 0) return false;
    Sync();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) Fail(errno);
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

bool CommitTogether(ReplacingFile_c* const* files, int count) {
    if (!files || count <= 0) return false;
    bool ok = count <= kMaxCommittedTogether;
    for (int i = 0; ok && i < count; ++i) ok = files[i]->Sync();
    // The note names the files by their names in one folder.
    std::set<std::string> targets;
    if (ok) {
        struct stat first, other;
        ok = ::fstat(files[0]->m_folderFd, &first) == 0;
        for (int i = 0; ok && i < count; ++i) {
            ok = ::fstat(files[i]->m_folderFd, &other) == 0 && other.st_dev == first.st_dev &&
                 other.st_ino == first.st_ino;
            if (!ok) files[i]->Fail(EXDEV);
            if (ok && !targets.insert(files[i]->m_target).second) {
                files[i]->Fail(EINVAL);
                ok = false;
            }
        }
    }
    ReplacingFile_c& lead = *files[0];
    const int folderFd = ok ? lead.m_folderFd : -1;
    const std::string noteName = CommitNoteName(lead.m_target);
    // A change of these files that a dead writer left half done goes back
    // first, so that its old files are the ones kept below. A note that stays
    // (its writer at work, or one that is not followed) keeps the note below
    // from being made.
    if (ok && RecoverNote(folderFd, lead.m_folder, noteName, nullptr) == kNoteRollBackFailed) {
        lead.Fail(EIO);
        ok = false;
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
        e.hasOld = IdAt(folderFd, e.target, &e.oldId);
        if (!e.hasOld && errno != ENOENT) {
            f.Fail(errno);
            ok = false;
        }
        entries.push_back(e);
    }
    // The note, on the disk before any old file is kept or any rename made.
    // Its lock is held until it is gone.
    ReplacingFile_c note;
    if (ok) {
        const std::string text = FormatNote(entries);
        if (!note.Open(lead.m_folder + "/" + noteName) || !note.Write(text.data(), text.size()) ||
            !note.Publish(false)) {
            lead.Fail(note.GetError() == EEXIST ? EBUSY : note.GetError());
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
        // these files, or the next write into the folder.
        RollBackNoted(folderFd, lead.m_folder, noteName, entries);
    }
    note.Abandon();  // ends the lock
    for (int i = 0; i < count; ++i) files[i]->Abandon();
    return ok;
}

bool RecoverCommitTogether(const std::string& hostPath) {
    std::string folder, name;
    SplitHostPath(hostPath, &folder, &name);
    if (name.empty()) return true;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return true;
    const NoteResult_e result = RecoverNote(folderFd, folder, CommitNoteName(name), nullptr);
    ::close(folderFd);
    return result != kNoteRollBackFailed;
}

bool IsTemporaryName(const char* name) {
    if (!name) return false;
    std::string n = name;
    if (EndsWith(n, kKeptOldSuffix)) n.resize(n.size() - std::strlen(kKeptOldSuffix));
    if (!EndsWith(n, kTemporarySuffix)) return false;
    n.resize(n.size() - std::strlen(kTemporarySuffix));
    if (n.size() <= kTokenDigits) return false;
    const std::string prefix = n.substr(0, n.size() - kTokenDigits);
    const char* token = n.c_str() + prefix.size();
    for (size_t i = 0; i < kTokenDigits; ++i)
        if (!((token[i] >= '0' && token[i] <= '9') || (token[i] >= 'a' && token[i] <= 'f'))) return false;
    if (prefix != kSaveTemporaryPrefix && !(prefix.size() >= 3 && prefix[0] == '.' && EndsWith(prefix, ".~")))
        return false;
    char check[kTokenCheckDigits + 1];
    std::snprintf(check, sizeof(check), "%08" PRIx32, TokenCheck(prefix, token));
    return std::memcmp(check, token + kTokenRandomDigits, kTokenCheckDigits) == 0;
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
                         const char* temporaryPrefix) {
    ReplacingFile_c file;
    const bool ok = file.Open(hostPath, temporaryPrefix) && file.Write(bytes, count) && file.Commit();
    if (error) *error = ok ? 0 : file.GetError();
    return ok;
}

}  // namespace orm

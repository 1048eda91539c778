#include "engine/file/replace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "engine/file/file_faults.h"

namespace orm {

namespace {

std::atomic<unsigned> g_temporaryCounter{0};

// At most this many files are committed together.
constexpr int kMaxCommittedTogether = 8;
constexpr const char* kNoteSuffix = ".~commit";
constexpr const char* kNoteMagic = "marrow-commit 1";
constexpr off_t kMaxNoteSize = 64 * 1024;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Gone for certain: no process has the id. A process that cannot be signalled
// lives (it may be another user's).
bool ProcessIsGone(int pid) {
    if (pid <= 0 || pid == static_cast<int>(::getpid())) return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// One file of a change made by CommitTogether: its target, the temporary file
// that replaces it, and the name the old file is kept under (empty when there
// was no old file).
struct NoteEntry_s {
    std::string target;
    std::string temporary;
    std::string backup;
};

std::string CommitNoteName(const std::string& target) { return "." + target.substr(0, 200) + kNoteSuffix; }

// The note: fields separated by '/', which no name holds: the magic, the
// writer's process id, the count, then target, temporary and kept old file of
// each file (the last empty when there was no old file).
std::string FormatNote(const std::vector<NoteEntry_s>& entries) {
    std::string text =
        std::string(kNoteMagic) + "/" + std::to_string(::getpid()) + "/" + std::to_string(entries.size());
    for (const NoteEntry_s& e : entries) text += "/" + e.target + "/" + e.temporary + "/" + e.backup;
    return text;
}

// The note's entries, each checked: plain names, temporaries of the note's
// writer, old files kept under the temporary's name. False for anything else.
bool ParseNote(const std::string& text, const std::string& noteName, int* pid, std::vector<NoteEntry_s>* entries) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t slash = text.find('/', from);
        fields.push_back(text.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (fields.size() < 3 || fields[0] != kNoteMagic) return false;
    for (size_t f = 1; f <= 2; ++f)
        if (fields[f].empty() || fields[f].size() > 9 ||
            fields[f].find_first_not_of("0123456789") != std::string::npos)
            return false;
    *pid = std::atoi(fields[1].c_str());
    const int count = std::atoi(fields[2].c_str());
    if (*pid <= 0 || count < 1 || count > kMaxCommittedTogether || fields.size() != 3 + 3 * size_t(count)) return false;
    entries->clear();
    for (int i = 0; i < count; ++i) {
        NoteEntry_s e{fields[3 + 3 * i], fields[4 + 3 * i], fields[5 + 3 * i]};
        int writer = 0;
        if (!IsPlainName(e.target) || !IsPlainName(e.temporary) || EndsWith(e.temporary, ".old") ||
            !ParseTemporaryName(e.temporary.c_str(), &writer) || writer != *pid ||
            (!e.backup.empty() && e.backup != e.temporary + ".old"))
            return false;
        entries->push_back(e);
    }
    return CommitNoteName((*entries)[0].target) == noteName;
}

// Puts the old files of a change back, whichever of its renames were made:
// a temporary still there was never renamed (its target is old), one that is
// gone holds the target's place and the kept old file returns. Safe to repeat
// after an interruption. False when a step failed.
bool RollBack(int folderFd, const std::vector<NoteEntry_s>& entries) {
    bool ok = true;
    for (const NoteEntry_s& e : entries) {
        struct stat st;
        if (::fstatat(folderFd, e.temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (::unlinkat(folderFd, e.temporary.c_str(), 0) != 0 && errno != ENOENT) ok = false;
            if (!e.backup.empty() && ::unlinkat(folderFd, e.backup.c_str(), 0) != 0 && errno != ENOENT) ok = false;
        } else if (!e.backup.empty()) {
            if (::fstatat(folderFd, e.backup.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (::renameat(folderFd, e.backup.c_str(), folderFd, e.target.c_str()) != 0) ok = false;
                // Renaming a name onto another name of the same file leaves both.
                else ::unlinkat(folderFd, e.backup.c_str(), 0);
            }
        } else if (::unlinkat(folderFd, e.target.c_str(), 0) != 0 && errno != ENOENT) {
            ok = false;
        }
    }
    if (::fsync(folderFd) != 0 && errno == EIO) ok = false;
    return ok;
}

enum NoteResult_e { kNoNote, kNoteRolledBack, kNoteWriterLives, kNoteUnreadable, kNoteRollBackFailed };

// Rolls back the change the note describes when its writer is gone. Recoverers
// in several processes take turns on the note's lock.
NoteResult_e RecoverNote(int folderFd, const std::string& noteName, int* writer) {
    const int fd = ::openat(folderFd, noteName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return kNoNote;
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {  // rolled back by another process meanwhile
        ::close(fd);
        return kNoNote;
    }
    std::string text;
    bool readable = S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxNoteSize;
    if (readable) {
        text.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        readable = got == text.size();
    }
    int pid = 0;
    std::vector<NoteEntry_s> entries;
    NoteResult_e result;
    if (!readable || !ParseNote(text, noteName, &pid, &entries)) {
        result = kNoteUnreadable;
    } else if (!ProcessIsGone(pid)) {
        result = kNoteWriterLives;
    } else if (RollBack(folderFd, entries)) {
        ::unlinkat(folderFd, noteName.c_str(), 0);
        ::fsync(folderFd);
        result = kNoteRolledBack;
    } else {
        result = kNoteRollBackFailed;
    }
    if (writer) *writer = pid;
    ::close(fd);
    return result;
}

// Rolls back the interrupted changes in the folder, then removes the
// temporary files of gone processes, except those of a change still noted.
int SweepFolder(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    std::vector<std::string> notes, temporaries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > std::strlen(kNoteSuffix) + 1 && name[0] == '.' && EndsWith(name, kNoteSuffix))
            notes.push_back(name);
        else if (ParseTemporaryName(name.c_str()))
            temporaries.push_back(name);
    }
    ::closedir(dir);
    std::set<int> noted;
    for (const std::string& note : notes) {
        int writer = 0;
        if (RecoverNote(folderFd, note, &writer) != kNoteRolledBack && writer > 0) noted.insert(writer);
    }
    int removed = 0;
    for (const std::string& name : temporaries) {
        int pid = 0;
        struct stat st;
        if (!ParseTemporaryName(name.c_str(), &pid) || noted.count(pid) || !ProcessIsGone(pid)) continue;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(folderFd, name.c_str(), 0) == 0) ++removed;
    }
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
    const size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        Fail(EISDIR);
        return false;
    }
    m_folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
    m_folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_folderFd < 0) {
        Fail(errno);
        return false;
    }
    // What writers that died left here goes before this process adds its own.
    if (MarkSwept(m_folderFd, m_folder)) SweepFolder(m_folderFd);
    // The temporary name must fit where the target's does: a long name is cut.
    const std::string prefix = temporaryPrefix ? std::string(temporaryPrefix) : "." + name.substr(0, 200) + ".~";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof(suffix), "%d-%u.tmp", static_cast<int>(::getpid()),
                      g_temporaryCounter.fetch_add(1, std::memory_order_relaxed));
        m_temporary = prefix + suffix;
        m_fd = ::openat(m_folderFd, m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        Fail(errno);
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

bool ReplacingFile_c::Commit() {
    if (m_fd < 0) return false;
    Sync();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) Fail(errno);
    if (m_error == 0) {
        int r;
        do r = FaultableRename(m_folderFd, m_temporary.c_str(), m_folderFd, m_target.c_str());
        while (r != 0 && errno == EINTR);
        if (r != 0) Fail(errno);
    }
    if (m_error != 0) {
        ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
    } else {
        // The new name survives a crash once the folder is on the disk too. A
        // folder that cannot be synced (some file systems refuse) changes
        // nothing about the file itself.
        ::fsync(m_folderFd);
    }
    ::close(m_folderFd);
    m_folderFd = -1;
    m_temporary.clear();
    return m_error == 0;
}

void ReplacingFile_c::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_folderFd >= 0) {
        if (!m_temporary.empty()) ::unlinkat(m_folderFd, m_temporary.c_str(), 0);
        ::close(m_folderFd);
        m_folderFd = -1;
    }
    m_temporary.clear();
}

bool CommitTogether(ReplacingFile_c* const* files, int count) {
    if (!files || count <= 0) return false;
    bool ok = count <= kMaxCommittedTogether;
    for (int i = 0; ok && i < count; ++i) ok = files[i]->Sync();
    // The note names the files by their names in one folder.
    if (ok) {
        struct stat first, other;
        ok = ::fstat(files[0]->m_folderFd, &first) == 0;
        for (int i = 1; ok && i < count; ++i) {
            ok = ::fstat(files[i]->m_folderFd, &other) == 0 && other.st_dev == first.st_dev &&
                 other.st_ino == first.st_ino;
            if (!ok) files[i]->Fail(EXDEV);
        }
    }
    ReplacingFile_c& lead = *files[0];
    const int folderFd = ok ? lead.m_folderFd : -1;
    // A change of these files that a dead process left half done goes back
    // first, so that its old files are the ones kept below.
    if (ok && RecoverNote(folderFd, CommitNoteName(lead.m_target), nullptr) == kNoteRollBackFailed) {
        lead.Fail(EIO);
        ok = false;
    }
    // Each old file is kept under a second name until every new one is in place.
    std::vector<NoteEntry_s> entries;
    for (int i = 0; ok && i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        NoteEntry_s e{f.m_target, f.m_temporary, f.m_temporary + ".old"};
        if (::linkat(folderFd, e.target.c_str(), folderFd, e.backup.c_str(), 0) != 0) {
            if (errno != ENOENT) {
                f.Fail(errno);
                ok = false;
            }
            e.backup.clear();  // no old file: rolling back removes the new one
        }
        if (ok) entries.push_back(e);
    }
    if (!ok) {
        for (const NoteEntry_s& e : entries)
            if (!e.backup.empty()) ::unlinkat(folderFd, e.backup.c_str(), 0);
        for (int i = 0; i < count; ++i) files[i]->Abandon();
        return false;
    }
    // The note of the change, on the disk before the first rename.
    const std::string noteName = CommitNoteName(lead.m_target);
    const std::string note = FormatNote(entries);
    int noteError = 0;
    if (!ReplaceFileContents(lead.m_folder + "/" + noteName, note.data(), note.size(), &noteError)) {
        lead.Fail(noteError);
        for (const NoteEntry_s& e : entries)
            if (!e.backup.empty()) ::unlinkat(folderFd, e.backup.c_str(), 0);
        for (int i = 0; i < count; ++i) files[i]->Abandon();
        return false;
    }
    for (int i = 0; ok && i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        const int fd = f.m_fd;
        f.m_fd = -1;
        if (::close(fd) != 0) f.Fail(errno);
        if (f.m_error == 0) {
            int r;
            do r = FaultableRename(folderFd, f.m_temporary.c_str(), folderFd, f.m_target.c_str());
            while (r != 0 && errno == EINTR);
            if (r != 0) f.Fail(errno);
        }
        if (f.m_error != 0) {
            ok = false;
            break;
        }
        f.m_temporary.clear();  // it is the target now
    }
    if (ok) {
        // The note goes first: once it is gone from the disk nothing can roll
        // the new files back, and only then do the old ones go.
        // A note that cannot be removed keeps the old files for its rollback.
        if (::unlinkat(folderFd, noteName.c_str(), 0) == 0 || errno == ENOENT) {
            ::fsync(folderFd);
            for (const NoteEntry_s& e : entries)
                if (!e.backup.empty()) ::unlinkat(folderFd, e.backup.c_str(), 0);
            ::fsync(folderFd);
        }
    } else if (RollBack(folderFd, entries)) {
        ::unlinkat(folderFd, noteName.c_str(), 0);
        ::fsync(folderFd);
    }
    // A rollback that failed keeps its note: the next commit or open of these
    // files, or the next write into the folder, tries again.
    for (int i = 0; i < count; ++i) files[i]->Abandon();
    return ok;
}

bool RecoverCommitTogether(const std::string& hostPath) {
    const size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
    if (name.empty()) return true;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return true;
    const int result = RecoverNote(folderFd, CommitNoteName(name), nullptr);
    ::close(folderFd);
    return result != kNoteRollBackFailed;
}

bool ParseTemporaryName(const char* name, int* pid) {
    if (!name) return false;
    std::string n = name;
    if (EndsWith(n, ".old")) n.resize(n.size() - 4);
    if (!EndsWith(n, ".tmp")) return false;
    n.resize(n.size() - 4);
    // <prefix><pid>-<counter>
    size_t at = n.size();
    while (at > 0 && IsDigit(n[at - 1])) --at;
    if (at == n.size() || at == 0 || n[at - 1] != '-') return false;
    const size_t pidEnd = at - 1;
    at = pidEnd;
    while (at > 0 && IsDigit(n[at - 1])) --at;
    if (at == pidEnd || pidEnd - at > 9) return false;
    const int id = std::atoi(n.substr(at, pidEnd - at).c_str());
    if (id <= 0) return false;
    const std::string prefix = n.substr(0, at);
    const bool ours = prefix == kSaveTemporaryPrefix ||
                      (prefix.size() >= 3 && prefix[0] == '.' && EndsWith(prefix, ".~"));
    if (!ours) return false;
    if (pid) *pid = id;
    return true;
}

int RemoveLeftoverTemporaries(const std::string& folder) {
    const int folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    MarkSwept(folderFd, folder.empty() ? "." : folder);
    const int removed = SweepFolder(folderFd);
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

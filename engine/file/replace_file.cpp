#include "engine/file/replace_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "engine/file/file_faults.h"

namespace orm {

namespace {

std::atomic<unsigned> g_temporaryCounter{0};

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
    bool ok = true;
    for (int i = 0; i < count; ++i) ok = ok && files[i]->Sync();
    // Each old file is kept under a second name until every new one is in place.
    std::string backups[8];
    bool existed[8] = {};
    if (count > 8) ok = false;
    int renamed = 0;
    for (int i = 0; ok && i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        backups[i] = f.m_temporary + ".old";
        existed[i] = ::linkat(f.m_folderFd, f.m_target.c_str(), f.m_folderFd, backups[i].c_str(), 0) == 0;
        if (!existed[i] && errno != ENOENT) {
            f.Fail(errno);
            ok = false;
            break;
        }
        const int fd = f.m_fd;
        f.m_fd = -1;
        if (::close(fd) != 0) f.Fail(errno);
        if (f.m_error == 0 && FaultableRename(f.m_folderFd, f.m_temporary.c_str(), f.m_folderFd, f.m_target.c_str()) != 0)
            f.Fail(errno);
        if (f.m_error != 0) {
            ok = false;
            break;
        }
        f.m_temporary.clear();  // it is the target now
        ++renamed;
    }
    for (int i = 0; i < count; ++i) {
        ReplacingFile_c& f = *files[i];
        if (f.m_folderFd < 0) continue;
        if (!ok && i < renamed) {
            // Back to the old content (or no file, as before).
            if (existed[i])
                ::renameat(f.m_folderFd, backups[i].c_str(), f.m_folderFd, f.m_target.c_str());
            else
                ::unlinkat(f.m_folderFd, f.m_target.c_str(), 0);
        }
        if (!backups[i].empty()) ::unlinkat(f.m_folderFd, backups[i].c_str(), 0);
        if (ok) ::fsync(f.m_folderFd);
        f.Abandon();
    }
    return ok;
}

bool ReplaceFileContents(const std::string& hostPath, const void* bytes, size_t count, int* error,
                         const char* temporaryPrefix) {
    ReplacingFile_c file;
    const bool ok = file.Open(hostPath, temporaryPrefix) && file.Write(bytes, count) && file.Commit();
    if (error) *error = ok ? 0 : file.GetError();
    return ok;
}

}  // namespace orm

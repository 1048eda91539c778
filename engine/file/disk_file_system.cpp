/*
 * Maps the engine's file system interface onto POSIX calls. Paths with backslashes become host
 * paths, and a missing component is matched by ASCII case-insensitive search. File streams keep
 * their own position and use pread and pwrite. Replacing streams write through a file object that
 * commits or abandons. Mappings duplicate the descriptor and record each mmap view for unmapping,
 * and directory enumeration holds one entry fetched ahead.
 */
#include "engine/file/disk_file_system.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "engine/file/regular_file.h"

namespace orm {

namespace {

bool PathExists(const std::string& path) {
    struct stat st;
    // lstat, so a dangling symbolic link counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

// Finds an entry of directory dir (host path, "" for the working directory)
// whose name equals name ignoring ASCII case.
bool FindCaseInsensitive(const std::string& dir, const std::string& name, std::string* found) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    // When several names differ only by case, the first one readdir returns wins.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            *found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

void TimesFromStat(const struct stat& st, u64* creation, u64* lastAccess, u64* lastWrite) {
    // POSIX keeps no creation time in stat: the earlier of the change and
    // modification times stands in for it.
    const struct timespec& born = (st.st_ctim.tv_sec < st.st_mtim.tv_sec ||
                                   (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec < st.st_mtim.tv_nsec))
                                      ? st.st_ctim
                                      : st.st_mtim;
    if (creation) *creation = UnixTimeToFileTime(born.tv_sec, born.tv_nsec);
    if (lastAccess) *lastAccess = UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    if (lastWrite) *lastWrite = UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void TimesFromStatx(const struct statx& sx, u64* creation, u64* lastAccess, u64* lastWrite) {
    // statx reports a birth time only when the file system supplies one; otherwise the
    // modification time is used.
    const struct statx_timestamp& born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    if (creation) *creation = UnixTimeToFileTime(born.tv_sec, born.tv_nsec);
    if (lastAccess) *lastAccess = UnixTimeToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    if (lastWrite) *lastWrite = UnixTimeToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
}

// Host times of a path or an open file (path "" with AT_EMPTY_PATH).
bool HostTimes(int dirfd, const char* path, int flags, u64* creation, u64* lastAccess, u64* lastWrite) {
    struct statx sx;
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        TimesFromStatx(sx, creation, lastAccess, lastWrite);
        return true;
    }
    struct stat st;
    // When statx fails, this falls back to stat; with AT_EMPTY_PATH, dirfd is the open file, so
    // fstat is used.
    const int r = (flags & AT_EMPTY_PATH) ? ::fstat(dirfd, &st) : ::stat(path, &st);
    if (r != 0) return false;
    TimesFromStat(st, creation, lastAccess, lastWrite);
    return true;
}

}  // namespace

// Example: "Data\\Tex\\a.PNG" becomes "Data/Tex/a.PNG". If that does not exist, each component is
// checked in turn, and a missing "Tex" with a folder "tex" present gives "Data/tex/", after which
// "a.PNG" may match "a.png".
std::string ResolveHostPath(const char* path) {
    std::string p = path ? path : "";
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || PathExists(p)) return p;

    std::string out;
    size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i < p.size()) {
        size_t end = p.find('/', i);
        if (end == std::string::npos) end = p.size();
        const std::string comp = p.substr(i, end - i);
        const std::string dir = out;
        std::string candidate = dir + comp;
        // Empty components, "." and ".." are kept as written.
        if (!comp.empty() && comp != "." && comp != ".." && !PathExists(candidate)) {
            std::string match;
            // The first component with no match ends the search, so a file about to be created
            // still gets the already matched folders.
            if (!FindCaseInsensitive(dir, comp, &match)) return dir + p.substr(i);  // the rest as written
            candidate = dir + match;
        }
        out = candidate;
        // A trailing slash in the input is kept.
        if (end < p.size()) out.push_back('/');
        i = end + 1;
    }
    return out;
}

int OpenHostFile(const char* hostPath, int flags, mode_t mode) {
    const char* kind = nullptr;
    const int fd = OpenRegularFile(hostPath, flags, mode, &kind);
    // A missing file is an ordinary answer; a pipe, a device or a folder in a
    // file's place is worth a word.
    if (kind) DebugPrintf("%s is %s, not a regular file: it is not opened\n", ShownInLine(hostPath).c_str(), kind);
    return fd;
}

std::string AbsoluteHostPath(const std::string& hostPath) {
    if (hostPath.empty() || hostPath[0] == '/') return hostPath;
    char folder[PATH_MAX];
    // If the working directory cannot be read, the path is returned unchanged.
    if (!::getcwd(folder, sizeof(folder))) return hostPath;
    const std::string cwd = folder;
    // Example: with working directory "/work", "a.txt" becomes "/work/a.txt"; with "/", it becomes
    // "/a.txt".
    return cwd + (cwd.back() == '/' ? "" : "/") + hostPath;
}

// -------------------------------------------------------- WinFileStream_c

WinFileStream_c::WinFileStream_c(const char* path, i32 mode, u32 share) {
    (void)(share & (kShareRead | kShareWrite | kShareDelete));  // POSIX has no share modes
    const std::string host = ResolveHostPath(path);
    if (host.empty()) return;
    // Append mode opens read-write and creates the file; read mode is read-only; create mode also
    // truncates.
    int flags = O_RDWR | O_CREAT;
    if (mode == kModeRead)
        flags = O_RDONLY;
    else if (mode == kModeCreate)
        flags |= O_TRUNC;
    const int fd = OpenHostFile(host.c_str(), flags, 0666);
    if (fd < 0) return;
    struct stat st;
    // Append mode needs the size so that it can start writing at the end, because writes go
    // through pwrite at m_position rather than through O_APPEND.
    if (mode == kModeAppend && ::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    if (mode == kModeRead) {
        m_readable = true;
    } else if (mode == kModeCreate) {
        m_writable = true;
    } else {
        m_readable = m_writable = true;
        m_position = st.st_size;
    }
    m_seekable = true;
}

WinFileStream_c::~WinFileStream_c() { Close(); }

bool WinFileStream_c::Close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_readable = m_writable = m_seekable = false;
    return true;
}

i64 WinFileStream_c::Size() {
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return 0;
    return st.st_size;
}

i64 WinFileStream_c::Seek(i64 offset, i32 origin) {
    // Seeking moves only m_position; the descriptor's offset is never used.
    if (m_fd < 0) return m_position;
    i64 base;
    switch (origin) {
        case kSeekStart: base = 0; break;
        case kSeekCurrent: base = m_position; break;
        case kSeekEnd: base = Size(); break;
        default: return m_position;
    }
    // An unknown origin, an overflowing sum or a negative target leaves the position unchanged.
    if ((offset > 0 && base > INT64_MAX - offset)) return m_position;
    const i64 target = base + offset;
    if (target >= 0) m_position = target;
    return m_position;
}

u32 WinFileStream_c::ReadAt(void* buffer, u32 count, i64 offset) {
    if (m_fd < 0 || !buffer || offset < 0) return 0;
    u32 done = 0;
    while (done < count) {
        const ssize_t r = ::pread(m_fd, static_cast<char*>(buffer) + done, count - done, offset + done);
        // Interrupted reads are retried. An error with nothing read returns 0, while an error or
        // end of file after some bytes returns the partial count.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r < 0 && done == 0) return 0;
            break;
        }
        done += static_cast<u32>(r);
    }
    return done;
}

u32 WinFileStream_c::Read(void* buffer, u32 count) {
    // The position advances only by what was actually read.
    const u32 n = ReadAt(buffer, count, m_position);
    m_position += n;
    return n;
}

u32 WinFileStream_c::WriteAt(const void* bytes, u32 count, i64 offset) {
    if (m_fd < 0 || !m_writable || !bytes || offset < 0) return 0;
    u32 done = 0;
    while (done < count) {
        const ssize_t r = ::pwrite(m_fd, static_cast<const char*>(bytes) + done, count - done, offset + done);
        if (r < 0 && errno == EINTR) continue;
        // An error or a zero-byte write stops the loop and returns the bytes written so far.
        if (r <= 0) break;
        done += static_cast<u32>(r);
    }
    return done;
}

u32 WinFileStream_c::Write(const void* bytes, u32 count) {
    const u32 n = WriteAt(bytes, count, m_position);
    m_position += n;
    return n;
}

bool WinFileStream_c::GetTimes(u64* creation, u64* lastAccess, u64* lastWrite) {
    if (m_fd >= 0 && HostTimes(m_fd, "", AT_EMPTY_PATH, creation, lastAccess, lastWrite)) return true;
    // When the host times cannot be read, the base class answer is used.
    return Stream_c::GetTimes(creation, lastAccess, lastWrite);
}

bool WinFileStream_c::Flush() { return m_fd >= 0 && ::fsync(m_fd) == 0; }

MemoryMappable_c* WinFileStream_c::CreateMapping(i32 mode, i64 maxSize) {
    if (m_fd < 0 || maxSize < 0) return nullptr;
    // Mode 1 is the read-write mapping: only it requires a writable stream and may grow the file.
    if (mode == 1 && !m_writable) return nullptr;
    i64 size = Size();
    // maxSize 0 maps the whole file. Example: a 100-byte file with maxSize 4096 in mode 1 grows to
    // 4096 bytes.
    if (maxSize > 0 && maxSize > size) {
        // A read-write mapping larger than the file grows the file; others cannot.
        if (mode != 1 || ::ftruncate(m_fd, maxSize) != 0) return nullptr;
        size = maxSize;
    } else if (maxSize > 0) {
        size = maxSize;
    }
    // An empty file with maxSize 0 cannot be mapped.
    if (size <= 0) return nullptr;
    // The duplicate descriptor belongs to the mapping object, which closes it, so the mapping
    // outlives Close on this stream.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return new Win7MemoryMappable_c(fd, mode, size);
}

// -------------------------------------------------- ReplacingFileStream_c

ReplacingFileStream_c::ReplacingFileStream_c(const char* path) : m_host(ResolveHostPath(path)) {
    if (m_host.empty()) return;
    m_writable = m_file.Open(m_host);
    // m_refused records that the open failed, for the destructor's message.
    m_refused = !m_writable;
}

ReplacingFileStream_c::~ReplacingFileStream_c() {
    // A refusal with a reason of its own (a name that is no regular file)
    // that no caller took and said.
    if (m_refused && !m_failureTaken) {
        const std::string why = m_file.GetFailureText();
        // Prints only when the failure text says more than the system message for the error code.
        if (why != std::strerror(m_file.GetError()))
            DebugPrintf("%s cannot be written: %s\n", ShownInLine(m_host).c_str(), why.c_str());
    }
    Close();
}

bool ReplacingFileStream_c::TakeWriteFailure(WriteFailure_s* failure) {
    if (!failure || !m_file.HasFailed()) return false;
    // Marks the failure as taken so the destructor stays quiet.
    m_failureTaken = true;
    failure->file = AbsoluteHostPath(m_host);
    failure->reason = m_file.GetFailureText();
    return true;
}

u32 ReplacingFileStream_c::Write(const void* bytes, u32 count) {
    if (!m_writable || !bytes) return 0;
    // Either the whole count is accepted or 0 is returned.
    return m_file.Write(bytes, count) ? count : 0;
}

bool ReplacingFileStream_c::Close() {
    // Close and the destructor both call Abandon; Commit is the only path that calls the file's
    // Commit.
    m_file.Abandon();
    m_writable = false;
    return true;
}

bool ReplacingFileStream_c::Commit() {
    // A second Commit returns false because m_writable is cleared by the first.
    const bool ok = m_writable && m_file.Commit();
    m_writable = false;
    return ok;
}

// --------------------------------------------------- Win7MemoryMappable_c

Win7MemoryMappable_c::Win7MemoryMappable_c(int fd, i32 mode, i64 size) : m_fd(fd), m_mode(mode), m_size(size) {}

Win7MemoryMappable_c::~Win7MemoryMappable_c() {
    // Each recorded view is unmapped before the duplicate descriptor is closed.
    for (const View_s& v : m_views) ::munmap(v.base, v.length);
    if (m_fd >= 0) ::close(m_fd);
}

void* Win7MemoryMappable_c::MapView(i64 offset, i64 size, bool readOnly) {
    u64 length = static_cast<u32>(size);
    if (offset < 0 || offset > m_size) return nullptr;
    // A size of 0 maps from offset to the end.
    if (length == 0) length = static_cast<u64>(m_size - offset);
    if (length == 0 || static_cast<u64>(offset) + length > static_cast<u64>(m_size)) return nullptr;
    // Mode 0 refuses writable views.
    if (!readOnly && m_mode == 0) return nullptr;
    const i64 page = ::sysconf(_SC_PAGESIZE);
    // mmap needs a page-aligned offset. Example: with 4096-byte pages, offset 5000 maps from 4096
    // and returns an address 904 bytes in, with the span grown by 904.
    const i64 aligned = offset - offset % page;
    const size_t span = static_cast<size_t>(length + (offset - aligned));
    int prot = PROT_READ;
    int flags = MAP_SHARED;
    if (!readOnly) prot |= PROT_WRITE;
    // Modes other than 0 and 1 map privately, so writes stay in the process.
    if (m_mode != 0 && m_mode != 1) flags = MAP_PRIVATE;  // copy-on-write
    void* base = ::mmap(nullptr, span, prot, flags, m_fd, aligned);
    if (base == MAP_FAILED) return nullptr;
    void* address = static_cast<char*>(base) + (offset - aligned);
    // The lock guards only the view list; mmap itself runs outside it.
    ScopedCriticalSection_c lock(m_lock);
    // The page-aligned base and span are kept because munmap needs them rather than the returned
    // address.
    m_views.push_back({address, base, span});
    return address;
}

bool Win7MemoryMappable_c::UnmapView(void* address) {
    ScopedCriticalSection_c lock(m_lock);
    for (auto it = m_views.begin(); it != m_views.end(); ++it) {
        if (it->address == address) {
            const bool ok = ::munmap(it->base, it->length) == 0;
            m_views.erase(it);
            return ok;
        }
    }
    // An address that was not returned by MapView, or was already unmapped, gives false.
    return false;
}

// -------------------------------------------------------- Win32DirEnum_c

Win32DirEnum_c::Win32DirEnum_c(const std::string& hostPath) : m_path(hostPath.empty() ? "." : hostPath) {
    m_dir = ::opendir(m_path.c_str());
    // Fetching at once holds the first entry ready for Next.
    if (m_dir) Fetch();
}

Win32DirEnum_c::~Win32DirEnum_c() {
    if (m_dir) ::closedir(m_dir);
}

void Win32DirEnum_c::Fetch() {
    m_pendingName.clear();
    while (dirent* e = ::readdir(m_dir)) {
        // Names that cannot fit in DirEntry_s::name with a terminator are skipped; "." and ".."
        // are delivered like any other entry.
        if (std::strlen(e->d_name) >= sizeof(DirEntry_s::name)) continue;  // cannot be delivered whole
        m_pendingName = e->d_name;
        if (e->d_type == DT_DIR) {
            m_pendingIsDir = true;
        } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            // For unknown types and symbolic links, fstatat follows the link, so a link to a
            // folder counts as a directory.
            m_pendingIsDir = ::fstatat(::dirfd(m_dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        } else {
            m_pendingIsDir = false;
        }
        return;
    }
}

bool Win32DirEnum_c::Next(DirEntry_s* entry) {
    if (!m_dir || !entry) return false;
    if (m_pendingName.empty()) Fetch();
    // An empty pending name after a fetch means the listing is finished.
    if (m_pendingName.empty()) return false;
    // The length check in Fetch guarantees that the name and its terminator fit.
    std::memcpy(entry->name, m_pendingName.c_str(), m_pendingName.size() + 1);
    entry->isDirectory = m_pendingIsDir ? 1 : 0;
    m_pendingName.clear();
    return true;
}

// -------------------------------------------------------- WinFileSystem_c

WinFileSystem_c::WinFileSystem_c() { m_writable = true; }

Stream_c* WinFileSystem_c::OpenRead(const char* path, u32 share, u32) {
    // The stream is returned even when the open inside failed.
    return new WinFileStream_c(path, WinFileStream_c::kModeRead, share);
}

Stream_c* WinFileSystem_c::OpenWrite(const char* path, bool append, u32 share) {
    return new WinFileStream_c(path, append ? WinFileStream_c::kModeAppend : WinFileStream_c::kModeCreate, share);
}

Stream_c* WinFileSystem_c::OpenReplace(const char* path) { return new ReplacingFileStream_c(path); }

bool WinFileSystem_c::Exists(const char* path) {
    const std::string host = ResolveHostPath(path);
    struct stat st;
    // stat follows links, so unlike PathExists a dangling link does not count.
    return !host.empty() && ::stat(host.c_str(), &st) == 0;
}

bool WinFileSystem_c::FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) {
    if (creation) *creation = 0;
    if (lastAccess) *lastAccess = 0;
    if (lastWrite) *lastWrite = 0;
    const std::string host = ResolveHostPath(path);
    if (host.empty()) return false;
    return HostTimes(AT_FDCWD, host.c_str(), 0, creation, lastAccess, lastWrite);
}

bool WinFileSystem_c::Delete(const char* path) {
    const std::string host = ResolveHostPath(path);
    return !host.empty() && ::unlink(host.c_str()) == 0;
}

bool WinFileSystem_c::Move(const char* from, const char* to) {
    const std::string src = ResolveHostPath(from);
    const std::string dst = ResolveHostPath(to);
    if (src.empty() || dst.empty()) return false;
    // RENAME_NOREPLACE refuses an existing destination within the rename itself.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse replacement itself.
    struct stat st;
    // lstat, so a dangling link at the destination also blocks the move.
    if (::lstat(dst.c_str(), &st) == 0) return false;
    return ::rename(src.c_str(), dst.c_str()) == 0;
}

DirEnum_c* WinFileSystem_c::OpenDir(const char* path) {
    std::string host = ResolveHostPath(path);
    // A path the host cannot take whole fails; it is never shortened.
    if (host.size() >= PATH_MAX) return nullptr;
    return new Win32DirEnum_c(host);
}

bool WinFileSystem_c::CreateDir(const char* path) {
    const std::string host = ResolveHostPath(path);
    if (host.empty()) return false;
    // A path that already exists counts as success.
    return ::mkdir(host.c_str(), 0777) == 0 || errno == EEXIST;
}

bool WinFileSystem_c::RemoveDir(const char* path) {
    const std::string host = ResolveHostPath(path);
    return !host.empty() && ::rmdir(host.c_str()) == 0;
}

bool WinFileSystem_c::DirExists(const char* path) {
    std::string host = ResolveHostPath(path);
    // An empty path means the working directory.
    if (host.empty()) host = ".";
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace orm

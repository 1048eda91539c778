// The disk back end of the file layer, over POSIX files. Paths are handed to the
// host relative to the working directory; '\' and '/' both separate components.
// When a path does not exist as written, a case-insensitive match is tried
// component by component, since data and scripts are written for a
// case-insensitive system.
#pragma once
#include <dirent.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "engine/core/critical_section.h"
#include "engine/file/file_system.h"
#include "engine/file/replace_file.h"

namespace orm {

// The host path for a file-system path: separators turned to '/', and, when the
// path does not exist as written, each missing component replaced by an entry
// of its directory that matches it ignoring ASCII case. Components with no match
// stay as written (so a file can be created under a resolved directory).
std::string ResolveHostPath(const char* path);

// OpenRegularFile (regular_file.h) for the engine's readers and writers of host
// files: what stands in a file's place and is not one (a named pipe, a socket,
// a device, a folder) is refused with one line of the debug output naming it.
int OpenHostFile(const char* hostPath, int flags, mode_t mode = 0);

// A host path as a line shows it: a relative one joined to the working folder.
std::string AbsoluteHostPath(const std::string& hostPath);

class WinFileStream_c : public Stream_c {
public:
    enum Mode_e { kModeRead = 0, kModeCreate = 1, kModeAppend = 2 };

    WinFileStream_c(const char* path, i32 mode, u32 share);
    ~WinFileStream_c() override;

    i64 Tell() override { return m_position; }
    i64 Size() override;
    i64 Seek(i64 offset, i32 origin) override;
    MemoryMappable_c* CreateMapping(i32 mode, i64 maxSize) override;
    u32 Write(const void* bytes, u32 count) override;
    u32 WriteAt(const void* bytes, u32 count, i64 offset) override;
    u32 Read(void* buffer, u32 count) override;
    u32 ReadAt(void* buffer, u32 count, i64 offset) override;
    bool GetTimes(u64* creation, u64* lastAccess, u64* lastWrite) override;
    bool Flush() override;
    bool Close() override;

    int GetHandle() const { return m_fd; }

private:
    i64 m_position = 0;
    int m_fd = -1;
};

// A new file that replaces its target when committed (replace_file.h). It
// writes sequentially from the start; it cannot be read, seeked or mapped.
// Closing it or deleting it without a commit keeps the old file. A target it
// refuses for a reason of its own (a name that is no regular file) is said in
// one line when the stream goes, unless the caller took the failure.
class ReplacingFileStream_c : public Stream_c {
public:
    explicit ReplacingFileStream_c(const char* path);
    ~ReplacingFileStream_c() override;

    i64 Tell() override { return static_cast<i64>(m_file.GetBytesWritten()); }
    i64 Size() override { return static_cast<i64>(m_file.GetBytesWritten()); }
    i64 Seek(i64, i32) override { return Tell(); }
    u32 Write(const void* bytes, u32 count) override;
    bool Close() override;
    bool Commit() override;
    bool TakeWriteFailure(WriteFailure_s* failure) override;
    int GetError() const { return m_file.GetError(); }

private:
    ReplacingFile_c m_file;
    std::string m_host;
    bool m_refused = false;  // the target was refused at the open
    bool m_failureTaken = false;
};

class Win7MemoryMappable_c : public MemoryMappable_c {
public:
    // Takes ownership of fd.
    Win7MemoryMappable_c(int fd, i32 mode, i64 size);
    ~Win7MemoryMappable_c() override;
    void* MapView(i64 offset, i64 size, bool readOnly) override;
    bool UnmapView(void* address) override;

private:
    struct View_s {
        void* address;  // what the caller got
        void* base;     // page-aligned start
        size_t length;
    };
    int m_fd;
    i32 m_mode;
    i64 m_size;
    CriticalSection_c m_lock;
    std::vector<View_s> m_views;
};

class Win32DirEnum_c : public DirEnum_c {
public:
    explicit Win32DirEnum_c(const std::string& hostPath);
    ~Win32DirEnum_c() override;
    bool Next(DirEntry_s* entry) override;

private:
    void Fetch();

    DIR* m_dir = nullptr;
    std::string m_path;
    std::string m_pendingName;  // non-empty: an entry is pending
    bool m_pendingIsDir = false;
};

class WinFileSystem_c : public FileSystem_c {
public:
    WinFileSystem_c();

    Stream_c* OpenRead(const char* path, u32 share, u32 reserved) override;
    Stream_c* OpenWrite(const char* path, bool append, u32 share) override;
    Stream_c* OpenReplace(const char* path) override;
    bool Exists(const char* path) override;
    bool FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) override;
    bool Delete(const char* path) override;
    bool Move(const char* from, const char* to) override;
    DirEnum_c* OpenDir(const char* path) override;
    bool CreateDir(const char* path) override;
    bool RemoveDir(const char* path) override;
    bool DirExists(const char* path) override;
};

}  // namespace orm

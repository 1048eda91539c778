// The four interfaces of the file layer: file systems, streams over open files,
// memory mappings and directory listings. Every back end (disk, memory, packs)
// and the mount manager implement them.
#pragma once
#include <atomic>
#include <string>

#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class MemoryMappable_c;

// Why a write of a file failed, for the line that says so: the file as its
// file system knows it (on the disk the host path, made absolute) and the
// reason in words (the host's text of its error, or what else stood in the
// way).
struct WriteFailure_s {
    std::string file;
    std::string reason;
};

// Positioned access to one open file or block of data. Positions and sizes are
// signed 64-bit; counts are 32-bit.
class Stream_c {
public:
    enum SeekOrigin_e { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };

    Stream_c() = default;
    virtual ~Stream_c() = 0;
    Stream_c(const Stream_c&) = delete;
    Stream_c& operator=(const Stream_c&) = delete;

    virtual void Reserved(u32) {}
    virtual i64 Tell() { return 0; }
    virtual i64 Size() { return 0; }
    // The result is the new position for most streams and a success flag (1/0) for
    // the in-memory file stream and a buffered stream over an unseekable source.
    virtual i64 Seek(i64 offset, i32 origin);
    // Where a seek that clamps into [0, size] lands (memory and pack entry
    // streams); -1 for an unknown origin.
    static i64 ClampedSeekTarget(i64 position, i64 size, i64 offset, i32 origin);
    virtual void* GetWritePointer(u32* size);
    virtual const void* GetReadPointer(u32* size);
    // mode 0 read-only, 1 read-write, anything else copy-on-write; maxSize 0 = file size.
    virtual MemoryMappable_c* CreateMapping(i32 mode, i64 maxSize);
    virtual u32 Write(const void* bytes, u32 count);
    virtual u32 WriteAt(const void* bytes, u32 count, i64 offset);
    virtual u32 Read(void* buffer, u32 count);
    virtual u32 ReadAt(void* buffer, u32 count, i64 offset);
    // Times in 100-nanosecond units since 1601-01-01 UTC.
    virtual bool GetTimes(u64* creation, u64* lastAccess, u64* lastWrite);
    virtual bool Flush() { return true; }
    virtual bool Close() { return false; }
    // Ends writing and closes the stream: what was written becomes the file's
    // content for good. A stream that replaces a file (FileSystem_c::OpenReplace)
    // renames its new file over the old one only here; closing it without a
    // commit keeps the old file. False when the content could not be made
    // whole: a replaced file then keeps its old content.
    virtual bool Commit();
    // After a failed open, write or commit: fills failure when the stream
    // knows why and answers true. The failure is then the caller's to say; a
    // stream says on its own, when it goes, only a refusal nobody took.
    virtual bool TakeWriteFailure(WriteFailure_s* failure);

    bool IsReadable() const { return m_readable; }
    bool IsWritable() const { return m_writable; }
    bool IsSeekable() const { return m_seekable; }

protected:
    bool m_readable = false;
    bool m_writable = false;
    bool m_seekable = false;
};

class MemoryMappable_c {
public:
    virtual ~MemoryMappable_c() = default;
    // Only the low 32 bits of size are used; 0 maps to the end of the mapping.
    virtual void* MapView(i64 offset, i64 size, bool readOnly) = 0;
    virtual bool UnmapView(void* address) = 0;
};

struct DirEntry_s {
    char name[256];
    u8 isDirectory;
};

class DirEnum_c {
public:
    virtual ~DirEnum_c() = default;
    virtual bool Next(DirEntry_s* entry) = 0;
};

// Share flags (kept for the interface; POSIX has no share modes).
enum ShareFlags_e : u32 { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };

// A file system: paths are UTF-8 and relative to the file system. Counted by a
// plain reference count (the last Release deletes it). Streams that point into a
// file system's own state keep it alive while they are open, so a file system
// that is unmounted while such streams are open goes away only when the last of
// them is closed.
class FileSystem_c {
public:
    FileSystem_c() = default;
    virtual ~FileSystem_c();
    FileSystem_c(const FileSystem_c&) = delete;
    FileSystem_c& operator=(const FileSystem_c&) = delete;

    FileSystem_c* AddRef() {
        ++m_refCount;
        return this;
    }
    // Count - 1; at 0 the file system is deleted (once its open streams are
    // closed) and the result is true.
    bool Release();
    i32 GetRefCount() const { return m_refCount; }
    // Streams open on this file system that hold it alive.
    i32 GetOpenStreamCount() const { return m_openStreams.load(std::memory_order_acquire); }
    bool IsWritable() const { return m_writable; }

    virtual void MountAlias(const char* alias, const char* target, bool readOnly);
    virtual void Mount(const char* prefix, FileSystem_c* fileSystem, bool readOnly);
    virtual void Unmount(const char* prefix);
    virtual FileSystem_c* FindFileSystem(const char* prefix);
    virtual Stream_c* OpenRead(const char* path, u32 share, u32 reserved) = 0;
    virtual Stream_c* OpenWrite(const char* path, bool append, u32 share);
    // A stream that writes a whole new file to stand in for path once the
    // stream is committed (Stream_c::Commit), whole or not at all. File systems
    // that cannot replace a file in one step hand out an emptied file
    // (OpenWrite); the disk writes a temporary file and renames it.
    virtual Stream_c* OpenReplace(const char* path);
    virtual bool Exists(const char* path);
    virtual String_c& ResolvePath(String_c& out, const char* path, bool checkExists);
    virtual u64 FileSize(const char* path);
    virtual bool FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite);
    virtual bool Delete(const char* path);
    virtual bool Move(const char* from, const char* to);
    virtual DirEnum_c* OpenDir(const char* path);
    virtual bool CreateDir(const char* path);
    virtual bool RemoveDir(const char* path);
    virtual bool DirExists(const char* path);

    // Called by streams that keep pointers into this file system.
    void StreamOpened() {
        m_holds.fetch_add(1, std::memory_order_acq_rel);
        m_openStreams.fetch_add(1, std::memory_order_acq_rel);
    }
    void StreamClosed() {
        m_openStreams.fetch_sub(1, std::memory_order_acq_rel);
        DropHold();
    }

protected:
    bool m_writable = false;

private:
    void DropHold();

    i32 m_refCount = 0;
    std::atomic<i32> m_openStreams{0};
    // One hold for the references as a whole plus one per open stream.
    std::atomic<i32> m_holds{1};
};

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr u64 kFileTimeUnixEpoch = 116444736000000000ull;
u64 UnixTimeToFileTime(i64 seconds, i64 nanoseconds);

// UTF conversions including the terminator; false when the text does not fit.
bool Utf16ToUtf8(char* out, u32 capacity, const char16_t* text);
bool Utf8ToUtf16(char16_t* out, u32 capacity, const char* text);

// A growable byte block in the engine heap.
struct ByteBuffer_s {
    u8* data = nullptr;
    u32 size = 0;
    u32 capacity = 0;

    ByteBuffer_s() = default;
    ~ByteBuffer_s();
    ByteBuffer_s(const ByteBuffer_s&) = delete;
    ByteBuffer_s& operator=(const ByteBuffer_s&) = delete;
    // Grows the storage to exactly newSize (copying) when it exceeds both size and
    // capacity, then sets the size. False when the storage cannot be had.
    bool Resize(u32 newSize);
};

}  // namespace orm

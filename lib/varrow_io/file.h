// varrow_io::File: the file handle of the game's loaders and streamers. It reads
// a file either from a memory copy (loaded whole through FileBuffer when the
// file's ".gz" twin exists, or a block handed to it) or through a
// framework::VirtualFile. The device prefixes "/pkg/" and "/hdd/" restrict where
// it looks.
#pragma once
#include "engine/core/types.h"
#include "engine/file/read_limit.h"
#include "engine/file/virtual_file.h"

namespace varrow_io {

class File {
public:
    enum BackEnd_e { kNone = 0, kMemory = 1, kVirtualFile = 2 };
    enum Origin_e { kFromEnd = 0, kFromStart = 1, kFromCurrent = 2 };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Modes as framework::VirtualFile takes them. A read-only open of a file
    // whose ".gz" twin exists loads it whole through FileBuffer (the installed
    // gzip hook reads the twin; without one, or when the twin is damaged, the
    // plain file is read) and reads it from memory; not for "/hdd/" paths. A
    // "/pkg/" path that does not load that way fails. maxWholeBytes is the
    // most such a load takes, of the twin and of what it inflates to: a twin
    // larger than that, or inflating past it, is not read, and with no plain
    // file beside it the open fails with one line naming the twin and the
    // most its reader takes (what: "a table"; "a file read whole" unless
    // given), errno EFBIG. So does a twin whose data is damaged, with no plain
    // file beside it (errno EIO), and one no memory can be had for (errno
    // ENOMEM; the line says it is too large to hold), rather than answering
    // as if nothing were there.
    bool Open(const char* path, const char* mode, u64 maxWholeBytes = orm::kMaxWholeFileBytes,
              const char* what = nullptr);
    // A copy of the block; false for null data.
    bool OpenMemory(const void* data, u32 size);
    bool Close();
    bool IsOpen() const { return m_backEnd != kNone; }
    BackEnd_e GetBackEnd() const { return m_backEnd; }

    u64 Read(void* buffer, u64 elementSize, u64 count);
    // Into the memory copy (which never grows) or through the virtual file.
    u64 Write(const void* bytes, u64 elementSize, u64 count);
    // True when the new position lies within the file (memory: 0 to its size);
    // otherwise the position stays.
    bool Seek(i64 offset, int origin);
    i64 Tell() const;
    i64 GetSize() const;

    static bool Exists(const char* path);
    // Writes count bytes as the whole file at path (device prefixes as Open
    // takes them), written beside it and renamed over it: on failure the old
    // file stays as it was, and failure (when given) says which file and why.
    static bool WriteWholeFile(const char* path, const void* bytes, u64 count, orm::WriteFailure_s* failure = nullptr);

private:
    framework::VirtualFile m_virtualFile;
    u32 m_memorySize = 0;
    u8* m_memoryData = nullptr;
    bool m_ownsMemory = true;
    void (*m_memoryDeleter)(void*) = nullptr;  // null: the engine heap's free
    u32 m_memoryPosition = 0;
    BackEnd_e m_backEnd = kNone;
};

}  // namespace varrow_io

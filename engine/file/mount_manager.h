// The root file system: an ordered table of mounts, each a path prefix bound to
// a file system. Reads go to the newest mount that has the file; writes go to
// the writable mount with the longest matching prefix.
#pragma once
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/critical_section.h"
#include "engine/core/engine_system.h"
#include "engine/file/file_system.h"
#include "engine/file/read_limit.h"

namespace orm {

// A whole-file read's test of the file's first bytes, and what it found when
// it delivered nothing.
struct WholeFileCheck_s {
    // In: how many first bytes the test takes (all of a shorter file), and
    // the test; a file it refuses is not read further.
    u32 headBytes = 0;
    bool (*headAccepted)(const u8* head, u32 count) = nullptr;
    // Out: the file's size (0 when it did not open), and whether it was
    // larger than the reader takes or its first bytes were refused, or whether
    // no room could be had to hold it (the machine's memory, not its limit).
    u64 size = 0;
    bool tooLarge = false;
    bool headRefused = false;
    bool noRoom = false;
};

struct MountPoint_s {
    String_c prefix;  // normalised
    FileSystem_c* fileSystem = nullptr;

    MountPoint_s() = default;
    MountPoint_s(const String_c& p, FileSystem_c* fs);
    MountPoint_s(const MountPoint_s& other);
    MountPoint_s& operator=(const MountPoint_s& other);
    ~MountPoint_s();
};

class MountManager_c : public FileSystem_c, public EngineSystem_c {
public:
    MountManager_c();
    ~MountManager_c() override;

    void MountAlias(const char* alias, const char* target, bool readOnly) override;
    // The reference passed in is released; the entries hold their own.
    void Mount(const char* prefix, FileSystem_c* fileSystem, bool readOnly) override;
    void Unmount(const char* prefix) override;
    FileSystem_c* FindFileSystem(const char* prefix) override;
    Stream_c* OpenRead(const char* path, u32 share, u32 reserved) override;
    Stream_c* OpenWrite(const char* path, bool append, u32 share) override;
    Stream_c* OpenReplace(const char* path) override;
    // As OpenReplace; when it fails, failure (when given) says which file and
    // why.
    Stream_c* OpenReplace(const char* path, WriteFailure_s* failure);
    bool Exists(const char* path) override;
    String_c& ResolvePath(String_c& out, const char* path, bool checkExists) override;
    u64 FileSize(const char* path) override;
    bool FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) override;
    bool Delete(const char* path) override;
    bool Move(const char* from, const char* to) override;
    DirEnum_c* OpenDir(const char* path) override;
    bool CreateDir(const char* path) override;
    bool RemoveDir(const char* path) override;
    bool DirExists(const char* path) override;

    // Reads a whole file. With *buffer null, allocates the buffer
    // (EngineAllocBulk; one byte more with a terminator, which is then 0) and hands it to the
    // caller, who frees it with EngineFree, also when the result is 0; capacity
    // is then the most bytes the reader takes (0: kMaxWholeFileBytes). With a
    // caller buffer, capacity is its size, and no terminator is written. A file
    // larger than that is not read (result 0, nothing allocated). With a check,
    // the file's first bytes are judged before the rest is read, and the check
    // says why nothing was delivered. The result is the file size, or 0 for a
    // missing, empty, too large, refused or short-read file.
    u64 ReadWholeFile(const char* path, u8** buffer, bool addTerminator, u64 capacity = 0,
                      WholeFileCheck_s* check = nullptr);
    // The same into a byte buffer; maxBytes 0 stands for kMaxWholeFileBytes.
    bool ReadWholeFileToBuffer(const char* path, ByteBuffer_s& buffer, u64 maxBytes = 0,
                               WholeFileCheck_s* check = nullptr);
    // Writes a whole file through OpenReplace: on failure the old file is kept,
    // and failure (when given) says which file and why.
    bool WriteWholeFile(const char* path, const void* bytes, u64 count, WriteFailure_s* failure = nullptr);
    bool CreateDirectoryTree(const char* path);

    static String_c NormalisePrefix(const char* prefix);

    // Snapshots for tests and tools.
    std::vector<std::string> GetMountPrefixes();
    std::vector<std::string> GetWritablePrefixes();

    // Chooses the writable mount for a path (the longest matching prefix) and
    // sets remainder to the path within it; null when none takes the path.
    // The result carries a reference the caller gives back with
    // ReleaseWriteMount. Reads through it ask that file system alone, with no
    // mount in front of it (a pack over the disk) answering first.
    FileSystem_c* FindWriteMount(const char* path, const char** remainder, size_t* prefixLength);
    void ReleaseWriteMount(FileSystem_c* fileSystem);

private:
    void RemoveFileSystem(FileSystem_c* fileSystem);

    CriticalSection_c m_lock;
    Array<MountPoint_s> m_mounts;       // search order: the newest mount first
    Array<MountPoint_s> m_writeMounts;  // longest prefix first; equal lengths in mounting order
};

// Creates the mount manager with its start-up mounts (the disk at "/", "host:"
// as its alias and the in-memory file system at "memory:"), publishes it and
// registers it with the engine (no per-frame update). Called by the engine
// constructor.
MountManager_c* CreateMounts();
MountManager_c* GetMountManager();

}  // namespace orm

// A file system whose files and directories live in memory. Names are
// case-insensitive for ASCII letters. A file can be read by any number of
// streams at once or written by exactly one, never both.
#pragma once
#include <atomic>

#include "engine/core/critical_section.h"
#include "engine/core/hash_map.h"
#include "engine/core/string.h"
#include "engine/file/file_system.h"

namespace orm {

class RamFileSystem_c;

struct RamDirNode_s;

struct RamFileNode_s {
    String_c name;  // lower case
    RamDirNode_s* parent = nullptr;
    u8* data = nullptr;
    i32 size = 0;
    i32 capacity = 0;
    std::atomic<i32> readers{0};
    std::atomic<i32> writers{0};
};

struct RamDirNode_s {
    RamDirNode_s* parent = nullptr;
    String_c name;  // lower case
    HashMap<String_c, RamDirNode_s*> subdirectories;
    HashMap<String_c, RamFileNode_s*> files;
};

class RamFileStream_c : public Stream_c {
public:
    RamFileStream_c(RamFileSystem_c* owner, RamFileNode_s* file, bool write);
    ~RamFileStream_c() override;

    i64 Tell() override { return m_position; }
    i64 Size() override;
    // Returns 1 on success, 0 (position unchanged) for a target outside 0..size.
    i64 Seek(i64 offset, i32 origin) override;
    const void* GetReadPointer(u32* size) override;
    u32 Write(const void* bytes, u32 count) override;
    u32 WriteAt(const void* bytes, u32 count, i64 offset) override;
    u32 Read(void* buffer, u32 count) override;
    u32 ReadAt(void* buffer, u32 count, i64 offset) override;
    bool Close() override;

private:
    RamFileSystem_c* m_owner;
    RamFileNode_s* m_file;
    i64 m_position = 0;
};

class RamFileSystem_c : public FileSystem_c {
public:
    // Contents grow by this step, or to the exact need when one write needs more.
    static constexpr i32 kGrowStep = 32768;
    // Files never pass this size (the sizes are 32-bit).
    static constexpr i64 kMaxFileSize = 0x7FFFFFFF;

    RamFileSystem_c();
    ~RamFileSystem_c() override;

    Stream_c* OpenRead(const char* path, u32 share, u32 reserved) override;
    Stream_c* OpenWrite(const char* path, bool append, u32 share) override;
    bool Exists(const char* path) override;
    bool Delete(const char* path) override;
    bool Move(const char* from, const char* to) override;
    bool CreateDir(const char* path) override;
    bool RemoveDir(const char* path) override;
    bool DirExists(const char* path) override;

    static String_c NormalisePath(const char* path);

private:
    RamDirNode_s* FindDir(const String_c& normalised);
    RamFileNode_s* FindFile(const String_c& normalised);
    void DeleteFileNode(RamFileNode_s* file);
    static void DeleteTree(RamDirNode_s* dir);

    CriticalSection_c m_lock;
    RamDirNode_s m_root;
};

}  // namespace orm

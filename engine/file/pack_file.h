// Pack archives: a data file holding the contents of many files and an index
// mapping hashed file names to their place in it. Names are never stored: a
// name is normalised, hashed with FNV-1, and the hash is looked up. The files of
// the pack N are N + ".pkd" + the platform name (data) and N + ".pki" + the
// platform name (index).
//
// Everything read from the two files is checked before use: the record count
// against the index's size, every entry against the data it points into, and
// every inflated entry against zlib's result and its declared size.
#pragma once
#include <string>
#include <vector>

#include "engine/core/array.h"
#include "engine/core/hash_map.h"
#include "engine/core/path.h"
#include "engine/core/string.h"
#include "engine/file/file_system.h"

namespace orm {

class MountManager_c;

constexpr u32 kPackDataVersion = 3;
// The data file's header: version, compressed flag (and the inflated image size
// when the flag is set).
constexpr u32 kPackDataHeaderSize = 8;
constexpr u32 kPackCompressedHeaderSize = 12;
constexpr u32 kPackIndexHeaderSize = 12;
constexpr i32 kPackInflateBufferSize = 0x40000;

// The data file and index of a pack are replaced one after the other, so a
// pack names its pair: the index's first header word (which readers do not
// otherwise use) is kPackPairMark and its second the pair's stamp, a CRC-32
// of the index's records; the first 8 bytes of the data image (right after the
// data file's header for a stored image, at its start for a compressed one)
// hold the mark and the same stamp, and no entry lies there. A reader refuses
// a marked index whose data file carries another stamp or none: the two were
// not written together. An index without the mark is read as it is.
constexpr u32 kPackPairMark = 0x52494150;  // "PAIR"
constexpr u32 kPackPairStampSize = 8;

struct PackEntry_s {
    u32 nameHash;
    u32 size;
    u32 compressedSize;
    i32 offset;
};

class PackIndex_c {
public:
    explicit PackIndex_c(const char* baseName) : m_baseName(baseName) {}
    // Reads and checks the index file; false when it is missing, empty, or its
    // record count does not fit its size.
    bool Load();

    String_c m_baseName;
    Array<u32> m_keys;
    HashMap<u32, PackEntry_s, HashMapSeededKeyTraits> m_entries;
    // Records in file order, before they are checked against the data.
    Array<PackEntry_s> m_records;
    u32 m_firstWord = 0;   // kPackPairMark for a pack that names its pair
    u32 m_headerWord = 0;  // the second header word (the pair's stamp)
    bool m_loaded = false;
};

class PackFile_c : public FileSystem_c {
public:
    // A writer that died between replacing the data file and the index left a
    // note beside them (replace_file.h): the old pair is put back before it
    // is read, unless rollBack is clear (tools that only look at a pack),
    // which leaves the folder as it is and says what note it finds.
    explicit PackFile_c(const char* name, bool rollBack = true);
    ~PackFile_c() override;

    Stream_c* OpenRead(const char* path, u32 share, u32 reserved) override;
    bool Exists(const char* path) override;
    bool FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) override;

    // The pack answers files (index and data file loaded and consistent).
    bool IsLoaded() const { return m_index && m_data; }
    i32 GetEntryCount() const { return m_index ? m_index->m_keys.Size() : 0; }

    static String_c NormalisePath(const char* path);
    static u32 HashPath(const char* path);

    // The entries the pack answers, by name hash in index order (null when it
    // is not loaded), each one's record, and an entry opened by its hash as
    // OpenRead opens it by name (for tools that list and extract packs).
    const Array<u32>* GetEntryHashes() const { return m_index ? &m_index->m_keys : nullptr; }
    const PackEntry_s* FindEntry(u32 nameHash) const { return m_index ? m_index->m_entries.Find(nameHash) : nullptr; }
    // `name` only names the entry in a message.
    Stream_c* OpenEntry(u32 nameHash, const char* name = nullptr);

private:
    bool OpenData(const String_c& dataPath);
    // The data image carries the stamp of this index (for a marked index).
    bool DataMatchesIndex();
    void Discard();

    Stream_c* m_data = nullptr;
    PackIndex_c* m_index = nullptr;
    bool m_sequential = false;
    i64 m_imageSize = 0;
};

// Whether open files hold a pack's data file and its index (told apart by
// their names' endings), whole and written together: the index carries the
// pair's mark and a stamp that is the CRC-32 of its records, the data file
// the same stamp, and every record lies inside the data image. The roll-back
// of a note of an earlier build proves its files with it (CommitSetCheck_f).
bool PackFilesWrittenTogether(const std::vector<std::string>& targets, const std::vector<int>& fds);

// The stream over one stored entry: positioned reads from the pack's shared
// data stream, so reading one entry never moves another. It keeps its pack
// alive while it is open.
class PackFileStream_c : public Stream_c {
public:
    PackFileStream_c(Stream_c* data, PackFile_c* pack, i64 size, i64 offset);
    ~PackFileStream_c() override;

    i64 Tell() override { return m_position; }
    i64 Size() override { return m_size; }
    // Clamped to 0..size; returns the new position.
    i64 Seek(i64 offset, i32 origin) override;
    u32 Read(void* buffer, u32 count) override;
    u32 ReadAt(void* buffer, u32 count, i64 offset) override;
    bool GetTimes(u64* creation, u64* lastAccess, u64* lastWrite) override;
    bool Close() override { return false; }

private:
    Stream_c* m_data;
    PackFile_c* m_pack;
    i64 m_size;
    i64 m_position = 0;
    i64 m_base;
};

}  // namespace orm

namespace framework {

// Mounts the pack N at "/" when its data file exists; true when mounted. The
// mount manager is the global one unless another is given.
bool MountStartupPack(const char* name, orm::MountManager_c* mountManager = nullptr);
// The start-up packs in order: "data", "music", "preload", "data_patch",
// "music_patch" (later mounts are searched first).
void MountStartupPacks(orm::MountManager_c* mountManager = nullptr);

}  // namespace framework

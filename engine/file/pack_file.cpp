/*
 * Reads a pack made of an index file (".pki" plus the platform name) and a data file (".pkd" plus
 * the platform name) and serves its entries, found by the FNV hash of their normalised path, as
 * read streams. Construction first lets RecoverCommitTogether repair an interrupted paired write,
 * then loads the index, opens the data image (the whole file, or a zlib stream over it after a
 * header), checks a pair stamp when the index carries the mark, and keeps only records that lie
 * inside the image. Stored entries are read in place through PackFileStream_c over the shared data
 * stream; compressed ones are inflated whole into memory. PackFilesWrittenTogether checks a pair
 * on disk by the same rules.
 */
#include "engine/file/pack_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/fnv.h"
#include "engine/core/std_string.h"
#include "engine/file/buffered_stream.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/mem_stream.h"
#include "engine/file/mount_manager.h"
#include "engine/file/replace_file.h"
#include "engine/file/zlib_stream.h"

namespace orm {

namespace {

// Long records are size, compressed size, offset and hash; short ones leave out the compressed
// size.
constexpr u32 kIndexRecordLong = 16;
constexpr u32 kIndexRecordShort = 12;
// zlib cannot expand data by more than about 1032 to 1; an entry claiming more
// is corrupt and is not given the memory it asks for.
constexpr u64 kMaxInflateRatio = 1032;

// Little-endian; the top byte is widened to u32 before the shift so a byte of 0x80 or more does
// not shift into an int's sign bit.
u32 ReadLe32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24); }

// The record size of an index of size bytes holding count records (it follows
// from the file's size); 0 when the records do not fit in it.
u32 IndexRecordSize(u64 size, u32 count) {
    // An index is taken as long only when its size is exactly header plus 4 plus count times 16;
    // with header size H and 2 records, H+36 bytes means long, and any other size is read as
    // short.
    const u64 longSize = kPackIndexHeaderSize + 4 + static_cast<u64>(count) * kIndexRecordLong;
    const u32 recordSize = size == longSize ? kIndexRecordLong : kIndexRecordShort;
    // For short records the records must fit after the header; for 2 short records that needs at
    // least H+24 bytes.
    return kPackIndexHeaderSize + static_cast<u64>(count) * recordSize > size ? 0 : recordSize;
}

// Record i of an index whose records are recordSize bytes.
PackEntry_s IndexRecord(const u8* index, u32 recordSize, u32 i) {
    // Offset and hash are always the last two words of a record, so one formula reads both
    // layouts.
    const u8* r = index + kPackIndexHeaderSize + static_cast<u64>(i) * recordSize;
    PackEntry_s e;
    e.size = ReadLe32(r);
    // Short records have no compressed size; 0 marks the entry as stored.
    e.compressedSize = recordSize == kIndexRecordLong ? ReadLe32(r + 4) : 0;
    e.offset = static_cast<i32>(ReadLe32(r + recordSize - 8));
    e.nameHash = ReadLe32(r + recordSize - 4);
    return e;
}

}  // namespace

// ------------------------------------------------------------- PackIndex_c

bool PackIndex_c::Load() {
    MountManager_c* mm = GetMountManager();
    if (!mm) return false;
    // The index is found through the mount manager, so a mounted pack or the disk may supply it.
    String_c path = m_baseName + ".pki" + GetPlatformName();
    const u64 fileSize = mm->FileSize(path.CStr());
    if (fileSize == 0) return false;
    // The size is checked before any allocation, so an oversized index never asks for memory.
    if (fileSize > kMaxWholeFileBytes) {
        DebugPrintf("Error pack index %s: %s; not read\n", ShownInLine(path.CStr()).c_str(),
                    TooLargeReason(fileSize, kMaxWholeFileBytes, "a pack index").c_str());
        return false;
    }

    // The buffer is allocated here and passed in with its size as capacity, so ReadWholeFile reads
    // into it and writes no terminator.
    u8* buffer = static_cast<u8*>(EngineAllocBulk(fileSize, 16));
    if (!buffer) {
        DebugPrintf("Error pack index %s: %s; not read\n", ShownInLine(path.CStr()).c_str(),
                    NoRoomReason(fileSize).c_str());
        return false;
    }
    if (mm->ReadWholeFile(path.CStr(), &buffer, false, fileSize) != fileSize) {
        EngineFree(buffer);
        return false;
    }
    // Frees the buffer on every return below; the records are copied out of it.
    struct Freed {
        u8* bytes;
        ~Freed() { EngineFree(bytes); }
    } freed{buffer};
    // Too small to hold the mark, the stamp and the count.
    if (fileSize < kPackIndexHeaderSize) return false;
    m_firstWord = ReadLe32(buffer);
    m_headerWord = ReadLe32(buffer + 4);
    const u32 count = ReadLe32(buffer + 8);
    const u32 recordSize = IndexRecordSize(fileSize, count);
    if (recordSize == 0) {
        DebugPrintf("Error pack index %s: %u records do not fit in %llu bytes\n", ShownInLine(path.CStr()).c_str(),
                    count,
                    static_cast<unsigned long long>(fileSize));
        return false;
    }
    // The count must fit an i32 for the array, and the reservation may fail without throwing.
    if (count > 0x7FFFFFFFu || !m_records.TryReserve(static_cast<i32>(count))) {
        DebugPrintf("Error pack index %s: no memory for %u records\n", ShownInLine(path.CStr()).c_str(), count);
        return false;
    }
    for (u32 i = 0; i < count; ++i) m_records.PushBack(IndexRecord(buffer, recordSize, i));
    m_loaded = true;
    return true;
}

// -------------------------------------------------------------- PackFile_c

PackFile_c::PackFile_c(const char* name, bool rollBack) {
    m_writable = false;
    m_index = new PackIndex_c(name ? name : "");
    const String_c dataName = m_index->m_baseName + ".pkd" + GetPlatformName();
    const String_c indexName = m_index->m_baseName + ".pki" + GetPlatformName();
    // Runs before anything is read so an interrupted paired write is rolled back, or only
    // reported, before the index and data are trusted.
    if (!RecoverCommitTogether({ResolveHostPath(dataName.CStr()), ResolveHostPath(indexName.CStr())},
                               rollBack ? kRollBackNotes : kReportNotes, PackFilesWrittenTogether))
        DebugPrintf("Error pack %s: an interrupted change could not be rolled back\n",
                    ShownInLine(m_index->m_baseName.CStr()).c_str());
    // On failure m_index stays null, so the pack answers no lookups.
    if (!m_index->Load() || m_index->m_records.IsEmpty()) {
        delete m_index;
        m_index = nullptr;
        DebugPrintf("Error index file not loaded\n");
        return;
    }
    const String_c dataPath = m_index->m_baseName + ".pkd" + GetPlatformName();
    if (!OpenData(dataPath)) {
        Discard();
        return;
    }
    // Only indexes that start with the pair mark are matched against the data file's stamp.
    if (m_index->m_firstWord == kPackPairMark && !DataMatchesIndex()) {
        DebugPrintf("Error pack %s: the index and the data file were not written together\n",
                    ShownInLine(m_index->m_baseName.CStr()).c_str());
        Discard();
        return;
    }

    // Keep only the records that lie inside the data image.
    i32 dropped = 0;
    for (const PackEntry_s& e : m_index->m_records) {
        // Stored records must lie wholly inside the image.
        bool ok = e.offset >= 0;
        if (ok && e.compressedSize == 0) {
            ok = static_cast<i64>(e.offset) + e.size <= m_imageSize;
        } else if (ok) {
            // Compressed records also need an inflated size that fits the i32 memory stream and a
            // ratio zlib can reach; compressedSize 100 allows at most 103264 bytes.
            ok = static_cast<i64>(e.offset) + e.compressedSize <= m_imageSize && e.size <= 0x7FFFFFFFu &&
                 e.size <= static_cast<u64>(e.compressedSize) * kMaxInflateRatio + 64;
        }
        if (!ok) {
            ++dropped;
            continue;
        }
        m_index->m_entries.Insert(e.nameHash, e);  // the first record of a hash wins
        // m_keys keeps every accepted hash, duplicates included, and serves Exists.
        m_index->m_keys.PushBack(e.nameHash);
    }
    // The raw records are not needed once the map is built.
    m_index->m_records.Free();
    if (dropped)
        DebugPrintf("Error pack %s: %d index records point outside the data and are ignored\n",
                    ShownInLine(m_index->m_baseName.CStr()).c_str(), dropped);
}

bool PackFile_c::OpenData(const String_c& dataPath) {
    MountManager_c* mm = GetMountManager();
    Stream_c* file = mm ? mm->OpenRead(dataPath.CStr(), kShareRead, 0) : nullptr;
    if (!file) return false;
    // Zeroed so a short read leaves the unread words as 0.
    u8 header[kPackCompressedHeaderSize] = {};
    u32 got;
    {
        BufferedStream_c buffered(file, 4096);
        got = buffered.Read(header, kPackCompressedHeaderSize);
    }
    // Word 0 is the version, word 1 the compressed flag and, when it is set, word 2 the size of
    // the inflated image.
    const u32 compressed = ReadLe32(header + 4);
    if (got < kPackDataHeaderSize || ReadLe32(header) != kPackDataVersion ||
        (compressed && got < kPackCompressedHeaderSize)) {
        delete file;
        return false;
    }
    // Uncompressed, the image is the whole file, header included, so offsets count from the file's
    // start.
    if (!compressed) {
        m_data = file;
        m_imageSize = file->Size();
        return true;
    }
    m_imageSize = ReadLe32(header + 8);
    // The zlib stream must begin right after the compressed header.
    if (file->Seek(kPackCompressedHeaderSize, Stream_c::kSeekStart) != kPackCompressedHeaderSize) {
        delete file;
        return false;
    }
    // A compressed image can only be read forwards; m_sequential makes OpenEntry refuse data
    // already passed.
    m_data = new ZLibCompressedStream_c(file, m_imageSize, kPackInflateBufferSize);
    m_sequential = true;
    return true;
}

bool PackFile_c::DataMatchesIndex() {
    u8 stamp[kPackPairStampSize] = {};
    // The stamp sits where the image starts: offset 0 of the inflated image, or just after the
    // header in a raw file.
    const i64 at = m_sequential ? 0 : kPackDataHeaderSize;
    return m_data->ReadAt(stamp, kPackPairStampSize, at) == kPackPairStampSize && ReadLe32(stamp) == kPackPairMark &&
           ReadLe32(stamp + 4) == m_index->m_headerWord;
}

void PackFile_c::Discard() {
    delete m_data;
    m_data = nullptr;
    delete m_index;
    m_index = nullptr;
}

PackFile_c::~PackFile_c() { Discard(); }

String_c PackFile_c::NormalisePath(const char* path) {
    String_c s = path ? path : "";
    for (u32 i = 0; i < s.Length(); ++i) {
        char& c = s[i];
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Every normalised path starts with '.', so "/x" becomes "./x" and "Data\A.txt" becomes
    // "./data/a.txt"; a path already starting with '.' gets nothing added.
    if (!s.IsEmpty() && s[0] != '.') s.Insert(0, s[0] == '/' ? "." : "./");
    // Parent steps: the scan only moves forward, so a step that follows an
    // already kept one stays.
    int i = 2;
    // For "./a/b/../c" the match at 5 finds the slash at 3 and erases five characters, giving
    // "./a/c".
    for (;;) {
        const int found = s.Find("/..", i);
        if (found < 0) break;
        // A step right after another "/.." is kept, since it has no component of its own to
        // cancel.
        if (found > 2 && std::strncmp(s.CStr() + found - 3, "/..", 3) != 0) {
            const int slash = s.RFind('/', found - 1);
            const int from = slash < 0 ? 0 : slash;
            s.Erase(from, found - from + 3);
        }
        i = found + 1;
    }
    return s;
}

// Entries are looked up by this hash alone, so paths must be normalised the same way the pack was
// built.
u32 PackFile_c::HashPath(const char* path) {
    const String_c s = NormalisePath(path);
    return Fnv1Hash(s.CStr(), s.Length());
}

bool PackFile_c::Exists(const char* path) {
    if (!m_index) return false;
    const u32 hash = HashPath(path);
    // A linear scan over every kept hash, including entries of size 0 that OpenEntry refuses.
    for (u32 key : m_index->m_keys)
        if (key == hash) return true;
    return false;
}

bool PackFile_c::FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) {
    // Outputs are zeroed first so a failed call still leaves defined values.
    if (creation) *creation = 0;
    if (lastAccess) *lastAccess = 0;
    if (lastWrite) *lastWrite = 0;
    if (!m_data || !Exists(path)) return false;
    return m_data->GetTimes(creation, lastAccess, lastWrite);
}

Stream_c* PackFile_c::OpenRead(const char* path, u32, u32) { return OpenEntry(HashPath(path), path ? path : ""); }

Stream_c* PackFile_c::OpenEntry(u32 nameHash, const char* name) {
    // A pack whose index or data failed to load opens nothing.
    if (!m_index || !m_data) return nullptr;
    const PackEntry_s* found = m_index->m_entries.Find(nameHash);
    if (!found || found->size == 0) return nullptr;
    const PackEntry_s e = *found;
    // The compressed stream cannot go back before its buffer start, so an entry lying before it is
    // refused.
    if (m_sequential && static_cast<ZLibCompressedStream_c*>(m_data)->GetBufferStart() > e.offset) return nullptr;

    // Stored entries are read in place through the shared data stream; nothing is copied.
    if (e.compressedSize == 0) return new PackFileStream_c(m_data, this, e.size, e.offset);

    // Both buffers are taken before reading so a missing one fails the entry without touching the
    // data.
    u8* packed = static_cast<u8*>(EngineAllocBulk(e.compressedSize, 16));
    u8* inflated = static_cast<u8*>(EngineAllocBulk(e.size, 16));
    if (!packed || !inflated) {
        // Not corrupt: there is no room to hold it.
        char hash[16];
        std::snprintf(hash, sizeof hash, "%08x", nameHash);
        const std::string shown = name ? ShownInLine(name) : std::string(hash);
        DebugPrintf("Error pack %s: entry %s is not read: %s\n", ShownInLine(m_index->m_baseName.CStr()).c_str(),
                    shown.c_str(), NoRoomReason(!inflated ? e.size : e.compressedSize).c_str());
        EngineFree(packed);
        EngineFree(inflated);
        return nullptr;
    }
    bool ok = m_data->ReadAt(packed, e.compressedSize, e.offset) == e.compressedSize;
    if (ok) {
        u32 length = e.size;
        // The inflated length must match the record exactly, not only inflate without error.
        ok = ZlibUncompress(inflated, &length, packed, e.compressedSize) == Z_OK && length == e.size;
    }
    EngineFree(packed);
    if (!ok) {
        // A corrupt entry is never served.
        if (name) DebugPrintf("Error pack %s: entry %s is corrupt\n", ShownInLine(m_index->m_baseName.CStr()).c_str(),
                              ShownInLine(name).c_str());
        else
            DebugPrintf("Error pack %s: entry %08x is corrupt\n", ShownInLine(m_index->m_baseName.CStr()).c_str(),
                        nameHash);
        EngineFree(inflated);
        return nullptr;
    }
    // The inflated buffer passes to the stream and is not freed here.
    return new MemStream_c(inflated, static_cast<i32>(e.size), true);
}

// -------------------------------------------------- pairs written together

namespace {

// Loops over short reads and retries interruptions; end of file before count bytes is a failure.
bool ReadAllAt(int fd, void* buffer, size_t count, off_t at) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + got, count - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// The first count bytes of a zlib stream that starts at offset at of the file.
bool InflateStart(int fd, off_t at, u8* out, u32 count) {
    // Inflates only as far as count bytes and needs no whole-stream buffer.
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    u8 in[4096];
    z.next_out = out;
    z.avail_out = count;
    int r = Z_OK;
    // Ends when enough bytes are out, the file ends, or inflate returns anything other than Z_OK,
    // such as Z_STREAM_END.
    while (z.avail_out > 0 && r == Z_OK) {
        ssize_t n;
        do n = ::pread(fd, in, sizeof(in), at);
        while (n < 0 && errno == EINTR);
        if (n <= 0) break;
        at += n;
        z.next_in = in;
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_out > 0 && z.avail_in > 0 && r == Z_OK) r = inflate(&z, Z_SYNC_FLUSH);
    }
    // Success only when all count bytes were produced.
    const bool ok = z.avail_out == 0;
    inflateEnd(&z);
    return ok;
}

}  // namespace

// Given the two files of a pair with open descriptors, returns true only when the index is whole,
// carries the mark and a matching CRC32 stamp of its records, and the data file carries the same
// mark and stamp at its image start with room for every record.
bool PackFilesWrittenTogether(const std::vector<std::string>& targets, const std::vector<int>& fds) {
    const std::string dataTail = std::string(".pkd") + GetPlatformName();
    const std::string indexTail = std::string(".pki") + GetPlatformName();
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() > tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    int data = -1, index = -1;
    // Each file is recognised by its tail; a name must be longer than the tail to count.
    for (size_t i = 0; i < targets.size() && i < fds.size(); ++i) {
        if (endsWith(targets[i], dataTail)) data = fds[i];
        if (endsWith(targets[i], indexTail)) index = fds[i];
    }
    struct stat dataSt, indexSt;
    // Exactly two targets with both a data and an index file are needed, and the index must fit
    // the whole-file limit.
    if (targets.size() != 2 || fds.size() != 2 || data < 0 || index < 0 || ::fstat(data, &dataSt) != 0 ||
        ::fstat(index, &indexSt) != 0 || indexSt.st_size < static_cast<off_t>(kPackIndexHeaderSize) ||
        static_cast<u64>(indexSt.st_size) > kMaxWholeFileBytes)
        return false;
    // The index: the mark, the stamp of its records.
    std::string bytes(static_cast<size_t>(indexSt.st_size), '\0');
    if (!ReadAllAt(index, bytes.data(), bytes.size(), 0)) return false;
    const u8* p = reinterpret_cast<const u8*>(bytes.data());
    const u32 count = ReadLe32(p + 8);
    const u32 recordSize = IndexRecordSize(bytes.size(), count);
    // Checked after the read; recordSize 0 means the records do not fit.
    if (ReadLe32(p) != kPackPairMark || recordSize == 0) return false;
    std::vector<PackEntry_s> records(count);
    // The stamp is CRC32 over each record in a canonical 16-byte little-endian form, so short
    // records (compressed size 0) hash as long ones would.
    uLong stamp = crc32(0, nullptr, 0);
    for (u32 i = 0; i < count; ++i) {
        PackEntry_s& e = records[i] = IndexRecord(p, recordSize, i);
        u8 canonical[16];
        const u32 words[4] = {e.size, e.compressedSize, static_cast<u32>(e.offset), e.nameHash};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b) canonical[4 * w + b] = static_cast<u8>(words[w] >> (8 * b));
        stamp = crc32(stamp, canonical, sizeof(canonical));
    }
    // Compared with the index's second word.
    if (static_cast<u32>(stamp) != ReadLe32(p + 4)) return false;
    // The data file: its version, the same mark and stamp where its image
    // starts, room for every record.
    u8 header[kPackCompressedHeaderSize] = {};
    u8 mark[kPackPairStampSize] = {};
    // The data file must hold its header and the stamp after it.
    if (dataSt.st_size < static_cast<off_t>(kPackDataHeaderSize + kPackPairStampSize) ||
        !ReadAllAt(data, header, kPackDataHeaderSize, 0) || ReadLe32(header) != kPackDataVersion)
        return false;
    i64 imageSize = dataSt.st_size;
    // Uncompressed data holds the stamp right after the header; compressed data must be inflated
    // to reach it.
    if (ReadLe32(header + 4) == 0) {
        if (!ReadAllAt(data, mark, sizeof(mark), kPackDataHeaderSize)) return false;
    } else {
        if (!ReadAllAt(data, header, kPackCompressedHeaderSize, 0) ||
            !InflateStart(data, kPackCompressedHeaderSize, mark, sizeof(mark)))
            return false;
        // For compressed data the image size comes from the header, not the file size.
        imageSize = ReadLe32(header + 8);
    }
    if (ReadLe32(mark) != kPackPairMark || ReadLe32(mark + 4) != ReadLe32(p + 4)) return false;
    // Uses the compressed size where there is one, as the constructor's filter does.
    for (const PackEntry_s& e : records)
        if (e.offset < 0 || static_cast<i64>(e.offset) + (e.compressedSize ? e.compressedSize : e.size) > imageSize)
            return false;
    return true;
}

// -------------------------------------------------------- PackFileStream_c

PackFileStream_c::PackFileStream_c(Stream_c* data, PackFile_c* pack, i64 size, i64 offset)
    : m_data(data), m_pack(pack), m_size(size), m_base(offset) {
    // Counts the stream on the pack until its destructor reports it closed.
    m_readable = m_seekable = true;
    m_pack->StreamOpened();
}

PackFileStream_c::~PackFileStream_c() { m_pack->StreamClosed(); }

i64 PackFileStream_c::Seek(i64 offset, i32 origin) {
    const i64 target = ClampedSeekTarget(m_position, m_size, offset, origin);
    // An out-of-range target leaves the position as it was and returns it.
    if (target < 0) return m_position;
    m_position = target;
    return m_position;
}

u32 PackFileStream_c::ReadAt(void* buffer, u32 count, i64 offset) {
    if (!buffer || offset < 0 || offset >= m_size) return 0;
    // Reads stop at the entry's end: with m_size 100, offset 90 and count 20, only 10 bytes are
    // read.
    if (offset + count > m_size) count = static_cast<u32>(m_size - offset);
    // Positional reads let many entry streams share one data stream without moving each other.
    return m_data->ReadAt(buffer, count, m_base + offset);
}

u32 PackFileStream_c::Read(void* buffer, u32 count) {
    const u32 n = ReadAt(buffer, count, m_position);
    m_position += n;
    return n;
}

bool PackFileStream_c::GetTimes(u64* creation, u64* lastAccess, u64* lastWrite) {
    return m_pack->FileTimes("", creation, lastAccess, lastWrite);
}

}  // namespace orm

namespace framework {

// The result says only that the data file exists; a pack whose index fails is still mounted and
// answers nothing.
bool MountStartupPack(const char* name, orm::MountManager_c* mountManager) {
    orm::MountManager_c* mm = mountManager ? mountManager : orm::GetMountManager();
    if (!mm || !name) return false;
    const orm::String_c dataPath = orm::String_c(name) + ".pkd" + orm::GetPlatformName();
    if (!mm->Exists(dataPath.CStr())) return false;
    orm::PackFile_c* pack = new orm::PackFile_c(name);
    pack->AddRef();
    // Mounted at "/" in front of earlier mounts, so this pack is searched before them.
    mm->Mount("/", pack, false);
    return true;
}

void MountStartupPacks(orm::MountManager_c* mountManager) {
    // Later names are mounted later and searched first, so "data_patch" is consulted before "data"
    // and "music_patch" before "music".
    for (const char* name : {"data", "music", "preload", "data_patch", "music_patch"})
        MountStartupPack(name, mountManager);
}

}  // namespace framework

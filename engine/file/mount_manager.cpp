/*
 * Routes every path operation through an ordered table of mounts, each a normalised prefix bound
 * to a reference-counted file system held by MountPoint_s. Reads, existence checks and directory
 * listings try the mounts in m_mounts newest first and take the first answer; writes, deletes,
 * directory changes and moves pick a single mount from m_writeMounts through FindWriteMount, which
 * hands back an extra reference so the work can run after the lock is dropped. Whole-file helpers
 * wrap OpenRead and OpenReplace with size limits, a first-bytes check and failure reports.
 * CreateMounts builds the start-up table and publishes the manager for GetMountManager.
 */
#include "engine/file/mount_manager.h"

#include <algorithm>
#include <cstring>

#include "engine/core/allocator.h"
#include "engine/core/debug_stream.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/memory_file_system.h"
#include "engine/file/tree_delete_guard.h"

namespace orm {

namespace {
// The published manager; null before CreateMounts and again after that manager is destroyed.
MountManager_c* g_mountManager = nullptr;

// Byte-exact and case-sensitive; an empty prefix matches every path, which is how the disk mount
// at "/" (normalised to "") takes all paths.
bool PrefixMatches(const String_c& prefix, const char* path) {
    return std::strncmp(path, prefix.CStr(), prefix.Length()) == 0;
}

// Fills failure (when asked for) with the stream's own account, else the path
// as given and the reason known here.
void DescribeWriteFailure(Stream_c* stream, const char* path, const char* reason, WriteFailure_s* failure) {
    // The stream's own account, when it has one, wins over the generic path and reason given here.
    if (!failure || (stream && stream->TakeWriteFailure(failure))) return;
    failure->file = path ? path : "";
    failure->reason = reason;
}
}  // namespace

// ------------------------------------------------------------ MountPoint_s

MountPoint_s::MountPoint_s(const String_c& p, FileSystem_c* fs) : prefix(p), fileSystem(fs) {
    // Each entry owns one reference, given back in the destructor, so copies in the arrays keep
    // the file system alive.
    if (fileSystem) fileSystem->AddRef();
}

MountPoint_s::MountPoint_s(const MountPoint_s& other) : prefix(other.prefix), fileSystem(other.fileSystem) {
    if (fileSystem) fileSystem->AddRef();
}

MountPoint_s& MountPoint_s::operator=(const MountPoint_s& other) {
    if (this == &other) return *this;
    // Taking the new reference before dropping the old one keeps a shared file system alive when
    // both entries point at it.
    if (other.fileSystem) other.fileSystem->AddRef();
    if (fileSystem) fileSystem->Release();
    prefix = other.prefix;
    fileSystem = other.fileSystem;
    return *this;
}

MountPoint_s::~MountPoint_s() {
    if (fileSystem) fileSystem->Release();
}

// ---------------------------------------------------------- MountManager_c

MountManager_c::MountManager_c() { m_writable = false; }

// Clearing both lists under the lock releases every entry's reference before the manager goes
// away.
MountManager_c::~MountManager_c() {
    ScopedCriticalSection_c lock(m_lock);
    m_writeMounts.Clear();
    m_mounts.Clear();
    if (g_mountManager == this) g_mountManager = nullptr;
}

// Converts backslashes, ensures a trailing '/' unless the prefix ends in ':', then drops one
// leading '/'. For example "\data" becomes "data/", "memory:" stays as is, and "/" becomes "".
String_c MountManager_c::NormalisePrefix(const char* prefix) {
    String_c s = prefix ? prefix : "";
    s.ToForwardSlashes();
    if (!s.IsEmpty() && s[s.Length() - 1] != '/' && s[s.Length() - 1] != ':') s.AppendChar('/');
    if (!s.IsEmpty() && s[0] == '/') s.Erase(0, 1);
    return s;
}

// A null file system is ignored, and its reference is then not released.
void MountManager_c::Mount(const char* prefix, FileSystem_c* fileSystem, bool readOnly) {
    if (!fileSystem) return;
    const String_c normalised = NormalisePrefix(prefix);
    {
        ScopedCriticalSection_c lock(m_lock);
        // Inserting at the front makes the newest mount the first one reads consult.
        m_mounts.Insert(0, MountPoint_s(normalised, fileSystem));
        if (!readOnly && fileSystem->IsWritable()) {
            // Already covered when a writable mount takes the whole prefix as given.
            const char* raw = prefix ? prefix : "";
            bool covered = false;
            for (const MountPoint_s& m : m_writeMounts) {
                if (PrefixMatches(m.prefix, raw)) {
                    // Only the first write mount whose prefix starts the raw text is checked; the
                    // new mount is left out of the write list only when the raw prefix equals that
                    // entry's prefix exactly, so the older mount keeps taking writes for it.
                    covered = raw[m.prefix.Length()] == '\0';
                    break;
                }
            }
            if (!covered) {
                // Skips every entry at least as long as the new prefix, so equal lengths stay in
                // mounting order. With write mounts "memory:" (7) and "" (0), a new "host:" (5)
                // lands at index 1.
                i32 at = 0;
                while (at < m_writeMounts.Size() && m_writeMounts[at].prefix.Length() >= normalised.Length()) ++at;
                m_writeMounts.Insert(at, MountPoint_s(normalised, fileSystem));
            }
        }
    }
    // Gives up the caller's reference; the entries made above hold their own.
    fileSystem->Release();
}

void MountManager_c::MountAlias(const char* alias, const char* target, bool readOnly) {
    const String_c a = NormalisePrefix(alias);
    const String_c t = NormalisePrefix(target);
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts) {
        if (m.prefix == t) {
            FileSystem_c* fs = m.fileSystem;
            // Mount releases the reference it is given, so one is added first to balance it; the
            // alias shares the target's file system and stays read-only when that file system
            // takes no writes.
            fs->AddRef();
            Mount(a.CStr(), fs, readOnly || !fs->IsWritable());
            return;
        }
    }
}

void MountManager_c::RemoveFileSystem(FileSystem_c* fileSystem) {
    // Keep the file system alive until both lists are clean.
    fileSystem->AddRef();
    // Erasing an entry releases its reference, so the extra reference taken above keeps the file
    // system valid while later entries are compared against it.
    for (Array<MountPoint_s>* list : {&m_mounts, &m_writeMounts}) {
        for (i32 i = 0; i < list->Size();) {
            if ((*list)[i].fileSystem == fileSystem)
                list->EraseAt(i);
            else
                ++i;
        }
    }
    fileSystem->Release();
}

void MountManager_c::Unmount(const char* prefix) {
    const String_c normalised = NormalisePrefix(prefix);
    ScopedCriticalSection_c lock(m_lock);
    // Repeats until no mount has this prefix; each pass removes every entry of the found file
    // system from both lists, including entries under other prefixes.
    for (;;) {
        FileSystem_c* found = nullptr;
        for (const MountPoint_s& m : m_mounts) {
            if (m.prefix == normalised) {
                found = m.fileSystem;
                break;
            }
        }
        if (!found) return;
        RemoveFileSystem(found);
    }
}

FileSystem_c* MountManager_c::FindFileSystem(const char* prefix) {
    const String_c normalised = NormalisePrefix(prefix);
    ScopedCriticalSection_c lock(m_lock);
    // The pointer is returned without a new reference, so it stays valid only while it remains
    // mounted.
    for (const MountPoint_s& m : m_mounts)
        if (m.prefix == normalised) return m.fileSystem;
    return nullptr;
}

// ------------------------------------------------------------ read side

Stream_c* MountManager_c::OpenRead(const char* path, u32 share, u32 reserved) {
    if (!path) return nullptr;
    ScopedCriticalSection_c lock(m_lock);
    // Falls through to older mounts when a file system has no such file or gives a stream that
    // cannot be read; an unreadable stream is deleted here.
    for (const MountPoint_s& m : m_mounts) {
        if (!PrefixMatches(m.prefix, path)) continue;
        Stream_c* stream = m.fileSystem->OpenRead(path + m.prefix.Length(), share, reserved);
        if (!stream) continue;
        if (stream->IsReadable()) return stream;
        delete stream;
    }
    return nullptr;
}

bool MountManager_c::Exists(const char* path) {
    if (!path) return false;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts)
        if (PrefixMatches(m.prefix, path) && m.fileSystem->Exists(path + m.prefix.Length())) return true;
    return false;
}

bool MountManager_c::DirExists(const char* path) {
    if (!path) return false;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts)
        if (PrefixMatches(m.prefix, path) && m.fileSystem->DirExists(path + m.prefix.Length())) return true;
    return false;
}

u64 MountManager_c::FileSize(const char* path) {
    if (!path) return 0;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts) {
        if (!PrefixMatches(m.prefix, path)) continue;
        const u64 size = m.fileSystem->FileSize(path + m.prefix.Length());
        // A size of 0 counts as not found, so an empty file in a newer mount lets an older mount's
        // copy answer.
        if (size > 0) return size;
    }
    return 0;
}

bool MountManager_c::FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) {
    if (!path) return false;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts) {
        const char* rest = path + m.prefix.Length();
        // Only the first mount that has the file answers, even when its FileTimes fails.
        if (PrefixMatches(m.prefix, path) && m.fileSystem->Exists(rest))
            return m.fileSystem->FileTimes(rest, creation, lastAccess, lastWrite);
    }
    return false;
}

String_c& MountManager_c::ResolvePath(String_c& out, const char* path, bool checkExists) {
    out.Clear();
    if (!path) return out;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts) {
        if (!PrefixMatches(m.prefix, path)) continue;
        const char* rest = path + m.prefix.Length();
        // Without checkExists the first mount whose prefix matches resolves the path, whether or
        // not the file exists there.
        if (!checkExists || m.fileSystem->Exists(rest)) return m.fileSystem->ResolvePath(out, rest, false);
    }
    return out;
}

DirEnum_c* MountManager_c::OpenDir(const char* path) {
    if (!path) return nullptr;
    ScopedCriticalSection_c lock(m_lock);
    for (const MountPoint_s& m : m_mounts) {
        if (!PrefixMatches(m.prefix, path)) continue;
        if (DirEnum_c* dir = m.fileSystem->OpenDir(path + m.prefix.Length())) return dir;
    }
    return nullptr;
}

// ------------------------------------------------------------ write side

FileSystem_c* MountManager_c::FindWriteMount(const char* path, const char** remainder, size_t* prefixLength) {
    if (!path) return nullptr;
    ScopedCriticalSection_c lock(m_lock);
    // The list is sorted longest prefix first, so the first match is the longest.
    for (const MountPoint_s& m : m_writeMounts) {
        if (PrefixMatches(m.prefix, path)) {
            *remainder = path + m.prefix.Length();
            if (prefixLength) *prefixLength = m.prefix.Length();
            // The returned pointer carries a reference so the file system outlives the lock being
            // dropped here; ReleaseWriteMount must give it back.
            return m.fileSystem->AddRef();
        }
    }
    return nullptr;
}

// Released under the lock so it cannot race with an unmount dropping the last entry reference.
void MountManager_c::ReleaseWriteMount(FileSystem_c* fileSystem) {
    ScopedCriticalSection_c lock(m_lock);
    fileSystem->Release();
}

Stream_c* MountManager_c::OpenWrite(const char* path, bool append, u32 share) {
    const char* rest = nullptr;
    FileSystem_c* fs = FindWriteMount(path, &rest, nullptr);
    if (!fs) return nullptr;
    // The file system runs outside the manager's lock; only its reference keeps it mounted for the
    // call.
    Stream_c* stream = fs->OpenWrite(rest, append, share);
    ReleaseWriteMount(fs);
    if (stream && !stream->IsWritable()) {
        delete stream;
        stream = nullptr;
    }
    return stream;
}

Stream_c* MountManager_c::OpenReplace(const char* path) { return OpenReplace(path, nullptr); }

Stream_c* MountManager_c::OpenReplace(const char* path, WriteFailure_s* failure) {
    const char* rest = nullptr;
    FileSystem_c* fs = FindWriteMount(path, &rest, nullptr);
    if (!fs) {
        DescribeWriteFailure(nullptr, path, "no file system that takes writes holds it", failure);
        return nullptr;
    }
    Stream_c* stream = fs->OpenReplace(rest);
    ReleaseWriteMount(fs);
    // A stream that opened but cannot write still gets to report its own failure before it is
    // deleted.
    if (!stream || !stream->IsWritable()) {
        DescribeWriteFailure(stream, path, "it cannot be opened for writing", failure);
        delete stream;
        stream = nullptr;
    }
    return stream;
}

bool MountManager_c::Delete(const char* path) {
    const char* rest = nullptr;
    FileSystem_c* fs = FindWriteMount(path, &rest, nullptr);
    if (!fs) return false;
    const bool ok = fs->Delete(rest);
    ReleaseWriteMount(fs);
    return ok;
}

bool MountManager_c::CreateDir(const char* path) {
    const char* rest = nullptr;
    FileSystem_c* fs = FindWriteMount(path, &rest, nullptr);
    if (!fs) return false;
    const bool ok = fs->CreateDir(rest);
    ReleaseWriteMount(fs);
    return ok;
}

bool MountManager_c::RemoveDir(const char* path) {
    const char* rest = nullptr;
    FileSystem_c* fs = FindWriteMount(path, &rest, nullptr);
    if (!fs) return false;
    const bool ok = fs->RemoveDir(rest);
    ReleaseWriteMount(fs);
    return ok;
}

bool MountManager_c::Move(const char* from, const char* to) {
    if (!to) return false;
    const char* rest = nullptr;
    size_t length = 0;
    FileSystem_c* fs = FindWriteMount(from, &rest, &length);
    if (!fs) return false;
    // The to path must choose the same mount, not only begin with its prefix:
    // under the empty prefix of the disk, "memory:x" would otherwise become a
    // disk file of that name.
    const char* toRest = nullptr;
    size_t toLength = 0;
    FileSystem_c* toFs = FindWriteMount(to, &toRest, &toLength);
    // Both paths must reach the same file system through prefixes of equal length and identical
    // text; a to path with no writable mount leaves toFs null and the move fails.
    const bool ok = toFs == fs && toLength == length && std::strncmp(from, to, length) == 0 && fs->Move(rest, toRest);
    if (toFs) ReleaseWriteMount(toFs);
    ReleaseWriteMount(fs);
    return ok;
}

// ------------------------------------------------------------ whole files

namespace {

// Opens a file for a whole-file read and checks its size against the most the
// reader takes, then its first bytes (read into the start of out). Null when
// the file is not to be read further; check (when given) says why.
Stream_c* OpenWhole(MountManager_c* mounts, const char* path, u64 maxBytes, WholeFileCheck_s* check, i64* size) {
    // Returns null for a missing, unreadable or empty file, since size 0 stops the read.
    Stream_c* stream = mounts->OpenRead(path, kShareRead, 0);
    *size = stream && stream->IsReadable() ? stream->Size() : 0;
    // The size is reported even when the file is then refused as too large.
    if (check) check->size = *size > 0 ? static_cast<u64>(*size) : 0;
    if (*size <= 0) {
        delete stream;
        return nullptr;
    }
    if (static_cast<u64>(*size) > maxBytes) {
        if (check) check->tooLarge = true;
        delete stream;
        return nullptr;
    }
    return stream;
}

// Reads the file into out: the first bytes, judged by the check, then the rest.
bool ReadJudged(Stream_c* stream, u8* out, u32 size, WholeFileCheck_s* check) {
    u32 done = 0;
    // Runs only when a test and a head length are given. With headBytes 16 and a 10-byte file, the
    // test sees all 10 bytes and the read of the rest asks for 0.
    if (check && check->headAccepted && check->headBytes > 0) {
        done = std::min(check->headBytes, size);
        if (stream->Read(out, done) != done) return false;
        if (!check->headAccepted(out, done)) {
            check->headRefused = true;
            return false;
        }
    }
    // Any short read fails the whole read.
    return stream->Read(out + done, size - done) == size - done;
}

}  // namespace

u64 MountManager_c::ReadWholeFile(const char* path, u8** buffer, bool addTerminator, u64 capacity,
                                  WholeFileCheck_s* check) {
    if (!buffer) return 0;
    // The terminator needs one byte more, which must still fit a 32-bit block.
    const u64 most = *buffer ? capacity : std::min(capacity ? capacity : kMaxWholeFileBytes, u64(0xFFFFFFFEu));
    i64 size = 0;
    Stream_c* stream = OpenWhole(this, path, most, check, &size);
    if (!stream) return 0;
    u64 result = 0;
    if (!*buffer) {
        // The terminator is written before the read, so it is in place whatever the read does.
        const u32 bytes = static_cast<u32>(size) + (addTerminator ? 1 : 0);
        *buffer = static_cast<u8*>(EngineAllocBulk(bytes, 16));
        if (*buffer && addTerminator) (*buffer)[size] = 0;
        if (!*buffer && check) check->noRoom = true;
    }
    // On a refused or short read the allocated buffer stays with the caller and the result is 0.
    if (*buffer && ReadJudged(stream, *buffer, static_cast<u32>(size), check)) result = static_cast<u64>(size);
    delete stream;
    return result;
}

bool MountManager_c::ReadWholeFileToBuffer(const char* path, ByteBuffer_s& buffer, u64 maxBytes,
                                           WholeFileCheck_s* check) {
    i64 size = 0;
    // The limit is capped at 0xFFFFFFFF because the buffer is resized with a u32 size; no
    // terminator is added here.
    Stream_c* stream =
        OpenWhole(this, path, std::min(maxBytes ? maxBytes : kMaxWholeFileBytes, u64(0xFFFFFFFFu)), check, &size);
    if (!stream) return false;
    const bool room = buffer.Resize(static_cast<u32>(size));
    if (!room && check) check->noRoom = true;
    const bool ok = room && ReadJudged(stream, buffer.data, buffer.size, check);
    delete stream;
    return ok;
}

bool MountManager_c::WriteWholeFile(const char* path, const void* bytes, u64 count, WriteFailure_s* failure) {
    // A count of 0 with null bytes is allowed and replaces the file with an empty one.
    if (count > 0 && !bytes) {
        DescribeWriteFailure(nullptr, path, "there are no bytes to write", failure);
        return false;
    }
    Stream_c* stream = OpenReplace(path, failure);
    if (!stream) return false;
    bool written = true;
    const u8* in = static_cast<const u8*>(bytes);
    for (u64 done = 0; written && done < count;) {
        // Writes in pieces of at most 1 GiB so each count fits Write's u32; a 3 GiB buffer goes
        // out as three pieces.
        const u32 piece = static_cast<u32>(std::min<u64>(count - done, 1u << 30));
        written = stream->Write(in + done, piece) == piece;
        done += piece;
    }
    // Commit is tried only after every piece was written in full.
    const bool ok = written && stream->Commit();
    if (!ok)
        DescribeWriteFailure(stream, path, written ? "it could not be completed" : "not all of it could be written",
                             failure);
    delete stream;  // without a commit the old file stays
    return ok;
}

bool MountManager_c::CreateDirectoryTree(const char* path) {
    if (!path) return false;
    if (DirExists(path)) return true;
    if (*path == '\0') return true;
    std::string parent = path;
    // A trailing separator is added first so the cut below drops the last component. For "a/b/c"
    // the parent becomes "a/b/", then "a/", then "", and directories are created from the top
    // down.
    if (parent.back() != '/' && parent.back() != '\\') parent.push_back('/');
    // Drop the last component, keeping the '/' before it.
    size_t cut = parent.size() - 1;
    while (cut > 0 && parent[cut - 1] != '/' && parent[cut - 1] != '\\') --cut;
    parent.resize(cut);
    // Recursion ends at an existing directory or at the empty path.
    if (!CreateDirectoryTree(parent.c_str())) return false;
    return CreateDir(path);
}

std::vector<std::string> MountManager_c::GetMountPrefixes() {
    ScopedCriticalSection_c lock(m_lock);
    std::vector<std::string> out;
    // Copies in search order, taken under the lock.
    for (const MountPoint_s& m : m_mounts) out.push_back(m.prefix.CStr());
    return out;
}

std::vector<std::string> MountManager_c::GetWritablePrefixes() {
    ScopedCriticalSection_c lock(m_lock);
    std::vector<std::string> out;
    for (const MountPoint_s& m : m_writeMounts) out.push_back(m.prefix.CStr());
    return out;
}

// ------------------------------------------------------------ start-up

MountManager_c* CreateMounts() {
    MountManager_c* manager = new MountManager_c();
    // Published before the first mount so code reached during start-up can find the manager.
    g_mountManager = manager;
    manager->Register(false);
    FileSystem_c* disk = new WinFileSystem_c();
    // Stands for the reference Mount gives back; the entry keeps its own.
    disk->AddRef();
    manager->Mount("/", disk, false);
    // The disk takes relative paths from here: the game's own folder, which
    // no recursive delete may take. What such deletes refuse is said on the
    // debug output.
    NoteGameFolder();
    SetTreeDeleteLineWriter(WriteDebugOutput);
    // The target "/" normalises to "", the disk's prefix, so "host:" reaches the same disk file
    // system.
    manager->MountAlias("host:", "/", false);
    FileSystem_c* memory = new RamFileSystem_c();
    memory->AddRef();
    // Mounted last, so reads check "memory:" before the disk.
    manager->Mount("memory:", memory, false);
    return manager;
}

// Null when no manager has been created or it has been destroyed.
MountManager_c* GetMountManager() { return g_mountManager; }

}  // namespace orm

/*
 * Keeps a file tree wholly in memory: folders map lower-cased names to subfolders and files, and
 * each file holds its bytes in an engine-heap block. Every public operation takes m_lock,
 * normalises the path and walks it from m_root one component at a time. Reader and writer counts,
 * kept by RamFileStream_c, settle conflicts: many readers or one writer, and no delete, move or
 * rewrite of a file any stream has open. Each stream holds the file system alive until it closes.
 */
#include "engine/file/memory_file_system.h"

#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

namespace {

// Ends the path in a slash so the walk sees its last name whole: "a/b" becomes "a/b/", while ""
// stays "", the root.
String_c DirForm(const String_c& normalised) {
    String_c s = normalised;
    if (!s.IsEmpty() && s[s.Length() - 1] != '/') s.AppendChar('/');
    return s;
}

String_c FileNamePart(const String_c& normalised) {
    const int slash = normalised.RFind('/');
    return slash < 0 ? normalised : normalised.Substring(slash + 1);
}

String_c DirPart(const String_c& normalised) {
    const int slash = normalised.RFind('/');
    return slash <= 0 ? String_c() : normalised.Substring(0, slash);
}

// "." and ".." name a folder and its parent wherever a path is read as the
// disk reads it: never a new file or folder of that name.
bool IsDotName(const String_c& name) {
    return (name.Length() == 1 && name[0] == '.') || (name.Length() == 2 && name[0] == '.' && name[1] == '.');
}

// The components of a directory form, one at a time; empty ones are skipped.
class ComponentWalk {
public:
    explicit ComponentWalk(const String_c& form) : m_form(form) {}
    // Skips the empty runs doubled slashes make: "a//b/" yields "a", then "b".
    bool Next(String_c& out) {
        const int length = static_cast<int>(m_form.Length());
        while (m_at < length) {
            int slash = m_form.Find('/', m_at);
            if (slash < 0) slash = length;
            const int from = m_at;
            m_at = slash + 1;
            if (slash > from) {
                out.Assign(m_form.CStr() + from, slash - from);
                return true;
            }
        }
        return false;
    }
    // No component follows the last one returned.
    bool AtEnd() const {
        for (int i = m_at; i < static_cast<int>(m_form.Length()); ++i)
            if (m_form[static_cast<u32>(i)] != '/') return false;
        return true;
    }

private:
    // Held by reference, so the string must outlive the walk; callers keep it in a named local.
    const String_c& m_form;
    int m_at = 0;
};

}  // namespace

// -------------------------------------------------------- RamFileStream_c

RamFileStream_c::RamFileStream_c(RamFileSystem_c* owner, RamFileNode_s* file, bool write)
    : m_owner(owner), m_file(file) {
    // A writer starts at the end: 0 for a file OpenWrite just made, the old length when appending.
    if (write) {
        m_file->writers.fetch_add(1);
        m_writable = true;
        m_position = m_file->size;
    } else {
        m_file->readers.fetch_add(1);
        m_readable = true;
    }
    m_owner->StreamOpened();
}

RamFileStream_c::~RamFileStream_c() { Close(); }

bool RamFileStream_c::Close() {
    if (!m_file) return false;
    if (m_writable)
        m_file->writers.fetch_sub(1);
    else
        m_file->readers.fetch_sub(1);
    m_file = nullptr;
    m_readable = m_writable = m_seekable = false;
    // m_owner is cleared before StreamClosed, since that call may delete the file system. A second
    // Close finds m_file null and answers false.
    RamFileSystem_c* owner = m_owner;
    m_owner = nullptr;
    owner->StreamClosed();  // may delete an unmounted file system
    return true;
}

i64 RamFileStream_c::Size() { return m_file ? m_file->size : 0; }

// Answers 1, or 0 with the position unchanged for an unknown origin or a target outside [0, size];
// it does not clamp.
i64 RamFileStream_c::Seek(i64 offset, i32 origin) {
    if (!m_file) return 0;
    i64 base;
    switch (origin) {
        case kSeekStart: base = 0; break;
        case kSeekCurrent: base = m_position; break;
        case kSeekEnd: base = m_file->size; break;
        default: return 0;
    }
    if (offset > RamFileSystem_c::kMaxFileSize || offset < -RamFileSystem_c::kMaxFileSize) return 0;
    const i64 target = base + offset;
    if (target < 0 || target > m_file->size) return 0;
    m_position = target;
    return 1;
}

// The whole file from its start, whatever the position; the pointer is stale once a write regrows
// the block.
const void* RamFileStream_c::GetReadPointer(u32* size) {
    if (!m_file) return Stream_c::GetReadPointer(size);
    if (size) *size = static_cast<u32>(m_file->size);
    return m_file->data;
}

u32 RamFileStream_c::WriteAt(const void* bytes, u32 count, i64 offset) {
    if (!m_file || !m_writable || count == 0 || !bytes) return 0;
    // Offsets and ends must stay inside the 32-bit file size.
    if (offset < 0 || offset > RamFileSystem_c::kMaxFileSize ||
        static_cast<i64>(count) > RamFileSystem_c::kMaxFileSize - offset)
        return 0;
    const i64 end = offset + count;
    RamFileNode_s* f = m_file;
    // Capacity first gains one kGrowStep, unless it already covers end or is at 0x7FFF8000 or
    // more, then is raised to end if still short, so small appends reuse spare room. A failed
    // allocation leaves the file as it was.
    if (end > f->size) {
        i64 capacity = f->capacity;
        if (capacity < end && capacity < 0x7FFF8000) capacity += RamFileSystem_c::kGrowStep;
        if (capacity < end) capacity = end;
        if (capacity != f->capacity) {
            u8* grown = static_cast<u8*>(EngineAllocBulk(static_cast<u64>(capacity), 16));
            if (!grown) return 0;
            if (f->data && f->size) std::memcpy(grown, f->data, static_cast<size_t>(f->size));
            EngineFree(f->data);
            f->data = grown;
            f->capacity = static_cast<i32>(capacity);
        }
        // A write beyond the end zero-fills the gap: size 10, offset 16 zeroes bytes 10 to 15.
        if (offset > f->size) std::memset(f->data + f->size, 0, static_cast<size_t>(offset - f->size));
        f->size = static_cast<i32>(end);
    }
    std::memcpy(f->data + offset, bytes, count);
    return count;
}

u32 RamFileStream_c::Write(const void* bytes, u32 count) {
    const u32 n = WriteAt(bytes, count, m_position);
    m_position += n;
    return n;
}

u32 RamFileStream_c::ReadAt(void* buffer, u32 count, i64 offset) {
    if (!m_file || !buffer || offset < 0 || offset >= m_file->size) return 0;
    i64 n = m_file->size - offset;
    if (n > count) n = count;
    std::memcpy(buffer, m_file->data + offset, static_cast<size_t>(n));
    return static_cast<u32>(n);
}

u32 RamFileStream_c::Read(void* buffer, u32 count) {
    const u32 n = ReadAt(buffer, count, m_position);
    m_position += n;
    return n;
}

// -------------------------------------------------------- RamFileSystem_c

RamFileSystem_c::RamFileSystem_c() { m_writable = true; }

RamFileSystem_c::~RamFileSystem_c() { DeleteTree(&m_root); }

// The folder itself is left for the caller, since m_root is a member and not a heap node.
void RamFileSystem_c::DeleteTree(RamDirNode_s* dir) {
    for (auto& entry : dir->files) {
        EngineFree(entry.Value()->data);
        delete entry.Value();
    }
    dir->files.Clear();
    for (auto& entry : dir->subdirectories) {
        DeleteTree(entry.Value());
        delete entry.Value();
    }
    dir->subdirectories.Clear();
}

// A to Z are lowered, so "Data/Map.BIN" and "data/map.bin" name one file.
String_c RamFileSystem_c::NormalisePath(const char* path) {
    String_c s = path ? path : "";
    s.ToForwardSlashes();
    for (u32 i = 0; i < s.Length(); ++i)
        if (s[i] >= 'A' && s[i] <= 'Z') s[i] = static_cast<char>(s[i] - 'A' + 'a');
    return s;
}

RamDirNode_s* RamFileSystem_c::FindDir(const String_c& normalised) {
    const String_c form = DirForm(normalised);
    ComponentWalk walk(form);
    RamDirNode_s* dir = &m_root;
    String_c comp;
    while (walk.Next(comp)) {
        RamDirNode_s** sub = dir->subdirectories.Find(comp);
        if (!sub) return nullptr;
        dir = *sub;
    }
    return dir;
}

RamFileNode_s* RamFileSystem_c::FindFile(const String_c& normalised) {
    const String_c name = FileNamePart(normalised);
    if (name.IsEmpty()) return nullptr;
    RamDirNode_s* dir = FindDir(DirPart(normalised));
    if (!dir) return nullptr;
    RamFileNode_s** file = dir->files.Find(name);
    return file ? *file : nullptr;
}

// Erased under its current name before it is freed; callers hold m_lock and have checked no stream
// has it open.
void RamFileSystem_c::DeleteFileNode(RamFileNode_s* file) {
    file->parent->files.Erase(file->name);
    EngineFree(file->data);
    delete file;
}

Stream_c* RamFileSystem_c::OpenRead(const char* path, u32, u32) {
    ScopedCriticalSection_c lock(m_lock);
    RamFileNode_s* file = FindFile(NormalisePath(path));
    if (!file || file->writers.load() > 0) return nullptr;
    return new RamFileStream_c(this, file, false);
}

Stream_c* RamFileSystem_c::OpenWrite(const char* path, bool append, u32) {
    ScopedCriticalSection_c lock(m_lock);
    const String_c normalised = NormalisePath(path);
    const String_c name = FileNamePart(normalised);
    // No folder is created: a missing one fails, as do empty and dot names.
    if (name.IsEmpty() || IsDotName(name)) return nullptr;
    RamDirNode_s* dir = FindDir(DirPart(normalised));
    if (!dir) return nullptr;
    RamFileNode_s* file = nullptr;
    if (RamFileNode_s** existing = dir->files.Find(name)) {
        file = *existing;
        if (file->readers.load() > 0 || file->writers.load() > 0) return nullptr;
        // Without append the old node goes and a fresh empty one takes its place.
        if (!append) {
            DeleteFileNode(file);
            file = nullptr;
        }
    }
    if (!file) {
        file = new RamFileNode_s();
        file->name = name;
        file->parent = dir;
        dir->files.Insert(name, file);
    }
    return new RamFileStream_c(this, file, true);
}

bool RamFileSystem_c::Exists(const char* path) {
    ScopedCriticalSection_c lock(m_lock);
    return FindFile(NormalisePath(path)) != nullptr;
}

bool RamFileSystem_c::Delete(const char* path) {
    ScopedCriticalSection_c lock(m_lock);
    RamFileNode_s* file = FindFile(NormalisePath(path));
    if (!file || file->readers.load() > 0 || file->writers.load() > 0) return false;
    DeleteFileNode(file);
    return true;
}

bool RamFileSystem_c::Move(const char* from, const char* to) {
    ScopedCriticalSection_c lock(m_lock);
    // Only the name part of to is read; its folder part is ignored.
    const String_c newName = FileNamePart(NormalisePath(to));
    if (newName.IsEmpty() || IsDotName(newName)) return false;
    RamFileNode_s* file = FindFile(NormalisePath(from));
    if (!file || file->readers.load() > 0 || file->writers.load() > 0) return false;
    // The file is renamed inside its own directory.
    RamDirNode_s* dir = file->parent;
    if (RamFileNode_s** existing = dir->files.Find(newName)) {
        RamFileNode_s* target = *existing;
        if (target == file) return true;  // moved onto itself: nothing changes
        if (target->readers.load() > 0 || target->writers.load() > 0) return false;
        DeleteFileNode(target);
    }
    // Keyed by name: erased under the old name, reinserted under the new.
    dir->files.Erase(file->name);
    file->name = newName;
    dir->files.Insert(newName, file);
    return true;
}

bool RamFileSystem_c::CreateDir(const char* path) {
    ScopedCriticalSection_c lock(m_lock);
    const String_c normalised = NormalisePath(path);
    if (FindDir(normalised)) return false;
    const String_c form = DirForm(normalised);
    ComponentWalk walk(form);
    RamDirNode_s* dir = &m_root;
    String_c comp;
    // Every component but the last must exist; the last is created.
    while (walk.Next(comp)) {
        RamDirNode_s** existing = dir->subdirectories.Find(comp);
        // With "a/b", a must exist and b is made; "a/b/" works alike since AtEnd skips trailing
        // slashes.
        if (walk.AtEnd()) {
            if (existing || IsDotName(comp)) return false;
            RamDirNode_s* sub = new RamDirNode_s();
            sub->parent = dir;
            sub->name = comp;
            dir->subdirectories.Insert(comp, sub);
            return true;
        }
        if (!existing) return false;
        dir = *existing;
    }
    return false;
}

bool RamFileSystem_c::RemoveDir(const char* path) {
    ScopedCriticalSection_c lock(m_lock);
    RamDirNode_s* dir = FindDir(NormalisePath(path));
    // The root and any folder still holding entries are refused; any other folder has a parent to
    // erase it from.
    if (!dir || dir == &m_root || !dir->files.IsEmpty() || !dir->subdirectories.IsEmpty()) return false;
    dir->parent->subdirectories.Erase(dir->name);
    delete dir;
    return true;
}

bool RamFileSystem_c::DirExists(const char* path) {
    ScopedCriticalSection_c lock(m_lock);
    return FindDir(NormalisePath(path)) != nullptr;
}

}  // namespace orm

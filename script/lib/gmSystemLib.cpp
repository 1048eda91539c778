/*
 * Gives scripts a "system" table for host files, folders, commands and the clock, plus three
 * object types: "file", "fileFind" and "fileInfo". Each script call reads its parameters through
 * the gmlib helpers and screens its path with gmPathRefused or gmPathHoldsNul. It then either
 * keeps the path as written (HostPath, which only turns '\\' into '/') or maps it as a game path
 * (MappedPath). Each object keeps its payload in m_user: a FILE*, a FindRecord or an InfoRecord. A
 * destructor frees the payload when the object is collected, and a GETDOT operator exposes its
 * members. RegisterSystemFileLibrary defines the types and stores their ids in globals, and TypeId
 * looks an id up again by name when the stored one does not fit the machine.
 */
#include "script/lib/gmSystemLib.h"

#include "engine/core/std_string.h"
#include "engine/file/regular_file.h"
#include "engine/file/tree_delete_guard.h"
#include "engine/file/virtual_path.h"
#include "script/compiler/gmCodeTree.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/lib/gmLibHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

// The process environment, handed to posix_spawnp so the opener runs with the game's own
// variables.
extern char** environ;

using gmlib::HasParam;
using gmlib::IntParam;
using gmlib::IntParamOr;
using gmlib::StringParam;

namespace {

// --- paths -------------------------------------------------------------------------

// The longest host path a recursive delete takes.
constexpr size_t kMaxTreeDeletePath = 259;

// Scripts write paths with either separator; the host takes '/'.
std::string HostPath(const char* path)
{
    // A copy, so the script's string object is never changed; "saves\\a.sav" becomes
    // "saves/a.sav".
    std::string p(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The path without a leading "/pkg/" or "/hdd/", mapped as file handles map
// virtual paths.
std::string MappedPath(const char* path)
{
    // The device prefix is stripped before the virtual mapping, and separators are turned only
    // after both.
    return HostPath(framework::MapPath(framework::StripDevicePrefix(path)).c_str());
}

// --- types ---------------------------------------------------------------------------

// The ids of the library's types on a machine, found by name (a machine
// names each type once).
i32 TypeId(gmMachine* machine, const char* name, i32& cached)
{
    // The stored id is reused only while it is valid on this machine and still carries the name,
    // so a machine whose ids differ from the ones stored at registration still gets its own.
    if (machine->IsValidType(cached) && std::strcmp(machine->TypeNameOf(cached), name) == 0) return cached;
    // Only user-defined ids are searched; built-in types start below GM_USER.
    for (i32 id = GM_USER; id < machine->TypeCount(); ++id) {
        if (std::strcmp(machine->TypeNameOf(id), name) == 0) {
            cached = id;
            return id;
        }
    }
    // -1 when no type has the name; UserOf then matches no value.
    return -1;
}
// Shared by every machine: registration writes them, and TypeId rewrites one whenever it finds the
// id by name.
i32 g_fileType = -1;
i32 g_findType = -1;
i32 g_infoType = -1;
i32 FileType(gmMachine* m) { return TypeId(m, "file", g_fileType); }
i32 FindType(gmMachine* m) { return TypeId(m, "fileFind", g_findType); }
i32 InfoType(gmMachine* m) { return TypeId(m, "fileInfo", g_infoType); }

// The user object of a value of the given type, else null.
gmUserObject* UserOf(const gmVariable& v, i32 type)
{
    // Null for a missing type (-1), a value of any other type, or an object without a payload.
    return (type >= 0 && v.m_type == type && v.m_user) ? v.m_user : nullptr;
}

// --- "file" --------------------------------------------------------------------------

gmUserObject* ThisFile(gmThread* t) { return UserOf(t->GetThis(), FileType(t->GetMachine())); }
// The payload of a file object is the FILE* itself, null while no file is open.
FILE* FileOf(gmUserObject* u) { return static_cast<FILE*>(u->m_user); }

void CloseFile(gmUserObject* u)
{
    if (FILE* f = FileOf(u)) std::fclose(f);
    // Cleared so a second Close, or the destructor after a Close, does not close the stream again.
    u->m_user = nullptr;
}

// Collecting a file value closes any file still open.
void FileDestruct(gmMachine*, gmUserObject* u) { CloseFile(u); }

void FileGetDot(gmThread* t, gmVariable* o)
{
    // The object and the member name are read before o[0] is overwritten, because the result goes
    // back into o[0].
    gmUserObject* u = UserOf(o[0], FileType(t->GetMachine()));
    const char* name = o[1].m_type == GM_STRING ? o[1].m_string->GetString() : "";
    // Nulled first, so an unknown member, a closed file or a value of another type reads as null.
    o[0].Nullify();
    if (!u || !FileOf(u)) return;
    // The values 0, 1 and 2 are indexes into kOrigins in gmfFileSeek, not the host's SEEK_
    // constants.
    if (std::strcmp(name, "SEEK_SET") == 0) o[0].SetInt(0);
    else if (std::strcmp(name, "SEEK_CUR") == 0) o[0].SetInt(1);
    else if (std::strcmp(name, "SEEK_END") == 0) o[0].SetInt(2);
}

// Opens a regular file only: a folder does not open, as on the game's first
// host, and neither does a FIFO, a device or a socket (one that has nothing to
// read or no reader would block the game).
FILE* OpenFile(const char* path, const char* mode)
{
    // Only a mode starting with 'w' writes, and writing creates or empties the file (0666, less
    // the umask); "rb" and "r" read.
    const bool write = mode[0] == 'w';
    const int fd = orm::OpenRegularFile(HostPath(path).c_str(), write ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0666);
    if (fd < 0) return nullptr;
    // The stdio mode still picks binary or text; when fdopen fails the descriptor is closed so it
    // does not leak.
    FILE* f = fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int OpenWithModes(gmThread* t, const char* call, const char* readMode, const char* writeMode)
{
    gmUserObject* u = ThisFile(t);
    // The path is read only when `this` is a file; a missing `this` or path, or a bad read flag,
    // raises an error.
    gmStringObject* path = u ? StringParam(t, 0, "path") : nullptr;
    i32 read;
    if (!path || !IntParamOr(t, 1, "read", 1, read)) return GM_EXCEPTION;
    // Refused before anything: a file open before stays open.
    if (gmPathRefused(path, call)) {
        t->PushInt(0);
        return GM_OK;
    }
    // The old file is closed before the new one is tried, so a failed open leaves the object
    // closed.
    CloseFile(u);
    u->m_user = OpenFile(path->GetString(), read ? readMode : writeMode);
    t->PushInt(u->m_user ? 1 : 0);
    return GM_OK;
}
// Binary modes; OpenText differs only in passing "r" and "w".
int gmfFileOpen(gmThread* t) { return OpenWithModes(t, "file.Open", "rb", "wb"); }
int gmfFileOpenText(gmThread* t) { return OpenWithModes(t, "file.OpenText", "r", "w"); }

int gmfFileClose(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    // Only a wrong `this` is an error; closing an object that is already closed does nothing.
    if (!u) return GM_EXCEPTION;
    CloseFile(u);
    return GM_OK;
}

int gmfFileIsOpen(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    if (!u) return GM_EXCEPTION;
    t->PushInt(FileOf(u) ? 1 : 0);
    return GM_OK;
}

int gmfFileSeek(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    i32 offset, origin;
    if (!u || !IntParam(t, 0, "offset", offset) || !IntParam(t, 1, "origin", origin)) return GM_EXCEPTION;
    // An origin outside 0..2 is a script error, whereas a failed seek or a closed file only gives
    // 0.
    if (origin < 0 || origin > 2) return GM_EXCEPTION;
    static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    FILE* f = FileOf(u);
    // 1 only when a file is open and fseek succeeds.
    t->PushInt(f && std::fseek(f, offset, kOrigins[origin]) == 0 ? 1 : 0);
    return GM_OK;
}

int gmfFileTell(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    if (!u) return GM_EXCEPTION;
    FILE* f = FileOf(u);
    // -1 when closed or when ftell fails; a position past INT_MAX is clamped to INT_MAX.
    const long pos = f ? std::ftell(f) : -1;
    t->PushInt(pos > INT_MAX ? INT_MAX : i32(pos));
    return GM_OK;
}

int gmfFileReadLine(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    i32 keep;
    if (!u || !IntParamOr(t, 0, "keepLineBreak", 0, keep)) return GM_EXCEPTION;
    FILE* f = FileOf(u);
    char line[1024];
    // Nothing is pushed at end of file or when closed, so the script receives null.
    if (!f || !std::fgets(line, sizeof(line), f)) return GM_OK;
    size_t n = std::strlen(line);
    // The 1024-byte buffer holds at most 1023 bytes, so only the last piece of a long line ends in
    // '\n'; with keep 0, "abc\n" (n = 4) is pushed as "abc" (n = 3).
    if (!keep && n > 0 && line[n - 1] == '\n') --n;
    t->PushNewString(line, i32(n));
    return GM_OK;
}

int gmfFileReadChar(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    if (!u) return GM_EXCEPTION;
    FILE* f = FileOf(u);
    // fgetc gives 0..255 or EOF; on EOF or a closed file nothing is pushed, so the result is null.
    const int c = f ? std::fgetc(f) : EOF;
    if (c != EOF) t->PushInt(c);
    return GM_OK;
}

int gmfFileWriteString(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    gmStringObject* text = u ? StringParam(t, 0, "text") : nullptr;
    if (!text) return GM_EXCEPTION;
    FILE* f = FileOf(u);
    // The stored length is used, so the string's bytes after a NUL are written too.
    const size_t n = size_t(text->GetLength());
    // A short write, like a closed file, pushes nothing, so the script receives null rather than
    // 0.
    if (f && std::fwrite(text->GetString(), 1, n, f) == n) t->PushInt(1);
    return GM_OK;
}

int gmfFileWriteChar(gmThread* t)
{
    gmUserObject* u = ThisFile(t);
    i32 byte;
    if (!u || !IntParam(t, 0, "char", byte)) return GM_EXCEPTION;
    FILE* f = FileOf(u);
    // fputc writes the value as an unsigned char and returns that byte, so 321 writes and returns
    // 65.
    const int c = f ? std::fputc(byte, f) : EOF;
    if (c != EOF) t->PushInt(c);
    return GM_OK;
}

// --- "fileFind" ----------------------------------------------------------------------

enum FindAttribute : u32 {
    // Bits of FindRecord::attributes, tested by GetAttribute; a compressed bit has no value here.
    kAttrArchive = 1,
    kAttrDirectory = 2,
    kAttrHidden = 4,
    kAttrReadOnly = 8,
    kAttrSystem = 16,
};

// The search record, in one 512-byte block of the machine's small blocks.
struct FindRecord {
    // The entry the search stands on, truncated to 255 bytes and always NUL-ended.
    char name[256];
    // Its size from stat, zero when stat fails.
    u64 size;
    u32 attributes;
    u32 unused;
    // Owned by the record until FindAdvance or FindDestruct closes it.
    DIR* dir;  // null when the search has ended
    // The name part of the pattern; it stays NUL-ended because the record is zeroed and a copy is
    // taken only when shorter than the field.
    char pattern[232];
};
// With 8-byte pointers and u64 the fields add up to 512 bytes, and the assert holds the record
// within the allocator's largest block.
static_assert(sizeof(FindRecord) <= gmSmallBlockAllocator::kLargest, "a search fits one small block");

// Only ASCII A..Z are folded; every other byte compares exactly.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Host wildcards: '*' any run of bytes, '?' one byte, letters without case.
bool WildcardMatch(const char* pattern, const char* name)
{
    // The backtrack point: the pattern just after the last '*', and the name position that '*' has
    // swallowed up to.
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*name) {
        // Tracing "*.sav" against "a.sav": '*' records ".sav" and "a.sav", '.' fails against 'a',
        // so the name restarts at ".sav" with the pattern back at ".sav", and the rest matches.
        if (*pattern == '*') {
            starP = ++pattern;
            starN = name;
        } else if (*pattern && (*pattern == '?' || FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (starP) {
            pattern = starP;
            name = ++starN;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == 0;
}

// Moves the search to its next matching entry; false (search closed) at the end.
bool FindAdvance(FindRecord* r)
{
    // A search that has ended stays ended.
    if (!r->dir) return false;
    while (dirent* e = readdir(r->dir)) {
        // "." and ".." are entries too, so a pattern such as "*" returns them.
        if (!WildcardMatch(r->pattern, e->d_name)) continue;
        std::snprintf(r->name, sizeof(r->name), "%s", e->d_name);
        struct stat st;
        const int fd = dirfd(r->dir);
        // stat follows links; when that fails, as for a link whose target is gone, the link itself
        // is examined. If both fail the fields are zero, which classes the entry as system and
        // read-only, size 0.
        if (fstatat(fd, e->d_name, &st, 0) != 0 && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            std::memset(&st, 0, sizeof(st));
        u32 a = 0;
        // A link is classed by its target, so a link to a folder counts as a folder.
        if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
        else if (S_ISREG(st.st_mode)) a |= kAttrArchive;
        else a |= kAttrSystem;
        const bool dots = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
        // A leading dot marks a name as hidden, except "." and "..".
        if (e->d_name[0] == '.' && !dots) a |= kAttrHidden;
        // Read-only means that no one has a write bit, whatever rights this process has.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) a |= kAttrReadOnly;
        r->attributes = a;
        r->size = u64(st.st_size);
        return true;
    }
    // At the end the directory is closed, but the record stays allocated until the search value is
    // collected.
    closedir(r->dir);
    r->dir = nullptr;
    return false;
}

void FindDestruct(gmMachine* machine, gmUserObject* u)
{
    // Frees the record and any directory still open in it.
    if (FindRecord* r = static_cast<FindRecord*>(u->m_user)) {
        if (r->dir) closedir(r->dir);
        machine->Sys_Free(r);
    }
    u->m_user = nullptr;
}

void FindGetDot(gmThread* t, gmVariable* o)
{
    gmUserObject* u = UserOf(o[0], FindType(t->GetMachine()));
    const char* name = o[1].m_type == GM_STRING ? o[1].m_string->GetString() : "";
    o[0].Nullify();
    // A search value without a record reads every member as null.
    if (!u || !u->m_user) return;
    const FindRecord* r = static_cast<const FindRecord*>(u->m_user);
    if (std::strcmp(name, "filename") == 0) o[0].SetString(t->GetMachine()->NewString(r->name));
    else if (std::strcmp(name, "size") == 0) o[0].SetInt(i32(u32(r->size)));
}

int gmfFindGetAttribute(gmThread* t)
{
    gmUserObject* u = UserOf(t->GetThis(), FindType(t->GetMachine()));
    i32 letter;
    // The attribute is a character code, so the script passes 'd' (100) and not a string.
    if (!u || !u->m_user || !IntParam(t, 0, "attribute", letter)) return GM_EXCEPTION;
    const u32 a = static_cast<const FindRecord*>(u->m_user)->attributes;
    u32 bit = 0;
    switch (letter) {
        case 'a': bit = kAttrArchive; break;
        case 'd': bit = kAttrDirectory; break;
        case 'h': bit = kAttrHidden; break;
        case 'r': bit = kAttrReadOnly; break;
        case 's': bit = kAttrSystem; break;
        default: break;  // 'c' (compressed) and the rest: never
    }
    t->PushInt((a & bit) ? 1 : 0);
    return GM_OK;
}

int gmfFileFindFirst(gmThread* t)
{
    gmStringObject* pattern = StringParam(t, 0, "pattern");
    if (!pattern) return GM_EXCEPTION;
    gmMachine* machine = t->GetMachine();
    // A refused pattern gives null, the same as a search that finds nothing.
    if (gmPathRefused(pattern, "system.FileFindFirst")) {
        t->PushNull();
        return GM_OK;
    }
    // Splitting "saves\\*.sav" gives the folder "saves" and the name "*.sav"; with no slash the
    // folder is ".", and "/x" gives the folder "/".
    const std::string path = MappedPath(pattern->GetString());
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    if (folder.empty()) folder = "/";
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "*.*" is widened to "*" so names without a dot match as well.
    if (name == "*.*") name = "*";

    // Zeroed, so dir starts null and the name and pattern fields are NUL-ended.
    FindRecord* r = static_cast<FindRecord*>(machine->Sys_Alloc(sizeof(FindRecord)));
    std::memset(r, 0, sizeof(*r));
    // An empty name, or one of 232 bytes or more, never opens the folder, so the FindAdvance below
    // fails and the result is null.
    if (!name.empty() && name.size() < sizeof(r->pattern)) {
        std::memcpy(r->pattern, name.data(), name.size());
        r->dir = opendir(folder.c_str());
    }
    // No first match: FindAdvance has already closed the folder, and the record is freed here.
    if (!FindAdvance(r)) {
        machine->Sys_Free(r);
        t->PushNull();
        return GM_OK;
    }
    // The user object takes over the record; FindDestruct frees it.
    t->Push(gmVariable::Object(FindType(machine), machine->NewUserObject(r, FindType(machine))));
    return GM_OK;
}

int gmfFileFindNext(gmThread* t)
{
    // Any argument that is not a search gives null rather than an error.
    gmUserObject* u = HasParam(t, 0) ? UserOf(*t->Param(0), FindType(t->GetMachine())) : nullptr;
    // The same object is returned, advanced in place, so every variable holding it sees the new
    // entry.
    if (u && u->m_user && FindAdvance(static_cast<FindRecord*>(u->m_user))) t->Push(*t->Param(0));
    else t->PushNull();
    return GM_OK;
}

// --- "fileInfo" ----------------------------------------------------------------------

struct InfoRecord {
    // The times are whole seconds, kept at 64 bits until they are read.
    i64 accessed;
    i64 created;
    i64 modified;
    u32 size;
    u32 unused;
};
static_assert(sizeof(InfoRecord) == 32, "the status record is 32 bytes");

void InfoDestruct(gmMachine* machine, gmUserObject* u)
{
    // The record is freed only by collection; nothing else owns it.
    if (u->m_user) machine->Sys_Free(u->m_user);
    u->m_user = nullptr;
}

void InfoGetDot(gmThread* t, gmVariable* o)
{
    gmUserObject* u = UserOf(o[0], InfoType(t->GetMachine()));
    const char* name = o[1].m_type == GM_STRING ? o[1].m_string->GetString() : "";
    o[0].Nullify();
    if (!u || !u->m_user) return;
    const InfoRecord* r = static_cast<const InfoRecord*>(u->m_user);
    // Each time keeps only its low 32 bits, read as signed.
    if (std::strcmp(name, "creationTime") == 0) o[0].SetInt(i32(u32(u64(r->created))));
    else if (std::strcmp(name, "accessedTime") == 0) o[0].SetInt(i32(u32(u64(r->accessed))));
    else if (std::strcmp(name, "modifiedTime") == 0) o[0].SetInt(i32(u32(u64(r->modified))));
    else if (std::strcmp(name, "size") == 0) o[0].SetInt(i32(r->size));
}

int gmfFileInfo(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    if (!path) return GM_EXCEPTION;
    gmMachine* machine = t->GetMachine();
    if (gmPathRefused(path, "system.FileInfo")) {
        t->PushNull();
        return GM_OK;
    }
    // Only a regular file opens as a file: a folder does not on the game's first
    // host, and a pipe or a device would hold the open.
    const int fd = orm::OpenRegularFile(MappedPath(path->GetString()).c_str(), O_RDONLY);
    if (fd < 0) {
        t->PushNull();
        return GM_OK;
    }
    struct statx sx;
    // The birth time is asked for, but the host may not supply it, so its mask bit is checked
    // below.
    const bool ok = statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
    close(fd);
    if (!ok) {
        t->PushNull();
        return GM_OK;
    }
    InfoRecord* r = static_cast<InfoRecord*>(machine->Sys_Alloc(sizeof(InfoRecord)));
    r->accessed = sx.stx_atime.tv_sec;
    // Without a birth time, the last status change stands in as the creation time.
    r->created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    r->modified = sx.stx_mtime.tv_sec;
    // The size keeps only its low 32 bits.
    r->size = u32(sx.stx_size);
    r->unused = 0;
    t->Push(gmVariable::Object(InfoType(machine), machine->NewUserObject(r, InfoType(machine))));
    return GM_OK;
}

// --- the "system" table --------------------------------------------------------------

int gmfExec(gmThread* t)
{
    // No words means no shell is started.
    if (t->GetNumParams() == 0) {
        t->PushInt(-1);
        return GM_OK;
    }
    // Each word is followed by one space, so Exec("ls", 3) runs "ls 3 "; strings go in by length
    // and unquoted, and other values are formatted into the buffer.
    std::string command;
    char buffer[2048];
    for (int i = 0; i < t->GetNumParams(); ++i) {
        const gmVariable& v = *t->Param(i);
        if (v.m_type == GM_STRING) command.append(v.m_string->GetString(), size_t(v.m_string->GetLength()));
        else command += v.FormatText(t->GetMachine(), buffer, sizeof(buffer));
        command += ' ';
    }
    // What the script printed so far comes before the command's output.
    std::fflush(nullptr);
    // system gives -1 when no shell could start, which stays -1 here.
    const int status = std::system(command.c_str());
    i32 result = -1;
    if (status != -1) {
        // A normal exit gives its code; a signal gives 128 plus its number (SIGKILL, 9, gives
        // 137); any other status stays -1.
        if (WIFEXITED(status)) result = WEXITSTATUS(status);
        else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
    }
    t->PushInt(result);
    return GM_OK;
}

int gmfDoFile(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    i32 runNow;
    if (!path || !IntParamOr(t, 1, "runNow", 1, runNow)) return GM_EXCEPTION;
    // `this` for the new script is null unless a third argument is given.
    const gmVariable thisValue = HasParam(t, 2) ? *t->Param(2) : gmVariable();
    // Only a path with an embedded NUL is refused, and that raises a script error instead of
    // returning 0.
    if (gmPathHoldsNul(path)) return gmPathRefusedError(t, "system.DoFile", path);
    // OpenFile keeps the path as written, so DoFile reads relative to the working folder, with no
    // game-path mapping.
    FILE* f = OpenFile(path->GetString(), "rb");
    if (!f) {
        t->LogFormat("failed to open file '%s'", orm::ShownInLine(path->GetString()).c_str());
        return GM_EXCEPTION;
    }
    // A file larger than the compiler takes is refused before it is read; one
    // that fits is read into a string of its size, the only copy of its text.
    std::string source;
    struct stat st;
    // OpenFile opens regular files only, so sized is false only when fstat fails; then the limit
    // is checked while reading.
    const bool sized = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (sized && u64(st.st_size) > kGmMaxSourceLength) {
        std::fclose(f);
        gmSourceTooLarge(&t->GetMachine()->GetLog(), u64(st.st_size));
        return GM_EXCEPTION;
    }
    // Reserving the file's size keeps the string from growing again and again while it is filled.
    if (sized) source.reserve(size_t(st.st_size));
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        // Checked for every chunk as well, so a file that grows after fstat is still stopped at
        // the compiler's limit.
        if (source.size() + n > kGmMaxSourceLength) {
            std::fclose(f);
            gmSourceTooLarge(&t->GetMachine()->GetLog(), source.size() + n);
            return GM_EXCEPTION;
        }
        source.append(chunk, n);
    }
    std::fclose(f);
    i32 id = 0;
    // id receives the new thread's id; runNow 0 leaves the script to start at the next update, and
    // any nonzero result from RunSource fails the call.
    if (t->GetMachine()->RunSource(source.c_str(), &id, runNow != 0, path->GetString(), &thisValue) != 0)
        return GM_EXCEPTION;
    t->PushInt(id);
    return GM_OK;
}

int gmfFile(gmThread* t)
{
    gmMachine* machine = t->GetMachine();
    // A file object with no payload is closed until Open or OpenText succeeds.
    t->Push(gmVariable::Object(FileType(machine), machine->NewUserObject(nullptr, FileType(machine))));
    return GM_OK;
}

int gmfFileExists(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    if (!path) return GM_EXCEPTION;
    if (gmPathRefused(path, "system.FileExists")) {
        t->PushInt(0);
        return GM_OK;
    }
    // Existing here means opening for reading as a regular file, so a folder or an unreadable file
    // gives 0.
    FILE* f = OpenFile(path->GetString(), "rb");
    if (f) std::fclose(f);
    t->PushInt(f ? 1 : 0);
    return GM_OK;
}

int gmfCreateFolder(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    if (!path) return GM_EXCEPTION;
    if (gmPathRefused(path, "system.CreateFolder")) {
        t->PushInt(0);
        return GM_OK;
    }
    const std::string p = MappedPath(path->GetString());
    // The mode is 0777, less the umask; only the last folder of the path is made.
    if (mkdir(p.c_str(), 0777) == 0) {
        t->PushInt(1);
        return GM_OK;
    }
    struct stat st;
    // 2 only when a folder is already there; any other failure, such as a missing parent or a file
    // in the way, gives 0.
    t->PushInt(stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 2 : 0);
    return GM_OK;
}

int gmfDeleteFolder(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    i32 recursive;
    if (!path || !IntParamOr(t, 1, "recursive", 0, recursive)) return GM_EXCEPTION;
    if (gmPathRefused(path, "system.DeleteFolder")) {
        t->PushInt(0);
        return GM_OK;
    }
    if (!recursive) {
        // Only an empty folder goes: nothing is lost whatever it names.
        t->PushInt(rmdir(MappedPath(path->GetString()).c_str()) == 0 ? 1 : 0);
        return GM_OK;
    }
    // The check either gives a refusal text or the host path to delete.
    const orm::TreeDeleteCheck_s check = orm::CheckGamePathTreeDelete(path->GetString());
    // The host path once fitted a buffer of 260 bytes: a longer one is refused.
    if (check.refusal.empty() && check.hostPath.size() > kMaxTreeDeletePath) {
        t->PushInt(0);
        return GM_OK;
    }
    orm::TreeDeleteResult_s result;
    // When the check refused, nothing is deleted and result keeps its default values.
    if (check.refusal.empty()) {
        orm::TreeDeleteWay_s way;
        way.openClosedFolders = true;
        result = orm::DeleteHostTree(check.hostPath, way);
    }
    // The check's refusal comes first; otherwise any refusal from the delete itself is reported.
    const std::string& refusal = check.refusal.empty() ? result.refusal : check.refusal;
    if (!refusal.empty()) {
        orm::SayTreeDeleteRefused("system.DeleteFolder", path->GetString(), refusal);
        t->PushInt(0);
        return GM_OK;
    }
    // An entry that cannot go is left and the rest still goes; when the
    // folder stays after anything went, a line says what went and what stayed.
    if (result.outcome == orm::kTreeLeft && result.removed > 0) {
        // With 5 removed, 2 left and first left "a.txt", the line reads "5 entries removed,
        // `a.txt` was left (why) and 1 more".
        std::string what = std::to_string(result.removed) + (result.removed == 1 ? " entry" : " entries") + " removed, ";
        what += result.left > 0 ? "`" + orm::ShownInLine(result.firstLeft) + "` was left (" + result.firstWhy + ")"
                                : "the folder itself was left (" + result.selfWhy + ")";
        if (result.left > 1) what += " and " + std::to_string(result.left - 1) + " more";
        orm::SayTreeDeletePartial("system.DeleteFolder", path->GetString(), what);
    }
    // 1 only when the whole tree is gone; a partial delete gives 0 even after the line above.
    t->PushInt(result.outcome == orm::kTreeGone ? 1 : 0);
    return GM_OK;
}

int gmfDeleteFile(gmThread* t)
{
    gmStringObject* path = StringParam(t, 0, "path");
    if (!path) return GM_EXCEPTION;
    if (gmPathRefused(path, "system.DeleteFile")) {
        t->PushInt(0);
        return GM_OK;
    }
    // unlink removes a file or a link, never a folder.
    t->PushInt(unlink(MappedPath(path->GetString()).c_str()) == 0 ? 1 : 0);
    return GM_OK;
}

int gmfTime(gmThread* t)
{
    // Pushed as a 64-bit int, so seconds past 2038 are not cut down.
    t->Push(gmVariable::Int64(i64(std::time(nullptr))));
    return GM_OK;
}

int gmfFormatTime(gmThread* t)
{
    const gmVariable* when = HasParam(t, 0) ? t->Param(0) : nullptr;
    // Only a plain int other than -1 is used; -1, a missing argument or a value of any other type
    // means now.
    std::time_t seconds = (when && when->m_type == GM_INT && when->m_int != -1) ? std::time_t(when->m_int)
                                                                                : std::time(nullptr);
    const char* format = "%A %d %B %Y, %I:%M:%S %p";
    if (HasParam(t, 1)) {
        // A format that is given but is not a string is a script error.
        gmStringObject* f = StringParam(t, 1, "format");
        if (!f) return GM_EXCEPTION;
        format = f->GetString();
    }
    char text[256];
    size_t n = 0;
    std::tm local;
    // strftime gives 0 when the text and its NUL do not fit 256 bytes, and n stays 0 when
    // localtime_r fails; either way an empty string is pushed.
    if (localtime_r(&seconds, &local)) n = std::strftime(text, sizeof(text), format, &local);
    t->PushNewString(text, i32(n));
    return GM_OK;
}

int gmfOpenExplorer(gmThread* t)
{
    const char* relative = "";
    if (HasParam(t, 0)) {
        gmStringObject* s = StringParam(t, 0, "path");
        if (!s) return GM_EXCEPTION;
        if (gmPathHoldsNul(s)) return gmPathRefusedError(t, "system.OpenExplorer", s);
        relative = s->GetString();
    }
    char cwd[1024];
    // When the working folder cannot be read, the call returns quietly with nothing opened.
    if (!getcwd(cwd, sizeof(cwd))) return GM_OK;
    // The argument is always joined below the working folder, with its separators turned to '/'.
    const std::string folder = std::string(cwd) + "/" + HostPath(relative);
    // The desktop's opener shows the folder; its exit is reaped off the
    // script thread.
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = 0;
    // A failed spawn does nothing; the detached thread waits on the child so it does not linger
    // after it exits.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
        std::thread([pid] {
            int status;
            waitpid(pid, &status, 0);
        }).detach();
    }
    return GM_OK;
}

// --- registration --------------------------------------------------------------------

const gmFunctionEntry kSystemFunctions[] = {
    {"Exec", gmfExec, nullptr},
    {"DoFile", gmfDoFile, nullptr},
    {"File", gmfFile, nullptr},
    {"FileExists", gmfFileExists, nullptr},
    {"FileFindFirst", gmfFileFindFirst, nullptr},
    {"FileFindNext", gmfFileFindNext, nullptr},
    {"FileInfo", gmfFileInfo, nullptr},
    {"CreateFolder", gmfCreateFolder, nullptr},
    {"DeleteFolder", gmfDeleteFolder, nullptr},
    {"DeleteFile", gmfDeleteFile, nullptr},
    {"Time", gmfTime, nullptr},
    {"FormatTime", gmfFormatTime, nullptr},
    {"OpenExplorer", gmfOpenExplorer, nullptr},
};
// The count passed to AddFunctionTable in RegisterSystemFileLibrary is this same 13, so both
// change together.
static_assert(sizeof(kSystemFunctions) / sizeof(kSystemFunctions[0]) == 13, "13 system functions");

// Registered with a count of 10; the count in RegisterSystemFileLibrary must follow this table.
const gmFunctionEntry kFileMethods[] = {
    {"Open", gmfFileOpen, nullptr},
    {"OpenText", gmfFileOpenText, nullptr},
    {"Close", gmfFileClose, nullptr},
    {"IsOpen", gmfFileIsOpen, nullptr},
    {"Seek", gmfFileSeek, nullptr},
    {"Tell", gmfFileTell, nullptr},
    {"ReadLine", gmfFileReadLine, nullptr},
    {"ReadChar", gmfFileReadChar, nullptr},
    {"WriteString", gmfFileWriteString, nullptr},
    {"WriteChar", gmfFileWriteChar, nullptr},
};

// The only method of a search; its members come from FindGetDot.
const gmFunctionEntry kFindMethods[] = {{"GetAttribute", gmfFindGetAttribute, nullptr}};

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Paths may use '/' or '\\'; relative paths start at the game's working
// folder. A failed call ends the calling thread with a script error.

GM_DOC_TABLE_PAGE("system", "saves",
                  "Files and folders of the host, running script files and commands, and the clock of the "
                  "calendar. The file and folder functions take a path as written, so the case of its letters "
                  "counts, where the game's own file system (read by K.NewTexture, K.FileExists, system.Compile and "
                  "more) finds a name in another case of its ASCII letters.",
                  "saves-and-packs.md");

// The reference rows for the system table, in the order of kSystemFunctions.
const gmDocRow kSystemDocs[] = {
    {"Exec", "...: any -- the command's words, joined by spaces", "int -- the exit status",
     "Runs a command through the host's shell and waits for it; a command ended by a signal gives 128 plus the "
     "signal, no words or a shell that does not start -1."},
    {"DoFile",
     "path: string -- the script file, a host path (\\ or /), relative to the working folder; runNow: int = 1 -- 0 to run the script at the next update; "
     "this: any = null -- the value `this` in the script",
     "int -- the new thread's id",
     "Compiles the script file and runs it on a new thread. A file that does not open logs \"failed to open file "
     "'path'\", and a file that does not compile logs its errors; both fail the call."},
    {"File", "", "file", "Makes a file value with no file open; `Open` or `OpenText` opens one."},
    {"FileExists", "path: string -- a host path (\\ or /), relative to the working folder", "int -- 1 or 0", "Whether the path names a regular file that opens for reading."},
    {"FileFindFirst", "pattern: string -- a folder and a name with * and ? (\"saves/*.sav\")",
     "fileFind or null -- null when nothing matches",
     "Starts a search of the folder for names matching the pattern (ASCII letters in any case, other letters and "
     "the folder's name as written; \"*.*\" matches every name) and stands on the first match."},
    {"FileFindNext", "search: fileFind -- the search from FileFindFirst", "fileFind or null -- the same search, null at the end",
     "Moves the search on to the next match; at the end the search is closed and the result is null."},
    {"FileInfo", "path: string -- a game path (a leading /pkg/ or /hdd/ dropped, virtual folders such as /apphome/ mapped)", "fileInfo or null -- null when the file does not open",
     "The size and times of a file (a folder, a pipe or a device gives null)."},
    {"CreateFolder", "path: string -- the folder, a game path (a leading /pkg/ or /hdd/ dropped, virtual folders such as /apphome/ mapped)", "int -- 1 made, 2 already there, 0 failed",
     "Makes one folder (its parent must exist)."},
    {"DeleteFolder", "path: string -- the folder, a game path (a leading /pkg/ or /hdd/ dropped, virtual folders such as /apphome/ mapped); recursive: int = 0 -- 1 to delete what it holds too", "int -- 1 or 0",
     "Deletes the folder; without recursive only an empty one. Links inside are deleted, never followed, and a "
     "link the path names (with any number of / after it) is no folder: 0, and what it names is untouched. With "
     "recursive, a path that names no folder of its own (an empty one, /hdd/ alone, a whole virtual folder such as "
     "/dataplat/, /, or one ending in . or ..) is refused, and so is the working folder, the game folder, the save "
     "folder, the application-data or home folder, and any folder that holds one of them, each known by what it "
     "is whatever name reaches it (a link, .., a bind mount): 0, one line on standard error naming the path and "
     "why, and nothing deleted; such a folder met inside the tree is left whole. An entry that cannot be removed "
     "is left and the rest still goes; when the folder stays after anything went, a line says how much went and "
     "what was left."},
    {"DeleteFile", "path: string -- the file, a game path (a leading /pkg/ or /hdd/ dropped, virtual folders such as /apphome/ mapped)", "int -- 1 or 0", "Deletes the file."},
    {"Time", "", "int64 -- seconds since 1970-01-01 UTC", "The calendar clock now."},
    {"FormatTime",
     "when: int = -1 -- seconds since 1970-01-01 UTC, -1 (or another kind) for now; "
     "format: string = \"%A %d %B %Y, %I:%M:%S %p\" -- strftime letters",
     "string -- at most 255 bytes, empty when longer",
     "The time in the local time zone as text (\"Monday 07 March 2011, 04:05:06 PM\")."},
    {"OpenExplorer", "path: string = \"\" -- a folder below the working folder", "nothing",
     "Shows the folder in the desktop's file browser and returns at once."},
};
// Attaches the rows above to the "system" page.
GM_DOC_TABLE("system", kSystemDocs);

// The members named here are those FileGetDot answers.
GM_DOC_TYPE_PAGE("file", "saves",
                 "A file of the host, read or written a line, a string or a byte at a time. Its members `SEEK_SET`, "
                 "`SEEK_CUR` and `SEEK_END` (0, 1, 2; null while no file is open) are the origins of `Seek`.",
                 "Made by `system.File()`; `Close` closes it, and the file is closed when the value is collected.",
                 "saves-and-packs.md");

// One row for each entry of kFileMethods.
const gmDocRow kFileDocs[] = {
    {"Open", "path: string -- the file, a host path (\\ or /), relative to the working folder; read: int = 1 -- 0 to write (a new or emptied file)", "int -- 1 opened, 0 not",
     "Opens a regular file as bytes, closing the one open before. A folder, a device or a pipe does not open."},
    {"OpenText", "path: string -- the file, a host path (\\ or /), relative to the working folder; read: int = 1 -- 0 to write (a new or emptied file)", "int -- 1 opened, 0 not",
     "As `Open`, for text."},
    {"Close", "", "nothing", "Closes the file; a closed file stays closed."},
    {"IsOpen", "", "int -- 1 or 0", "Whether a file is open."},
    {"Seek", "offset: int -- bytes; origin: int -- SEEK_SET, SEEK_CUR or SEEK_END (0, 1, 2)", "int -- 1 or 0",
     "Moves the position to offset bytes from the start, the position or the end; 0 when it fails or no file is "
     "open. Another origin is an error and the call fails."},
    {"Tell", "", "int -- bytes from the start, -1 when closed", "The position."},
    {"ReadLine", "keepLineBreak: int = 0 -- 1 to keep the final line break", "string or null -- null at the end",
     "The next line, at most 1023 bytes (a longer line comes in pieces)."},
    {"ReadChar", "", "int or null -- 0-255, null at the end", "The next byte."},
    {"WriteString", "text: string -- the bytes written, no line break added", "int or null -- 1, null when it failed", "Writes the text's bytes."},
    {"WriteChar", "char: int -- 0-255", "int or null -- the byte, null when it failed", "Writes one byte."},
};
// Attaches the file method rows to the "file" page.
GM_DOC_TYPE("file", kFileDocs);

// The members named here are those FindGetDot answers.
GM_DOC_TYPE_PAGE("fileFind", "saves",
                 "A search of a folder: the entry it stands on, with the members `filename` (string, without the "
                 "folder) and `size` (int, bytes, the low 32 bits), and its attributes.",
                 "Made by `system.FileFindFirst( pattern )`, moved by `system.FileFindNext( search )`; the folder "
                 "is closed at the end of the search or when the value is collected.",
                 "saves-and-packs.md");

// One row for GetAttribute, the single entry of kFindMethods.
const gmDocRow kFindDocs[] = {
    {"GetAttribute",
     "attribute: int -- a letter: 'a' file, 'd' folder, 'h' hidden, 'r' read-only, 's' other (device, pipe)",
     "int -- 1 or 0", "Whether the entry has the attribute; any other letter gives 0."},
};
// Attaches the GetAttribute row to the "fileFind" page.
GM_DOC_TYPE("fileFind", kFindDocs);

// fileInfo has members only, so it has a page and no method rows.
GM_DOC_TYPE_PAGE("fileInfo", "saves",
                 "The size and times of a file, read when it was made: the members `size` (int, bytes, the low 32 "
                 "bits), `creationTime`, `accessedTime` and `modifiedTime` (int, seconds since 1970-01-01 UTC; the "
                 "creation time is the last status change where the host does not keep it).",
                 "Made by `system.FileInfo( path )`; collected when no longer used.", "saves-and-packs.md");


}  // namespace

// Each type is defined here and its id stored before any script call can create an object of it.
void RegisterSystemFileLibrary(gmMachine* machine)
{
    machine->AddFunctionTable(kSystemFunctions, 13, "system");

    // The global is written at once so that FileType finds the id without a search on this
    // machine.
    const i32 file = machine->DefineType("file");
    g_fileType = file;
    machine->AddTypeFunctions(file, kFileMethods, 10);
    // Only a destructor is set, so collection releases the open file.
    machine->SetTypeCallbacks(file, nullptr, FileDestruct, nullptr);
    // Member reads go through FileGetDot; no member write is set.
    machine->SetTypeOperator(file, O_GETDOT, nullptr, FileGetDot);

    const i32 find = machine->DefineType("fileFind");
    g_findType = find;
    machine->AddTypeFunctions(find, kFindMethods, 1);
    // The destructor closes the folder and frees the search record.
    machine->SetTypeCallbacks(find, nullptr, FindDestruct, nullptr);
    machine->SetTypeOperator(find, O_GETDOT, nullptr, FindGetDot);

    const i32 info = machine->DefineType("fileInfo");
    g_infoType = info;
    // fileInfo gets no methods, only a destructor and member reads.
    machine->SetTypeCallbacks(info, nullptr, InfoDestruct, nullptr);
    machine->SetTypeOperator(info, O_GETDOT, nullptr, InfoGetDot);
}

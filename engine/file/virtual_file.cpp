/*
 * Implements a stdio-like handle over the mount manager. Open maps a virtual path with MapPath and
 * parses an fopen-style mode. For reads it stores a buffered reader wrapped around a source stream
 * in the heap-allocated State_s; for writes it stores the mount manager's write stream directly.
 * Read, Write, Seek and Tell all go through State_s::stream, while source is set only for reads
 * and is what GetSize and backward seeks consult. Utf8Buffer converts UTF-16 text into an inline
 * or heap buffer, and LogLoadFailure reports a failed load after checking for the file and its .gz
 * twin.
 */
#include "engine/file/virtual_file.h"

#include <cstring>
#include <limits>

#include "engine/core/allocator.h"
#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "engine/file/buffered_stream.h"
#include "engine/file/file_system.h"
#include "engine/file/mount_manager.h"
#include "engine/file/virtual_path.h"

namespace framework {
namespace {

enum class OpenKind { kInvalid, kRead, kWrite, kAppend, kUpdate };

// Only the first character picks the kind, and every later character must be 'b', 't' or '+', so
// "rb+" gives kUpdate and "rx" is refused. A '+' changes only "r": "w+" and "a+" come out the same
// as "w" and "a".
OpenKind ParseMode(const char* mode) {
    if (!mode || !*mode) return OpenKind::kInvalid;
    bool plus = false;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+')
            plus = true;
        else if (*p != 'b' && *p != 't')
            return OpenKind::kInvalid;
    }
    switch (mode[0]) {
        case 'r': return plus ? OpenKind::kUpdate : OpenKind::kRead;
        case 'w': return OpenKind::kWrite;
        case 'a': return OpenKind::kAppend;
        default: return OpenKind::kInvalid;
    }
}

constexpr i32 kReadBufferSize = 4096;

// Streams take 32-bit counts; larger transfers go in pieces.
constexpr u64 kMaxPiece = 1u << 30;

}  // namespace

VirtualFile::VirtualFile() : m_state(new State_s()) {}

VirtualFile::~VirtualFile() {
    Close();
    delete m_state;
}

bool VirtualFile::IsOpen() const { return m_state->stream != nullptr; }

bool VirtualFile::Close() {
    // The buffered stream reads its source until it goes.
    if (m_state->stream != m_state->source) delete m_state->stream;
    delete m_state->source;
    m_state->stream = nullptr;
    m_state->source = nullptr;
    return true;
}

bool VirtualFile::Open(const char* path, const char* mode) {
    Close();
    const OpenKind kind = ParseMode(mode);
    if (kind == OpenKind::kInvalid) {
        DebugPrintf("VirtualFile: open mode '%s' is not supported (%s)\n",
                    mode ? orm::ShownInLine(mode).c_str() : "(null)", path ? orm::ShownInLine(path).c_str() : "(null)");
        return false;
    }
    orm::MountManager_c* mounts = orm::GetMountManager();
    // The mode is checked before the path, so a bad mode is logged even with a null path, while a
    // null path or a missing mount manager fails silently.
    if (!path || !mounts) return false;
    const std::string mapped = MapPath(path);
    switch (kind) {
        case OpenKind::kRead:
            // The source is opened sharing reads and is wrapped in a 4096-byte buffered stream
            // only when it opens, so a failed open leaves stream null and Open returns false.
            m_state->source = mounts->OpenRead(mapped.c_str(), orm::kShareRead, 0);
            if (m_state->source) m_state->stream = new orm::BufferedStream_c(m_state->source, kReadBufferSize);
            break;
        case OpenKind::kWrite:
            // Writes get no buffer and source stays null, which is what marks the handle as
            // writing for Close, Commit and GetSize.
            m_state->stream = mounts->OpenWrite(mapped.c_str(), false, 0);
            break;
        case OpenKind::kAppend:
            m_state->stream = mounts->OpenWrite(mapped.c_str(), true, 0);
            break;
        case OpenKind::kUpdate:
            // An existing file only; opened for appending keeps its content, then
            // the position goes back to the start.
            if (!mounts->Exists(mapped.c_str())) return false;
            m_state->stream = mounts->OpenWrite(mapped.c_str(), true, 0);
            // If rewinding fails the stream is closed, so Open returns false instead of leaving a
            // handle positioned at the end.
            if (m_state->stream && !Seek(0, kFromStart)) Close();
            break;
        case OpenKind::kInvalid:
            break;
    }
    return m_state->stream != nullptr;
}

namespace {

// The failure of a call that reached no file system.
bool NoFileSystem(const char* path, orm::WriteFailure_s* failure) {
    // Fills failure with the path (empty when null) and a reason: no name for a null path,
    // otherwise no mounted file systems.
    if (failure) *failure = {path ? path : "", path ? "there are no mounted file systems" : "the file has no name"};
    return false;
}

}  // namespace

bool VirtualFile::OpenReplace(const char* path, orm::WriteFailure_s* failure) {
    Close();
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!path || !mounts) return NoFileSystem(path, failure);
    const std::string mapped = MapPath(path);
    m_state->stream = mounts->OpenReplace(mapped.c_str(), failure);
    return m_state->stream != nullptr;
}

bool VirtualFile::Commit(orm::WriteFailure_s* failure) {
    orm::Stream_c* stream = m_state->stream;
    if (!stream) return false;
    // A read handle has a source and nothing to commit, so it counts as success; only a write
    // stream's own Commit can fail.
    const bool ok = m_state->source ? true : stream->Commit();
    // The failure is taken before Close, because TakeWriteFailure asks the stream and Close
    // deletes it.
    if (!ok) TakeWriteFailure(failure);
    Close();
    return ok;
}

bool VirtualFile::TakeWriteFailure(orm::WriteFailure_s* failure) {
    return failure && m_state->stream && m_state->stream->TakeWriteFailure(failure);
}

bool VirtualFile::WriteWholeFile(const char* path, const void* bytes, u64 count, orm::WriteFailure_s* failure) {
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!path || !mounts) return NoFileSystem(path, failure);
    return mounts->WriteWholeFile(MapPath(path).c_str(), bytes, count, failure);
}

u64 VirtualFile::Read(void* buffer, u64 elementSize, u64 count) {
    orm::Stream_c* stream = m_state->stream;
    if (!stream || !buffer || elementSize == 0 || count == 0) return 0;
    // Guards the multiplication below: a product that would wrap past 2^64 is refused and nothing
    // is read.
    if (count > std::numeric_limits<u64>::max() / elementSize) return 0;
    const u64 total = elementSize * count;
    u8* out = static_cast<u8*>(buffer);
    u64 done = 0;
    while (done < total) {
        const u32 piece = static_cast<u32>(std::min(total - done, kMaxPiece));
        const u32 got = stream->Read(out + done, piece);
        done += got;
        // A short read ends the loop. Example: elementSize 4, count 3 and a stream giving only 10
        // bytes returns 2, with the last 2 bytes consumed but not counted.
        if (got < piece) break;
    }
    return done / elementSize;
}

u64 VirtualFile::Write(const void* bytes, u64 elementSize, u64 count) {
    orm::Stream_c* stream = m_state->stream;
    if (!stream || !bytes || elementSize == 0 || count == 0) return 0;
    if (count > std::numeric_limits<u64>::max() / elementSize) return 0;
    const u64 total = elementSize * count;
    const u8* in = static_cast<const u8*>(bytes);
    u64 done = 0;
    while (done < total) {
        const u32 piece = static_cast<u32>(std::min(total - done, kMaxPiece));
        const u32 put = stream->Write(in + done, piece);
        done += put;
        if (put < piece) break;
    }
    return done / elementSize;
}

bool VirtualFile::Seek(i64 offset, int origin) {
    orm::Stream_c* stream = m_state->stream;
    if (!stream) return false;
    const i64 size = stream->Size();
    i64 base;
    switch (origin) {
        case kFromEnd: base = size; break;
        case kFromStart: base = 0; break;
        case kFromCurrent: base = stream->Tell(); break;
        default: return false;
    }
    if ((offset > 0 && base > std::numeric_limits<i64>::max() - offset) ||
        (offset < 0 && base < std::numeric_limits<i64>::min() - offset))
        return false;
    const i64 target = base + offset;
    if (target < 0) return false;
    // Writable streams may move past the end, but read-only ones stop at the size. Example: size
    // 100 with kFromEnd and offset 5 gives target 105, which a read handle refuses.
    if (!stream->IsWritable() && target > size) return false;
    // Streams answer Seek differently (a position or a flag); the position tells.
    const i64 current = stream->Tell();
    orm::Stream_c* source = m_state->source;
    if (target >= current) {
        // Forward: a buffered stream skips even over a source that cannot seek.
        stream->Seek(target - current, orm::Stream_c::kSeekCurrent);
    } else if (source && !source->IsSeekable()) {
        // Backward over a source that does not call itself seekable (in-memory
        // files): move the source itself and start a fresh buffer there.
        source->Seek(target, orm::Stream_c::kSeekStart);
        if (source->Tell() != target) return false;
        delete m_state->stream;
        m_state->stream = new orm::BufferedStream_c(source, kReadBufferSize);
        return true;
    } else {
        stream->Seek(target, orm::Stream_c::kSeekStart);
    }
    return m_state->stream->Tell() == target;
}

i64 VirtualFile::Tell() const { return m_state->stream ? m_state->stream->Tell() : -1; }

i64 VirtualFile::GetSize() const { return m_state->source ? m_state->source->Size() : 0; }

bool VirtualFile::Flush() { return IsOpen(); }

bool VirtualFile::WriteText(const char*) { return IsOpen(); }

// The temporary handle's destructor closes the file again, so this tests only whether the path
// opens, with the same mapping as Open.
bool VirtualFile::Exists(const char* path) {
    VirtualFile file;
    return file.Open(path, "rb");
}

// ---------------------------------------------------------------- Utf8Buffer

void Utf8Buffer::Clear() {
    // Only a heap block is freed, since the inline array belongs to the object.
    if (m_text != m_inline) EngineFree(m_text);
    m_text = m_inline;
    m_capacity = kInlineSize;
    m_inline[0] = '\0';
}

void Utf8Buffer::AssignWide(const char16_t* first, const char16_t* last) {
    Clear();
    if (!first || last < first) return;
    const u64 bytes = static_cast<u64>(last - first) * sizeof(char16_t);
    // Reserves 1.5 bytes per source byte plus the terminator. Example: 100 UTF-16 units are 200
    // bytes, so needed is 301, which exceeds kInlineSize 256 and takes a heap block; 80 units need
    // 241 and stay inline.
    const u64 needed = bytes + bytes / 2 + 1;
    if (needed > kInlineSize) {
        if (needed > std::numeric_limits<u32>::max()) return;
        char* block = static_cast<char*>(EngineMalloc(static_cast<u32>(needed)));
        if (!block) return;
        m_text = block;
        m_capacity = static_cast<u32>(needed);
    }
    // A failed conversion leaves an empty string, just as the early returns above leave the empty
    // text from Clear.
    if (!orm::Utf16ToUtf8(m_text, m_capacity, first)) m_text[0] = '\0';
}

void LogLoadFailure(const char* what, const char* path, const char* reason) {
    const char* name = path ? path : "";
    // A gzip twin stands for the file wherever files are read whole.
    const bool there = VirtualFile::Exists(name) || VirtualFile::Exists((std::string(name) + ".gz").c_str());
    std::string line = std::string(what ? what : "file") + " `" + orm::ShownInLine(name) + "` did not load: " +
                       (there ? (reason ? reason : "it cannot be read") : "no such file") + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
}

}  // namespace framework

/*
 * Gives the file layer's base classes their defaults: a Stream_c that reads, writes and maps
 * nothing, and a FileSystem_c whose optional operations fail, with Exists, FileSize, FileTimes and
 * DirExists built on OpenRead and OpenDir. A FileSystem_c lives on two counts: the plain reference
 * count, whose fall to zero drops one hold, and the atomic holds (that one plus one per open
 * stream), whose last drop deletes it. Clamped seek arithmetic, file-time conversion, UTF-8/UTF-16
 * conversion and ByteBuffer_s growth sit alongside.
 */
#include "engine/file/file_system.h"

#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

// ---------------------------------------------------------------- Stream_c

i64 Stream_c::ClampedSeekTarget(i64 position, i64 size, i64 offset, i32 origin) {
    i64 base;
    switch (origin) {
        case kSeekStart: base = 0; break;
        case kSeekCurrent: base = position; break;
        case kSeekEnd: base = size; break;
        default: return -1;
    }
    // Clamp the offset first so the sum cannot overflow.
    const i64 limit = i64(1) << 40;
    if (offset < -limit) offset = -limit;
    if (offset > limit) offset = limit;
    i64 target = base + offset;
    // Then into [0, size]: at position 10 of size 100, offset -30 from kSeekCurrent gives -20, so
    // 0; offset 500 from kSeekEnd gives 100.
    if (target < 0) target = 0;
    if (target > size) target = size;
    return target;
}

Stream_c::~Stream_c() = default;

i64 Stream_c::Seek(i64, i32) { return 0; }

bool Stream_c::Commit() {
    // Close runs even when Flush fails, and only the flush decides the answer.
    const bool flushed = Flush();
    Close();
    return flushed;
}

bool Stream_c::TakeWriteFailure(WriteFailure_s*) { return false; }

void* Stream_c::GetWritePointer(u32* size) {
    if (size) *size = 0;
    return nullptr;
}

const void* Stream_c::GetReadPointer(u32* size) {
    if (size) *size = 0;
    return nullptr;
}

MemoryMappable_c* Stream_c::CreateMapping(i32, i64) { return nullptr; }
u32 Stream_c::Write(const void*, u32) { return 0; }
u32 Stream_c::WriteAt(const void*, u32, i64) { return 0; }
u32 Stream_c::Read(void*, u32) { return 0; }
u32 Stream_c::ReadAt(void*, u32, i64) { return 0; }

bool Stream_c::GetTimes(u64* creation, u64* lastAccess, u64* lastWrite) {
    if (creation) *creation = 0;
    if (lastAccess) *lastAccess = 0;
    if (lastWrite) *lastWrite = 0;
    return false;
}

// ------------------------------------------------------------ FileSystem_c

FileSystem_c::~FileSystem_c() = default;

bool FileSystem_c::Release() {
    // Only when the count reaches zero (a count below that is reset to 0) does the references'
    // hold go, so open streams can still keep the object alive.
    if (--m_refCount > 0) return false;
    m_refCount = 0;
    DropHold();
    return true;
}

void FileSystem_c::DropHold() {
    // fetch_sub returns the previous value, so 1 means no reference and no open stream remain.
    if (m_holds.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void FileSystem_c::MountAlias(const char*, const char*, bool) {}

void FileSystem_c::Mount(const char*, FileSystem_c* fileSystem, bool) {
    // Nothing is mounted, but the reference handed in is still consumed.
    if (fileSystem) fileSystem->Release();
}

void FileSystem_c::Unmount(const char*) {}
FileSystem_c* FileSystem_c::FindFileSystem(const char*) { return nullptr; }
Stream_c* FileSystem_c::OpenWrite(const char*, bool, u32) { return nullptr; }
Stream_c* FileSystem_c::OpenReplace(const char* path) { return OpenWrite(path, false, 0); }

bool FileSystem_c::Exists(const char* path) {
    // Present but not readable counts as absent; the probe stream is deleted at once.
    Stream_c* stream = OpenRead(path, kShareRead | kShareWrite | kShareDelete, 0);
    if (!stream) return false;
    const bool readable = stream->IsReadable();
    delete stream;
    return readable;
}

String_c& FileSystem_c::ResolvePath(String_c& out, const char* path, bool checkExists) {
    if (checkExists && !Exists(path))
        out.Clear();
    else
        out = path ? path : "";
    return out;
}

u64 FileSystem_c::FileSize(const char* path) {
    Stream_c* stream = OpenRead(path, kShareRead, 0);
    // A missing, unreadable or empty file all answer 0, as does a negative Size.
    if (!stream) return 0;
    u64 size = 0;
    if (stream->IsReadable()) {
        const i64 s = stream->Size();
        size = s > 0 ? static_cast<u64>(s) : 0;
    }
    delete stream;
    return size;
}

bool FileSystem_c::FileTimes(const char* path, u64* creation, u64* lastAccess, u64* lastWrite) {
    // Zeroed first so every output holds 0 on each failure path.
    if (creation) *creation = 0;
    if (lastAccess) *lastAccess = 0;
    if (lastWrite) *lastWrite = 0;
    Stream_c* stream = OpenRead(path, kShareRead, 0);
    bool ok = false;
    if (stream && stream->IsReadable()) ok = stream->GetTimes(creation, lastAccess, lastWrite);
    delete stream;
    return ok;
}

bool FileSystem_c::Delete(const char*) { return false; }
bool FileSystem_c::Move(const char*, const char*) { return false; }
DirEnum_c* FileSystem_c::OpenDir(const char*) { return nullptr; }
bool FileSystem_c::CreateDir(const char*) { return false; }
bool FileSystem_c::RemoveDir(const char*) { return false; }

bool FileSystem_c::DirExists(const char* path) {
    DirEnum_c* dir = OpenDir(path);
    if (!dir) return false;
    delete dir;
    return true;
}

// ---------------------------------------------------------------- helpers

u64 UnixTimeToFileTime(i64 seconds, i64 nanoseconds) {
    // 10,000,000 units per second, nanoseconds truncated to whole units: 1 s and 550 ns give
    // 10,000,005, added to the epoch offset; results at or below 0 come out as 0.
    const i64 units = seconds * 10000000 + nanoseconds / 100;
    const i64 result = static_cast<i64>(kFileTimeUnixEpoch) + units;
    return result > 0 ? static_cast<u64>(result) : 0;
}

bool Utf16ToUtf8(char* out, u32 capacity, const char16_t* text) {
    if (!out || !text) return false;
    u32 n = 0;
    // Encodes one code point in 1 to 4 bytes, refusing before writing past capacity: U+00E9 gives
    // C3 A9, U+1F600 gives F0 9F 98 80.
    auto put = [&](u32 c) -> bool {
        u8 bytes[4];
        u32 len;
        if (c < 0x80) {
            bytes[0] = static_cast<u8>(c);
            len = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<u8>(0xC0 | (c >> 6));
            bytes[1] = static_cast<u8>(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<u8>(0xE0 | (c >> 12));
            bytes[1] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<u8>(0x80 | (c & 0x3F));
            len = 3;
        } else {
            bytes[0] = static_cast<u8>(0xF0 | (c >> 18));
            bytes[1] = static_cast<u8>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<u8>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<u8>(0x80 | (c & 0x3F));
            len = 4;
        }
        if (n + len > capacity) return false;
        std::memcpy(out + n, bytes, len);
        n += len;
        return true;
    };
    for (const char16_t* p = text;; ++p) {
        u32 c = *p;
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = 0x1F600. p[1] is read only after c is a high surrogate, so the terminator is
        // never passed.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // unpaired surrogate
        }
        if (!put(c)) return false;
        if (c == 0) return true;
    }
}

bool Utf8ToUtf16(char16_t* out, u32 capacity, const char* text) {
    if (!out || !text) return false;
    const u8* p = reinterpret_cast<const u8*>(text);
    u32 n = 0;
    for (;;) {
        u32 c = *p;
        u32 extra = 0;
        u32 minimum = 0;
        if (c < 0x80) {
        } else if ((c & 0xE0) == 0xC0) {
            c &= 0x1F, extra = 1, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            c &= 0x0F, extra = 2, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            c &= 0x07, extra = 3, minimum = 0x10000;
        } else {
            c = 0xFFFD;
        }
        ++p;
        bool bad = false;
        for (u32 i = 0; i < extra; ++i) {
            // A byte that is not 10xxxxxx ends the sequence unconsumed and is read again as a
            // lead, so a terminator inside a sequence still ends the text.
            if ((*p & 0xC0) != 0x80) {
                bad = true;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
            ++p;
        }
        // Overlong forms, values above U+10FFFF and encoded surrogates become U+FFFD: C0 80
        // decodes to 0, below its minimum 0x80.
        if (bad || (extra && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))) c = 0xFFFD;
        if (c >= 0x10000) {
            if (n + 2 > capacity) return false;
            c -= 0x10000;
            out[n++] = static_cast<char16_t>(0xD800 + (c >> 10));
            out[n++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            if (n + 1 > capacity) return false;
            out[n++] = static_cast<char16_t>(c);
        }
        if (c == 0) return true;
    }
}

// ------------------------------------------------------------ ByteBuffer_s

ByteBuffer_s::~ByteBuffer_s() { EngineFree(data); }

bool ByteBuffer_s::Resize(u32 newSize) {
    // Reallocates only when newSize passes both size and capacity, and then to exactly newSize.
    // With capacity 64 and size 10, Resize(40) allocates nothing; Resize(100) allocates 100 and
    // copies 10 bytes. On failure nothing changes.
    if (newSize > size && newSize > capacity) {
        u8* grown = static_cast<u8*>(EngineAllocBulk(newSize, 16));
        if (!grown) return false;
        if (data && size) std::memcpy(grown, data, size);
        EngineFree(data);
        data = grown;
        capacity = newSize;
    }
    size = newSize;
    return true;
}

}  // namespace orm

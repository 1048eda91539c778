/*
 * Implements varrow_io::File, a handle that serves reads, writes and seeks either from a memory
 * block it owns or by forwarding to a framework::VirtualFile, as m_backEnd records. Open takes the
 * memory path only for a read-only open outside the hdd device whose ".gz" twin exists, loading
 * the file whole through FileBuffer; otherwise it opens the virtual file. Open and OpenMemory both
 * call Close first, so a handle reused for another path frees its old block or closes its old
 * file. Exists and WriteWholeFile strip the device prefix the same way before looking at the file
 * systems.
 */
#include "lib/varrow_io/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/allocator.h"
#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/virtual_path.h"
#include "lib/varrow_misc/file_buffer.h"

namespace varrow_io {

bool File::Open(const char* path, const char* mode, u64 maxWholeBytes, const char* what) {
    Close();
    if (!path || !mode) return false;
    int kind = framework::kDeviceNone;
    const char* rest = framework::StripDevicePrefixKind(path, &kind);
    // "r" and "rb" count as read-only and "r+" does not, so any mode that may write always goes to
    // the virtual file.
    const bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
    const std::string twin = std::string(rest) + ".gz";
    if (kind != framework::kDeviceHdd && readOnly && framework::VirtualFile::Exists(twin.c_str())) {
        // The application's whole-file loader (the gzip hook, else the plain file).
        FileBuffer whole;
        whole.SetBinary();
        whole.SetMaxSize(maxWholeBytes);
        const int loaded = whole.Load(rest);
        // A twin too large to take or to hold, or damaged, with no plain file
        // to read in its place: said so, not taken for a missing file.
        const FileLoadFailure failure = whole.GetFailure();
        // Only these three failures, and only with no plain file beside the twin, end the open
        // here; any other failure, or a plain file present, falls through to the reads below.
        if (loaded != 0 &&
            (failure == FileLoadFailure::kTooLarge || failure == FileLoadFailure::kNoRoom ||
             failure == FileLoadFailure::kDamaged) &&
            !framework::VirtualFile::Exists(rest)) {
            FileSizeRefusal refusal = whole.GetSizeRefusal();
            refusal.twin.clear();  // the line names it itself
            const std::string line = "file `" + orm::ShownInLine(twin) + "` is not read: " +
                                     (failure == FileLoadFailure::kDamaged ? std::string("its gzip data is damaged")
                                                                           : DescribeSizeRefusal(refusal, what)) +
                                     "\n";
            orm::WriteDebugOutput(line.data(), line.size());
            // Damaged data maps to EIO, no room to ENOMEM and too large to EFBIG, so callers can
            // tell the cases from a missing file.
            errno = failure == FileLoadFailure::kDamaged  ? EIO
                    : failure == FileLoadFailure::kNoRoom ? ENOMEM
                                                          : EFBIG;
            return false;
        }
        if (loaded == 0) {
            m_memorySize = whole.Size();
            // Release hands the block over to this handle; Close frees it through m_memoryDeleter,
            // or EngineFree when that is null.
            m_memoryData = whole.Bytes().Release();
            m_memoryPosition = 0;
            m_ownsMemory = true;
            m_backEnd = kMemory;
            return true;
        }
        // A pkg path never falls back to the virtual file once the whole load has failed.
        if (kind == framework::kDevicePkg) return false;
    }
    if (!m_virtualFile.Open(rest, mode)) return false;
    m_backEnd = kVirtualFile;
    return true;
}

bool File::OpenMemory(const void* data, u32 size) {
    Close();
    if (!data) return false;
    // At least one byte is asked for, so a zero-size block still opens as an empty file.
    u8* copy = static_cast<u8*>(EngineAllocBulk(std::max<u32>(size, 1), 16));
    if (!copy) return false;
    std::memcpy(copy, data, size);
    m_memoryData = copy;
    m_memorySize = size;
    m_memoryPosition = 0;
    m_ownsMemory = true;
    m_backEnd = kMemory;
    return true;
}

bool File::Close() {
    bool result = true;
    if (m_backEnd == kMemory) {
        if (m_ownsMemory && m_memoryData) (m_memoryDeleter ? m_memoryDeleter : EngineFree)(m_memoryData);
        m_memoryData = nullptr;
        m_memorySize = 0;
        m_memoryPosition = 0;
        // Ownership goes back to its default so the next memory open starts from the same state.
        m_ownsMemory = true;
    } else if (m_backEnd == kVirtualFile) {
        result = m_virtualFile.Close();
    }
    m_backEnd = kNone;
    return result;
}

u64 File::Read(void* buffer, u64 elementSize, u64 count) {
    if (m_backEnd == kVirtualFile) return m_virtualFile.Read(buffer, elementSize, count);
    if (m_backEnd != kMemory || !buffer || elementSize == 0 || m_memoryPosition >= m_memorySize) return 0;
    const u64 left = m_memorySize - m_memoryPosition;
    // Comparing count with left / elementSize avoids multiplying first, which could overflow.
    // Example: size 10, position 4, elementSize 4, count 3: left is 6, 6 / 4 is 1, so wanted is 6;
    // all 6 bytes are copied, the position reaches 10, and 1 whole element is reported.
    const u64 wanted = count <= left / elementSize ? elementSize * count : left;
    std::memcpy(buffer, m_memoryData + m_memoryPosition, wanted);
    m_memoryPosition += static_cast<u32>(wanted);
    return wanted / elementSize;
}

u64 File::Write(const void* bytes, u64 elementSize, u64 count) {
    if (m_backEnd == kVirtualFile) return m_virtualFile.Write(bytes, elementSize, count);
    // Same clamp as Read: writes stop at the block's end, and a position at the end writes
    // nothing.
    if (m_backEnd != kMemory || !bytes || elementSize == 0 || m_memoryPosition >= m_memorySize) return 0;
    const u64 left = m_memorySize - m_memoryPosition;
    const u64 wanted = count <= left / elementSize ? elementSize * count : left;
    std::memcpy(m_memoryData + m_memoryPosition, bytes, wanted);
    m_memoryPosition += static_cast<u32>(wanted);
    return wanted / elementSize;
}

bool File::Seek(i64 offset, int origin) {
    if (m_backEnd == kVirtualFile) return m_virtualFile.Seek(offset, origin);
    if (m_backEnd != kMemory) return false;
    i64 base;
    switch (origin) {
        case kFromEnd: base = m_memorySize; break;
        case kFromStart: base = 0; break;
        case kFromCurrent: base = m_memoryPosition; break;
        default: return false;
    }
    // Sizes are below 2^32, so the sum cannot overflow for any offset in range.
    if (offset < -static_cast<i64>(1ll << 40) || offset > static_cast<i64>(1ll << 40)) return false;
    const i64 target = base + offset;
    // A target equal to the size is allowed, the end position; anything outside leaves the
    // position unchanged.
    if (target < 0 || target > static_cast<i64>(m_memorySize)) return false;
    m_memoryPosition = static_cast<u32>(target);
    return true;
}

i64 File::Tell() const {
    if (m_backEnd == kMemory) return m_memoryPosition;
    if (m_backEnd == kVirtualFile) return m_virtualFile.Tell();
    return 0;
}

i64 File::GetSize() const {
    if (m_backEnd == kMemory) return m_memorySize;
    if (m_backEnd == kVirtualFile) return m_virtualFile.GetSize();
    return 0;
}

bool File::Exists(const char* path) {
    if (!path) return false;
    int kind = framework::kDeviceNone;
    const char* rest = framework::StripDevicePrefixKind(path, &kind);
    // An hdd path skips the gzip-aware lookup, and a pkg path gets nothing else.
    if (kind != framework::kDeviceHdd && FileExistsWithGzip(rest)) return true;
    if (kind == framework::kDevicePkg) return false;
    // The host itself, past the mounts.
    const std::string mapped = framework::MapPath(rest);
    // Opening the mapped path proves it can be read, not only that it is listed; the descriptor is
    // closed at once.
    const int fd = orm::OpenHostFile(mapped.c_str(), O_RDONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool File::WriteWholeFile(const char* path, const void* bytes, u64 count, orm::WriteFailure_s* failure) {
    int kind = framework::kDeviceNone;
    const char* rest = framework::StripDevicePrefixKind(path, &kind);
    // The device kind is not consulted here: only the prefix is stripped.
    return framework::VirtualFile::WriteWholeFile(rest, bytes, count, failure);
}

}  // namespace varrow_io

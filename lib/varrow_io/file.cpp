#include "lib/varrow_io/file.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/file/virtual_path.h"

namespace varrow_io {
namespace {

std::atomic<WholeFileLoader_t> g_loader{nullptr};

// Decompressed files larger than this are refused (a small damaged or hostile
// file can claim any size).
constexpr u64 kMaxLoadSize = 1u << 30;

bool IsGzip(const u8* data, u64 size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

// Inflates one or more gzip members; what follows the last member is ignored.
bool Gunzip(const std::vector<u8>& in, std::vector<u8>& out) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    u8 chunk[65536];
    bool ok = false;
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const size_t produced = sizeof chunk - z.avail_out;
        if (out.size() + produced > kMaxLoadSize) break;
        out.insert(out.end(), chunk, chunk + produced);
        if (rc == Z_STREAM_END) {
            if (z.avail_in >= 2 && IsGzip(z.next_in, z.avail_in)) {
                inflateReset(&z);
                continue;
            }
            ok = true;
            break;
        }
        if (rc != Z_OK) break;                          // damaged data
        if (z.avail_in == 0 && produced == 0) break;  // cut short
    }
    inflateEnd(&z);
    return ok;
}

}  // namespace

bool LoadGzipTwin(const char* path, u8** data, u32* size) {
    if (!path || !data || !size) return false;
    framework::VirtualFile file;
    if (!file.Open((std::string(path) + ".gz").c_str(), "rb")) return false;
    const i64 stored = file.GetSize();
    if (stored <= 0 || static_cast<u64>(stored) > kMaxLoadSize) return false;
    std::vector<u8> raw(static_cast<size_t>(stored));
    if (file.Read(raw.data(), 1, raw.size()) != raw.size()) return false;
    std::vector<u8> plain;
    if (IsGzip(raw.data(), raw.size())) {
        if (!Gunzip(raw, plain)) return false;
    } else {
        plain.swap(raw);  // a twin that is not compressed is taken as it is
    }
    u8* block = static_cast<u8*>(EngineMalloc(static_cast<u32>(std::max<size_t>(plain.size(), 1))));
    if (!block) return false;
    if (!plain.empty()) std::memcpy(block, plain.data(), plain.size());
    *data = block;
    *size = static_cast<u32>(plain.size());
    return true;
}

void SetWholeFileLoader(WholeFileLoader_t loader) { g_loader.store(loader); }

bool File::Open(const char* path, const char* mode) {
    Close();
    if (!path || !mode) return false;
    int kind = framework::kDeviceNone;
    const char* rest = framework::StripDevicePrefixKind(path, &kind);
    const bool readOnly = mode[0] == 'r' && !std::strchr(mode, '+');
    if (kind != framework::kDeviceHdd && readOnly &&
        framework::VirtualFile::Exists((std::string(rest) + ".gz").c_str())) {
        WholeFileLoader_t loader = g_loader.load();
        u8* data = nullptr;
        u32 size = 0;
        if ((loader ? loader : LoadGzipTwin)(rest, &data, &size)) {
            m_memoryData = data;
            m_memorySize = size;
            m_memoryPosition = 0;
            m_ownsMemory = true;
            m_backEnd = kMemory;
            return true;
        }
        if (kind == framework::kDevicePkg) return false;
    }
    if (!m_virtualFile.Open(rest, mode)) return false;
    m_backEnd = kVirtualFile;
    return true;
}

bool File::OpenMemory(const void* data, u32 size) {
    Close();
    if (!data) return false;
    u8* copy = static_cast<u8*>(EngineMalloc(std::max<u32>(size, 1)));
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
    const u64 wanted = count <= left / elementSize ? elementSize * count : left;
    std::memcpy(buffer, m_memoryData + m_memoryPosition, wanted);
    m_memoryPosition += static_cast<u32>(wanted);
    return wanted / elementSize;
}

u64 File::Write(const void* bytes, u64 elementSize, u64 count) {
    if (m_backEnd == kVirtualFile) return m_virtualFile.Write(bytes, elementSize, count);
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
    if (kind != framework::kDeviceHdd &&
        (framework::VirtualFile::Exists((std::string(rest) + ".gz").c_str()) ||
         framework::VirtualFile::Exists(rest)))
        return true;
    if (kind == framework::kDevicePkg) return false;
    // The host itself, past the mounts.
    const std::string mapped = framework::MapPath(rest);
    FILE* f = std::fopen(mapped.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

}  // namespace varrow_io

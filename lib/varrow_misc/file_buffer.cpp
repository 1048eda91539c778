#include "lib/varrow_misc/file_buffer.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/file/mount_manager.h"
#include "engine/file/virtual_file.h"
#include "engine/file/virtual_path.h"

namespace {

std::atomic<FileLoadFunction_t> g_loadHook{nullptr};
thread_local FileSizeLimit_t t_sizeLimit = nullptr;

constexpr u32 kGzipStep = 65536;
bool IsGzip(const u8* data, u64 size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }

}  // namespace

FileSizeLimit_t CurrentFileSizeLimit() { return t_sizeLimit; }

bool InflateGzip(const u8* in, u64 size, std::vector<u8>& out, u64 maxSize, FileSizeLimit_t limit) {
    if (size > 0xFFFFFFFFull) return false;
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    bool ok = false;
    bool enough = false;  // maxSize is the limit's: more data is ignored, not refused
    for (;;) {
        const size_t at = out.size();
        out.resize(at + kGzipStep);
        z.next_out = out.data() + at;
        z.avail_out = kGzipStep;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const u32 produced = kGzipStep - z.avail_out;
        out.resize(at + produced);
        if (limit && rc != Z_STREAM_END) {
            // Judged on the first bytes, before the rest is expanded.
            const u64 allowed = limit(out.data(), out.size());
            if (allowed == kSizeNeedsMore) {
                if (out.size() > kMaxUndecidedHead) break;
            } else if (allowed == 0) {
                break;
            } else {
                if (allowed < maxSize) {
                    maxSize = allowed;
                    enough = true;
                }
                limit = nullptr;
            }
        }
        if (out.size() > maxSize) {
            // Past what the header says the file holds: the rest is not needed.
            if (enough) {
                out.resize(maxSize);
                ok = true;
            }
            break;
        }
        if (rc == Z_STREAM_END) {
            if (IsGzip(z.next_in, z.avail_in)) {
                inflateReset(&z);
                continue;
            }
            ok = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // damaged data
        if (z.avail_in == 0 && produced < kGzipStep) break;  // cut short
    }
    inflateEnd(&z);
    return ok;
}

namespace {

// Fills the bytes with data (and a NUL for text).
bool Deliver(FileBytes& bytes, const u8* data, u64 size, bool binary) {
    const u64 total = size + (binary ? 0 : 1);
    if (total > 0xFFFFFFFFull || !bytes.Resize(static_cast<u32>(total))) return false;
    if (size) std::memcpy(bytes.Data(), data, size);
    if (!binary) bytes[static_cast<u32>(size)] = 0;
    return true;
}

}  // namespace

void SetFileLoadFunctor(FileLoadFunction_t function) { g_loadHook.store(function); }
FileLoadFunction_t GetFileLoadFunctor() { return g_loadHook.load(); }

void ReadGzipFileHook(bool& found, const std::string& name, FileBytes& bytes, bool binary) {
    found = false;
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!mounts) return;
    const std::string path = framework::MapPathString(name);
    u8* raw = nullptr;
    const u64 size = mounts->ReadWholeFile(path.c_str(), &raw, false);
    if (size == 0) {
        EngineFree(raw);
        return;
    }
    if (IsGzip(raw, size)) {
        std::vector<u8> plain;
        found = InflateGzip(raw, size, plain, kMaxInflatedSize, t_sizeLimit) && !plain.empty() && Deliver(bytes, plain.data(), plain.size(), binary);
    } else {
        found = Deliver(bytes, raw, size, binary);  // not compressed: taken as it is
    }
    EngineFree(raw);
}

int FileBuffer::Load(const char* name) {
    if (!name || !*name) return -1;
    if (FileLoadFunction_t hook = g_loadHook.load()) {
        bool found = false;
        t_sizeLimit = m_limit;
        hook(found, std::string(name) + ".gz", m_bytes, m_binary);
        t_sizeLimit = nullptr;
        if (found) return 0;
    }
    framework::VirtualFile file;
    if (!file.Open(name, "rb")) return -1;
    const i64 size = file.GetSize();
    if (size <= 0 || size >= 0xFFFFFFFFll) return -1;
    if (!m_bytes.Resize(static_cast<u32>(size) + (m_binary ? 0 : 1))) return -1;
    if (file.Read(m_bytes.Data(), 1, static_cast<u64>(size)) != static_cast<u64>(size)) return -1;
    if (!m_binary) m_bytes[static_cast<u32>(size)] = 0;
    return 0;
}

int FileBuffer::Save(const char* name) const {
    if (!name || !*name) return -1;
    u64 length = m_bytes.Size();
    if (!m_binary) {
        const void* nul = length ? std::memchr(m_bytes.Data(), 0, length) : nullptr;
        if (nul) length = static_cast<const u8*>(nul) - m_bytes.Data();
    }
    // Written beside the old file and renamed over it: a failed save keeps it.
    return framework::VirtualFile::WriteWholeFile(name, m_bytes.Data(), length) ? 0 : -1;
}

bool FileBuffer::IsPngFile(const char* name) {
    static const u8 kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    FileBuffer file;
    return file.Load(name) == 0 && file.Size() >= 8 && std::memcmp(file.Data(), kSignature, 8) == 0;
}

bool FileExistsWithGzip(const char* name) {
    if (!name) return false;
    return framework::VirtualFile::Exists((std::string(name) + ".gz").c_str()) || framework::VirtualFile::Exists(name);
}

std::string GetExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot);
}

std::string StripExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

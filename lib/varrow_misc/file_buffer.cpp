#include "lib/varrow_misc/file_buffer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"
#include "engine/file/virtual_file.h"
#include "engine/file/virtual_path.h"

namespace {

std::atomic<FileLoadFunction_t> g_loadHook{nullptr};
thread_local FileSizeLimit_t t_sizeLimit = nullptr;
thread_local u64 t_maxBytes = orm::kMaxWholeFileBytes;
thread_local FileLoadFailure t_twinFailure = FileLoadFailure::kNone;
thread_local u64 t_twinSize = 0;
thread_local bool t_twinInflated = false;

constexpr u32 kGzipStep = 65536;
bool IsGzip(const u8* data, u64 size) { return size >= 2 && data[0] == 0x1F && data[1] == 0x8B; }
// The inflated size a gzip stream's last member declares (modulo 2^32): a
// hint for reserving, never trusted past the limits.
u64 GzipSizeHint(const u8* data, u64 size) {
    if (size < 18) return 0;
    const u8* p = data + size - 4;
    return u64(p[0]) | (u64(p[1]) << 8) | (u64(p[2]) << 16) | (u64(p[3]) << 24);
}

}  // namespace

std::string DescribeSizeRefusal(const FileSizeRefusal& refusal, const char* what) {
    const std::string reason = refusal.inflated ? orm::InflatesPastReason(refusal.cap, what)
                                                : orm::TooLargeReason(refusal.size, refusal.cap, what);
    if (refusal.twin.empty()) return reason;
    return "its gzip twin `" + orm::ShownInLine(refusal.twin) + "` is not read: " + reason;
}

FileSizeLimit_t CurrentFileSizeLimit() { return t_sizeLimit; }
void NoteTwinFailure(FileLoadFailure failure, u64 size, bool inflated) {
    t_twinFailure = failure;
    t_twinSize = size;
    t_twinInflated = inflated;
}

bool InflateGzip(const u8* in, u64 size, std::vector<u8>& out, u64 maxSize, FileSizeLimit_t limit,
                 FileLoadFailure* why) {
    FileLoadFailure failure = FileLoadFailure::kDamaged;
    const auto fail = [&] {
        if (why) *why = failure;
        return false;
    };
    if (size > 0xFFFFFFFFull) return fail();
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return fail();
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    bool ok = false;
    bool enough = false;  // maxSize is what the limit uses: more data is ignored, not refused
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
            const FileNeed need = limit(out.data(), out.size());
            if (need.use == kSizeNeedsMore) {
                if (out.size() > kMaxUndecidedHead) {
                    failure = FileLoadFailure::kRefused;
                    break;
                }
            } else if (need.use == 0) {
                failure = FileLoadFailure::kRefused;
                break;
            } else {
                if (need.use < maxSize) {
                    maxSize = need.use;
                    enough = true;
                }
                limit = nullptr;
                // Room for what the data declares, at once (growing step by
                // step would double the buffer on the way), but no more than
                // the header accounts for and the data can expand to: the
                // declaration is only a hint.
                const u64 isize = GzipSizeHint(in, size);
                if (enough || isize <= maxSize) {
                    const u64 room = std::min({isize, need.room, size * kDeflateMaxRatio, maxSize});
                    if (room > out.size()) out.reserve(size_t(room));
                }
            }
        }
        if (out.size() > maxSize) {
            // Past what the reader uses: the rest is not needed. Past the
            // most it takes: not taken.
            if (enough) {
                out.resize(maxSize);
                ok = true;
            } else {
                failure = FileLoadFailure::kTooLarge;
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
    return ok || fail();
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
    orm::WholeFileCheck_s check;
    const u64 size = mounts->ReadWholeFile(path.c_str(), &raw, false, t_maxBytes, &check);
    if (size == 0) {
        EngineFree(raw);
        if (check.tooLarge) NoteTwinFailure(FileLoadFailure::kTooLarge, check.size);
        return;
    }
    if (IsGzip(raw, size)) {
        std::vector<u8> plain;
        FileLoadFailure why = FileLoadFailure::kDamaged;
        const bool inflated =
            InflateGzip(raw, size, plain, std::min(kMaxInflatedSize, t_maxBytes), t_sizeLimit, &why);
        if (inflated && !plain.empty()) {
            // The compressed bytes go before the copy is made.
            EngineFree(raw);
            raw = nullptr;
            found = Deliver(bytes, plain.data(), plain.size(), binary);
        }
        if (!found && inflated) NoteTwinFailure(FileLoadFailure::kDamaged);  // empty, or no room for it
        else if (!found) NoteTwinFailure(why, size, why == FileLoadFailure::kTooLarge);
    } else {
        found = Deliver(bytes, raw, size, binary);  // not compressed: taken as it is
    }
    EngineFree(raw);
}

int FileBuffer::Load(const char* name) {
    m_failure = FileLoadFailure::kUnreadable;
    m_sizeRefusal = FileSizeRefusal();
    if (!name || !*name) return -1;
    const u64 most = std::min<u64>(m_maxBytes, 0xFFFFFFFEull);
    FileLoadFailure twin = FileLoadFailure::kNone;
    if (FileLoadFunction_t hook = g_loadHook.load()) {
        bool found = false;
        t_sizeLimit = m_limit;
        t_maxBytes = most;
        t_twinFailure = FileLoadFailure::kNone;
        t_twinSize = 0;
        t_twinInflated = false;
        const std::string twinName = std::string(name) + ".gz";
        hook(found, twinName, m_bytes, m_binary);
        t_sizeLimit = nullptr;
        t_maxBytes = orm::kMaxWholeFileBytes;
        twin = t_twinFailure;
        if (twin == FileLoadFailure::kTooLarge)
            m_sizeRefusal = {t_twinSize, t_twinInflated ? std::min(most, kMaxInflatedSize) : most, t_twinInflated,
                             twinName};
        t_twinFailure = FileLoadFailure::kNone;
        if (found) {
            m_failure = FileLoadFailure::kNone;
            return 0;
        }
    }
    framework::VirtualFile file;
    if (!file.Open(name, "rb")) {
        // A twin that is there but was not taken says more than a missing
        // plain file.
        m_failure = twin != FileLoadFailure::kNone         ? twin
                    : framework::VirtualFile::Exists(name) ? FileLoadFailure::kUnreadable
                                                           : FileLoadFailure::kNoFile;
        return -1;
    }
    m_sizeRefusal = FileSizeRefusal();
    const i64 size = file.GetSize();
    if (size <= 0) return -1;
    const u64 total = static_cast<u64>(size);
    if (total > most && !m_anySize) {
        m_sizeRefusal = {total, most, false, {}};
        m_failure = FileLoadFailure::kTooLarge;
        return -1;
    }
    u64 wanted = total;  // what is read of the file
    std::vector<u8> head;
    if (m_limit) {
        // The first bytes decide whether the reader can use the file at all,
        // and how much of it; the rest is read only then, as far as it is used
        // (a picture's metadata after its pixels is not read).
        for (u64 want = 4096;; want *= 4) {
            const u64 have = head.size();
            const u64 next = std::min(total, std::min(want, kMaxUndecidedHead));
            head.resize(size_t(next));
            if (file.Read(head.data() + have, 1, next - have) != next - have) return -1;
            const u64 use = m_limit(head.data(), next).use;
            if (use == 0) {
                m_failure = FileLoadFailure::kRefused;
                return -1;
            }
            if (use != kSizeNeedsMore) {
                wanted = std::min(total, use);
                break;
            }
            // Undecided at the end of the file or past the most a header
            // takes: the reader judges the whole file itself.
            if (next == total || next >= kMaxUndecidedHead) break;
        }
    }
    if (wanted > most) {  // undecided by the first bytes, and too large to take whole
        m_sizeRefusal = {total, most, false, {}};
        m_failure = FileLoadFailure::kTooLarge;
        return -1;
    }
    const u64 kept = std::min<u64>(head.size(), wanted);
    if (!m_bytes.Resize(static_cast<u32>(wanted) + (m_binary ? 0 : 1))) return -1;
    if (kept) std::memcpy(m_bytes.Data(), head.data(), kept);
    const u64 rest = wanted - kept;
    if (rest && file.Read(m_bytes.Data() + kept, 1, rest) != rest) return -1;
    if (!m_binary) m_bytes[static_cast<u32>(wanted)] = 0;
    m_failure = FileLoadFailure::kNone;
    return 0;
}

int FileBuffer::Save(const char* name, orm::WriteFailure_s* failure) const {
    if (!name || !*name) {
        if (failure) *failure = {"", "the file has no name"};
        return -1;
    }
    u64 length = m_bytes.Size();
    if (!m_binary) {
        const void* nul = length ? std::memchr(m_bytes.Data(), 0, length) : nullptr;
        if (nul) length = static_cast<const u8*>(nul) - m_bytes.Data();
    }
    // Written beside the old file and renamed over it: a failed save keeps it.
    return framework::VirtualFile::WriteWholeFile(name, m_bytes.Data(), length, failure) ? 0 : -1;
}

namespace {

const u8 kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Only the signature is wanted, of a file of any size.
FileNeed PngSignatureOnly(const u8* head, u64 bytes) {
    if (bytes < 8) return kNeedMoreBytes;
    return std::memcmp(head, kPngSignature, 8) == 0 ? FileNeed{8, 8} : kRefuseFile;
}

}  // namespace

bool FileBuffer::IsPngFile(const char* name) {
    FileBuffer file;
    file.SetSizeLimit(&PngSignatureOnly);
    file.m_anySize = true;  // a plain file of any size is not read past them
    return file.Load(name) == 0 && file.Size() >= 8 && std::memcmp(file.Data(), kPngSignature, 8) == 0;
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

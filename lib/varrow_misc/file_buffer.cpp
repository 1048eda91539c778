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
    const std::string reason = refusal.noRoom    ? (refusal.inflated ? orm::InflatesPastRoomReason(refusal.size)
                                                                     : orm::NoRoomReason(refusal.size))
                               : refusal.inflated ? orm::InflatesPastReason(refusal.cap, what)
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

namespace {

// Where inflated bytes go. The first block is sized by what the data
// declares; while the size limit has not yet judged the first bytes it grows
// by moving them (at most the undecided head). Past that, further blocks take
// what follows, so that nothing inflated is held twice while the data grows,
// and the blocks are joined into one once the data is complete.
class InflatedBlocks {
public:
    explicit InflatedBlocks(u32 tail) : m_tail(tail) {}
    InflatedBlocks(const InflatedBlocks&) = delete;
    InflatedBlocks& operator=(const InflatedBlocks&) = delete;
    ~InflatedBlocks() {
        for (Block& b : m_blocks) EngineFree(b.data);
    }

    u64 Total() const { return m_total; }
    bool Full() const { return m_blocks.empty() || m_blocks.back().used == m_blocks.back().capacity; }
    // The first bytes, while they are all in the first block.
    const u8* Head() const { return m_blocks.empty() ? nullptr : m_blocks.front().data; }
    u64 FirstCapacity() const { return m_blocks.empty() ? 0 : m_blocks.front().capacity; }

    // Makes the first block hold capacity bytes, moving what it has.
    bool GrowFirst(u64 capacity) {
        u8* data = static_cast<u8*>(EngineAllocBulk(capacity + m_tail, FileBytes::GetAlignment()));
        if (!data) return false;
        if (m_blocks.empty()) {
            m_blocks.push_back({data, capacity, 0});
            return true;
        }
        Block& first = m_blocks.front();
        if (first.used) std::memcpy(data, first.data, first.used);
        EngineFree(first.data);
        first.data = data;
        first.capacity = capacity;
        return true;
    }
    // A further block of capacity bytes.
    bool Add(u64 capacity) {
        if (m_blocks.empty()) return GrowFirst(capacity);
        u8* data = static_cast<u8*>(EngineAllocBulk(capacity, 16));
        if (!data) return false;
        m_blocks.push_back({data, capacity, 0});
        return true;
    }
    // Where the next bytes go, and how many fit there.
    u8* Next() { return m_blocks.back().data + m_blocks.back().used; }
    u64 Room() const { return m_blocks.back().capacity - m_blocks.back().used; }
    void Produced(u64 bytes) {
        m_blocks.back().used += bytes;
        m_total += bytes;
    }
    // Keeps the first bytes only (all in the first block).
    void Cut(u64 bytes) {
        m_blocks.front().used = bytes;
        m_total = bytes;
    }

    // The bytes as one block, followed by the tail's zeros, into out. The
    // first block is handed over when it holds everything and is not much
    // larger than that (the declared size was the true one).
    bool Join(FileBytes& out) {
        const u64 size = m_total + m_tail;
        if (size == 0) {
            out.Clear();
            return true;
        }
        Block& first = m_blocks.front();
        const u64 spare = first.capacity - first.used;
        if (first.used == m_total && spare <= std::max<u64>(m_total / 8, 1u << 20)) {
            std::memset(first.data + first.used, 0, m_tail);
            out.Adopt(first.data, static_cast<u32>(size));
            first.data = nullptr;
            return true;
        }
        u8* data = static_cast<u8*>(EngineAllocBulk(size, FileBytes::GetAlignment()));
        if (!data) return false;
        u64 at = 0;
        for (Block& b : m_blocks) {
            if (b.used) std::memcpy(data + at, b.data, b.used);
            at += b.used;
            EngineFree(b.data);
            b.data = nullptr;
        }
        std::memset(data + at, 0, m_tail);
        out.Adopt(data, static_cast<u32>(size));
        return true;
    }

private:
    struct Block {
        u8* data;
        u64 capacity;
        u64 used;
    };
    std::vector<Block> m_blocks;
    u64 m_total = 0;
    const u32 m_tail;
};

}  // namespace

bool InflateGzip(const u8* in, u64 size, FileBytes& out, u64 maxSize, FileSizeLimit_t limit, FileLoadFailure* why,
                 u32 tail, u64* inflated) {
    FileLoadFailure failure = FileLoadFailure::kDamaged;
    InflatedBlocks blocks(tail);
    const auto fail = [&] {
        if (why) *why = failure;
        if (inflated) *inflated = blocks.Total();
        return false;
    };
    if (size > 0xFFFFFFFFull) return fail();
    // The result's size must fit its 32-bit count with the tail.
    maxSize = std::min<u64>(maxSize, 0xFFFFFFFEull - tail);
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) return fail();
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(size);
    // The most held: one byte past maxSize tells that the data goes past it.
    // Where maxSize is what the limit uses, more data is ignored, not refused.
    bool enough = false;
    u64 stop = maxSize + 1;
    // Room for what the data declares, at once, but no more than the data can
    // expand to (and, with a limit, than its header accounts for): the
    // declaration is only a hint.
    const u64 isize = GzipSizeHint(in, size);
    const u64 expandable = size * kDeflateMaxRatio;
    bool decided = limit == nullptr;
    u64 declared = decided ? std::min(isize, expandable) : 0;
    bool ok = false;
    for (;;) {
        if (blocks.Full()) {
            u64 capacity;
            bool room;
            if (!decided) {
                // The head stays in one block for the limit to judge.
                capacity = std::min(stop, std::max<u64>(kGzipStep, 2 * blocks.FirstCapacity()));
                room = blocks.GrowFirst(capacity);
            } else {
                const u64 left = declared > blocks.Total() ? declared - blocks.Total() : 0;
                capacity = std::min(stop - blocks.Total(), std::max({left, u64(kGzipStep), blocks.Total()}));
                room = blocks.Add(capacity);
            }
            // Room for the declared size may not be had where room for the
            // data, which may be far less, can: step by step then.
            const u64 least = std::min<u64>(kGzipStep, stop - blocks.Total());
            if (!room && capacity > least) room = decided ? blocks.Add(least) : false;
            if (!room) {
                failure = FileLoadFailure::kNoRoom;
                break;
            }
        }
        // Never past the stop, whatever room the block has.
        const u32 step = static_cast<u32>(std::min({u64(kGzipStep), blocks.Room(), stop - blocks.Total()}));
        z.next_out = blocks.Next();
        z.avail_out = step;
        const uInt before = z.avail_in;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const u32 produced = step - z.avail_out;
        blocks.Produced(produced);
        if (!decided && rc != Z_STREAM_END) {
            // Judged on the first bytes, before the rest is expanded.
            const FileNeed need = limit(blocks.Head(), blocks.Total());
            if (need.use == kSizeNeedsMore) {
                if (blocks.Total() > kMaxUndecidedHead) {
                    failure = FileLoadFailure::kRefused;
                    break;
                }
            } else if (need.use == 0) {
                failure = FileLoadFailure::kRefused;
                break;
            } else {
                decided = true;
                if (need.use < maxSize) {
                    maxSize = need.use;
                    stop = maxSize;
                    enough = true;
                }
                if (enough || isize <= maxSize) declared = std::min({isize, need.room, expandable, maxSize});
                if (blocks.Total() >= stop) {
                    // Past what the reader uses already: the rest is not needed.
                    blocks.Cut(stop);
                    ok = true;
                    break;
                }
                // Room for the rest at once where it can be had; else the rest
                // goes to further blocks.
                if (std::min(declared, stop) > blocks.FirstCapacity()) blocks.GrowFirst(std::min(declared, stop));
            }
        }
        if (blocks.Total() > maxSize) {
            failure = FileLoadFailure::kTooLarge;  // past the most the reader takes
            break;
        }
        if (enough && blocks.Total() == maxSize) {
            ok = true;  // what the reader uses is there: the rest is not needed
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
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;                 // damaged data
        if (z.avail_in == 0 && z.avail_out != 0) break;             // cut short
        if (produced == 0 && z.avail_in == before) break;           // no way on
    }
    inflateEnd(&z);
    if (ok && !blocks.Join(out)) {
        ok = false;
        failure = FileLoadFailure::kNoRoom;
    }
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
        else if (check.noRoom) NoteTwinFailure(FileLoadFailure::kNoRoom, check.size);
        return;
    }
    if (IsGzip(raw, size)) {
        // Inflated straight into a buffer of its own, handed over whole.
        FileBytes plain;
        FileLoadFailure why = FileLoadFailure::kDamaged;
        u64 inflated = 0;
        const bool ok = InflateGzip(raw, size, plain, std::min(kMaxInflatedSize, t_maxBytes), t_sizeLimit, &why,
                                    binary ? 0 : 1, &inflated);
        EngineFree(raw);
        if (ok && plain.Size() > (binary ? 0u : 1u)) {
            bytes = std::move(plain);
            found = true;
        } else if (ok) {
            NoteTwinFailure(FileLoadFailure::kDamaged);  // empty
        } else if (why == FileLoadFailure::kNoRoom) {
            NoteTwinFailure(why, inflated, true);
        } else {
            NoteTwinFailure(why, size, why == FileLoadFailure::kTooLarge);
        }
        return;
    }
    found = Deliver(bytes, raw, size, binary);  // not compressed: taken as it is
    if (!found) NoteTwinFailure(FileLoadFailure::kNoRoom, size);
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
        else if (twin == FileLoadFailure::kNoRoom)
            m_sizeRefusal = {t_twinSize, most, t_twinInflated, twinName, true};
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
    // Room for the bytes wherever it can be had (a file may be larger than
    // the engine pool has left); they are read straight into it.
    const u64 held = wanted + (m_binary ? 0 : 1);
    u8* data = static_cast<u8*>(EngineAllocBulk(held, FileBytes::GetAlignment()));
    if (!data) {
        m_sizeRefusal = {total, most, false, {}, true};
        m_failure = FileLoadFailure::kNoRoom;
        return -1;
    }
    if (kept) std::memcpy(data, head.data(), kept);
    const u64 rest = wanted - kept;
    if (rest && file.Read(data + kept, 1, rest) != rest) {
        EngineFree(data);
        return -1;
    }
    if (!m_binary) data[wanted] = 0;
    m_bytes.Adopt(data, static_cast<u32>(held));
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

/*
 * Implements the big-endian helpers of BinaryStreamer on top of its virtual Write and Read, and
 * the two streamers those calls reach: one over a varrow_io::File, one over a vector of bytes
 * charged to the native ledger. Each numeric helper makes one Write or Read of the value's full
 * width, so its result is that one call's result. The memory streamer keeps a position that may
 * sit past its bytes: a write there grows the block with zero bytes in between, and a read there
 * gives zeros. Memory streamers are opened with OpenMemory and file streamers with OpenFile, and
 * each refuses the other's open.
 */
#include "lib/varrow_misc/binary_streamer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/file/file_system.h"
#include "engine/file/virtual_file.h"
#include "lib/varrow_misc/raw_buffer.h"

namespace varrow_misc {

namespace {

// Reverses the byte order of a 2-, 4- or 8-byte value without checking the host, so 0x1234 becomes
// 0x3412; reversing twice restores the value, which lets WriteBE and ReadBE share it.
template <class T>
T ToBigEndian(T v)
{
    if constexpr (sizeof(T) == 2) return T(__builtin_bswap16(u16(v)));
    else if constexpr (sizeof(T) == 4) return T(__builtin_bswap32(u32(v)));
    else return T(__builtin_bswap64(u64(v)));
}

template <class T>
bool WriteBE(BinaryStreamer& s, T v)
{
    v = ToBigEndian(v);
    return s.Write(&v, sizeof(T));
}

template <class T>
T ReadBE(BinaryStreamer& s)
{
    // Starts at zero so that a short read still yields a defined value; the streamers also zero
    // the bytes they could not read.
    T v{};
    s.Read(&v, sizeof(T));
    return ToBigEndian(v);
}

}  // namespace

// --- helpers --------------------------------------------------------------------------

bool BinaryStreamer::WriteInt16BE(i16 v) { return WriteBE(*this, v); }
bool BinaryStreamer::WriteInt32BE(i32 v) { return WriteBE(*this, v); }
bool BinaryStreamer::WriteInt64BE(i64 v) { return WriteBE(*this, v); }

bool BinaryStreamer::WriteFloatBE(f32 v)
{
    // Copies the 32-bit pattern with memcpy instead of converting the number, so 1.0f goes out as
    // 3F 80 00 00.
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return WriteBE(*this, bits);
}

bool BinaryStreamer::WriteDoubleBE(f64 v)
{
    u64 bits;
    std::memcpy(&bits, &v, 8);
    return WriteBE(*this, bits);
}

bool BinaryStreamer::WriteV3(const f32 v[3])
{
    // The && stops at the first refused component, so a refused x leaves y and z unwritten.
    return WriteFloatBE(v[0]) && WriteFloatBE(v[1]) && WriteFloatBE(v[2]);
}

bool BinaryStreamer::WriteV4(const f32 v[4]) { return WriteV3(v) && WriteFloatBE(v[3]); }

bool BinaryStreamer::WriteString(const char* text, u32 length)
{
    // The length prefix is unsigned 32-bit; an empty text writes only four zero bytes and the NUL.
    if (!WriteBE(*this, length)) return false;
    if (length > 0 && !Write(text, length)) return false;
    return WriteByte(0);
}

u8 BinaryStreamer::ReadByte()
{
    u8 v = 0;
    Read(&v, 1);
    return v;
}

i16 BinaryStreamer::ReadInt16BE() { return ReadBE<i16>(*this); }
i32 BinaryStreamer::ReadInt32BE() { return ReadBE<i32>(*this); }
i64 BinaryStreamer::ReadInt64BE() { return ReadBE<i64>(*this); }

f32 BinaryStreamer::ReadFloatBE()
{
    const u32 bits = ReadBE<u32>(*this);
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

f64 BinaryStreamer::ReadDoubleBE()
{
    const u64 bits = ReadBE<u64>(*this);
    f64 v;
    std::memcpy(&v, &bits, 8);
    return v;
}

void BinaryStreamer::ReadV3(f32 out[3])
{
    for (int i = 0; i < 3; ++i) out[i] = ReadFloatBE();
}

void BinaryStreamer::ReadV4(f32 out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = ReadFloatBE();
}

u32 BinaryStreamer::BytesLeft() const
{
    // Both values are u32, and a memory position can pass the size after a Seek or an over-long
    // Read, hence the clamp to 0.
    const u32 size = ByteSize(), position = Tell();
    return position < size ? size - position : 0;
}

void BinaryStreamer::ReadString(std::string& out)
{
    const u32 length = ReadBE<u32>(*this);
    // Example: a stated length of 10 with 4 bytes left reads those 4 bytes, moves 6 further
    // (clamped to the u32 range), and the terminator read past the end yields 0.
    const u32 present = std::min(length, BytesLeft());
    out.assign(present, '\0');
    if (present > 0) Read(out.data(), present);
    // The missing part of a cut text reads as nothing; skip it like the
    // terminator.
    if (length > present) Seek(u32(std::min<u64>(u64(Tell()) + (length - present), 0xFFFFFFFFu)));
    ReadByte();
}

RawBuffer* BinaryStreamer::ReadRawBuffer(i32 count)
{
    const u32 left = BytesLeft();
    // -1 takes everything left, and 100 with 30 left gives a 30-byte buffer; the new buffer goes
    // to the caller.
    const u32 n = count < 0 ? left : std::min(u32(count), left);
    RawBuffer* buffer = new RawBuffer(std::vector<u8>(n));
    if (n > 0) Read(buffer->Bytes().data(), n);
    return buffer;
}

bool BinaryStreamer::CompareFile(BinaryStreamer& other)
{
    const u32 size = ByteSize();
    if (size != other.ByteSize()) return false;
    const u8* a = GetContents();
    const u8* b = other.GetContents();
    // Two empty streams compare equal even though an empty memory streamer gives null; otherwise a
    // null block from either side makes them unequal.
    const bool equal = size == 0 || (a && b && std::memcmp(a, b, size) == 0);
    // Both blocks are handed back on every path; for a file streamer each one is a fresh
    // allocation.
    ReleaseContents(a);
    other.ReleaseContents(b);
    return equal;
}

// --- file streamer ------------------------------------------------------------------

bool BinaryStreamerFile::OpenFile(i32 mode, const char* path)
{
    // The opened flag is recorded even when the open below fails.
    m_mode = mode | kOpenedFile;
    const i32 access = mode & kAccessMask;
    // READ maps to "rb", WRITE to "wb", and anything else (READ_WRITE) to "rb+".
    const bool opened = m_file.Open(path, access == kRead ? "rb" : access == kWrite ? "wb" : "rb+");
    // A file (or pack entry) asked for by name that does not open for reading
    // says so; a write that fails is the caller's to report.
    if (!opened && access == kRead) framework::LogLoadFailure("file", path, "it cannot be opened for reading");
    return opened;
}

bool BinaryStreamerFile::Write(const void* bytes, u32 count)
{
    return m_file.Write(bytes, count, 1) == 1;
}

bool BinaryStreamerFile::Read(void* bytes, u32 count)
{
    if (count == 0) return true;
    // Cleared first so that bytes the file read does not fill stay zero.
    std::memset(bytes, 0, count);
    return m_file.Read(bytes, count, 1) == 1;
}

const u8* BinaryStreamerFile::GetContents()
{
    const i64 size = m_file.GetSize();
    // An empty or over-1-GiB file gives null, and ReleaseContents(null) then deletes nothing.
    if (size <= 0 || u64(size) > kMaxMemorySize) return nullptr;
    const i64 position = m_file.Tell();
    u8* block = new u8[size_t(size)];
    // A failed seek or read still returns a block, all zeros, rather than null.
    if (!m_file.Seek(0, varrow_io::File::kFromStart) || m_file.Read(block, u64(size), 1) != 1)
        std::memset(block, 0, size_t(size));
    // Restores the position so that taking the contents does not move the stream.
    m_file.Seek(position, varrow_io::File::kFromStart);
    return block;
}

// --- memory streamer ------------------------------------------------------------------

bool BinaryStreamerMemory::OpenMemory(i32 mode, std::vector<u8>* bytes)
{
    m_mode = mode | kOpenedMemory;
    // With a vector given, the caller receives the previous storage in exchange; with null the old
    // bytes stay and only the mode and position change.
    if (bytes) m_bytes.swap(*bytes);
    Charge();
    m_position = 0;
    return true;
}

bool BinaryStreamerMemory::Close()
{
    // Swapping with a temporary frees the capacity, which clear() would keep, so the charge falls
    // to zero.
    std::vector<u8>().swap(m_bytes);
    Charge();
    m_position = 0;
    return true;
}

bool BinaryStreamerMemory::Write(const void* bytes, u32 count)
{
    if (count == 0) return true;
    // Summed in 64 bits: position 2^30 - 2 plus count 4 gives 2^30 + 2, over the limit, so nothing
    // is written and the position stays.
    const u64 end = u64(m_position) + count;
    if (end > kMaxMemorySize) return false;
    if (end > m_bytes.size()) {
        m_bytes.resize(size_t(end));
        Charge();
    }
    std::memcpy(m_bytes.data() + m_position, bytes, count);
    m_position = u32(end);
    return true;
}

bool BinaryStreamerMemory::Read(void* bytes, u32 count)
{
    if (count == 0) return true;
    // Example: 10 bytes, position 8, count 4: 2 bytes copied, 2 zeroed, position 12, result false.
    const u32 present = m_position < m_bytes.size() ? std::min<u32>(count, u32(m_bytes.size()) - m_position) : 0;
    if (present > 0) std::memcpy(bytes, m_bytes.data() + m_position, present);
    if (present < count) std::memset(static_cast<u8*>(bytes) + present, 0, count - present);
    m_position = u32(std::min<u64>(u64(m_position) + count, 0xFFFFFFFFu));
    return present == count;
}

bool BinaryStreamerMemory::Resize(u32 size)
{
    // Anything up to 1 GiB is accepted; a position past the new size is pulled back to its end.
    if (size > kMaxMemorySize) return false;
    m_bytes.resize(size);
    Charge();
    m_position = std::min(m_position, size);
    return true;
}

bool BinaryStreamerMemory::ReadFileToMemory(const char* path)
{
    varrow_io::File file;
    if (!file.Open(path, "rb", kMaxMemorySize, "a memory streamer")) {
        framework::LogLoadFailure("file", path, "it cannot be opened for reading");
        return false;
    }
    const i64 size = file.GetSize();
    // A zero-size file is accepted and gives an empty block; a negative size fails without a log
    // line.
    bool ok = size >= 0 && u64(size) <= kMaxMemorySize;
    if (size > 0 && !ok)
        framework::LogLoadFailure("file", path, orm::TooLargeReason(u64(size), kMaxMemorySize, "a memory streamer").c_str());
    if (ok) {
        try {
            // assign can throw for a large file; catching it makes that file fail like any other.
            m_bytes.assign(size_t(size), 0);
        } catch (const std::bad_alloc&) {
            framework::LogLoadFailure("file", path, orm::NoRoomReason(u64(size)).c_str());
            ok = false;
        }
    }
    if (ok) {
        Charge();
        ok = size == 0 || file.Read(m_bytes.data(), u64(size), 1) == 1;
    }
    if (!ok) {
        // Drops a half-filled block, so a failed read leaves the streamer empty.
        Close();
        return false;
    }
    file.Close();
    return true;
}

bool BinaryStreamerMemory::WriteMemoryToFile(const char* path, orm::WriteFailure_s* failure) const
{
    // An empty streamer has no element to write: false, and the file stays.
    if (m_bytes.empty()) {
        if (failure) *failure = {path ? path : "", "there is nothing to write"};
        return false;
    }
    return varrow_io::File::WriteWholeFile(path, m_bytes.data(), m_bytes.size(), failure);
}

bool BinaryStreamerMemory::AppendMemoryToFile(const char* path, u32 offset) const
{
    // An offset at or past the end leaves nothing to append. The file is opened "ab", so the bytes
    // always land at the file's end; the offset only chooses where in the memory bytes the copy
    // starts.
    if (offset >= m_bytes.size()) return false;
    varrow_io::File file;
    if (!file.Open(path, "ab")) return false;
    return file.Write(m_bytes.data() + offset, m_bytes.size() - offset, 1) == 1;
}

}  // namespace varrow_misc

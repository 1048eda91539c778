// varrow_misc::BinaryStreamer: a byte stream with a position, over a file
// (BinaryStreamerFile) or a growable block of memory (BinaryStreamerMemory),
// with helpers that write and read numbers big-endian (floats and doubles as
// their IEEE bits, byte-reversed like integers). The data has no header and
// no framing: it is exactly the values pushed.
//
// Memory streamers never read outside their bytes: a read past the end yields
// zero bytes for what is missing (the position still advances), and writes
// that would make the block larger than 1 GiB are refused. The block is
// charged to the native ledger (native_memory.h) as it grows and shrinks.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "lib/varrow_io/file.h"

namespace varrow_misc {

class RawBuffer;

class BinaryStreamer : public common::StrongHandledObject<BinaryStreamer> {
public:
    // Mode flags: bits 0-1 the access mode; OpenFile adds kOpenedFile,
    // OpenMemory kOpenedMemory.
    enum Mode_e : i32 {
        kRead = 1,
        kWrite = 2,
        kReadWrite = 3,
        kAccessMask = 3,
        kOpenedFile = 4,
        kOpenedMemory = 8,
    };
    // Largest memory block a streamer keeps.
    static constexpr u64 kMaxMemorySize = u64(1) << 30;

    ~BinaryStreamer() override = default;

    virtual bool OpenFile(i32 mode, const char* path) = 0;
    // Exchanges the storage with *bytes when given; rewinds.
    virtual bool OpenMemory(i32 mode, std::vector<u8>* bytes) = 0;
    virtual bool Close() = 0;
    virtual u32 Tell() const = 0;
    virtual bool Seek(u32 position) = 0;
    virtual void SetMode(i32 mode) = 0;
    virtual bool IsEnd() const = 0;
    virtual bool IsOpen() const = 0;
    virtual u32 ByteSize() const = 0;
    // count bytes as one element at the position. False when it was not
    // written (nothing was, then).
    virtual bool Write(const void* bytes, u32 count) = 0;
    // count bytes as one element; bytes that could not be read are zero.
    virtual bool Read(void* bytes, u32 count) = 0;
    virtual bool Resize(u32 size) = 0;
    // The whole contents (null when empty), given back with ReleaseContents.
    virtual const u8* GetContents() = 0;
    virtual void ReleaseContents(const u8* block) = 0;
    virtual bool IsMemory() const { return false; }

    i32 GetModeFlags() const { return m_mode; }

    // --- helpers (big-endian) --------------------------------------------------
    bool WriteByte(u8 v) { return Write(&v, 1); }
    bool WriteInt16BE(i16 v);
    bool WriteInt32BE(i32 v);
    bool WriteInt64BE(i64 v);
    bool WriteFloatBE(f32 v);
    bool WriteDoubleBE(f64 v);
    bool WriteV3(const f32 v[3]);
    bool WriteV4(const f32 v[4]);
    // Unsigned 32-bit length n, the n bytes, one NUL.
    bool WriteString(const char* text, u32 length);

    u8 ReadByte();
    i16 ReadInt16BE();
    i32 ReadInt32BE();
    i64 ReadInt64BE();
    f32 ReadFloatBE();
    f64 ReadDoubleBE();
    void ReadV3(f32 out[3]);
    void ReadV4(f32 out[4]);
    // Length n, n bytes of text, one byte dropped. Only the bytes present
    // become text (a stated length past the end reserves nothing more).
    void ReadString(std::string& out);
    // The bytes left after the position (0 past the end).
    u32 BytesLeft() const;
    // Up to count bytes (all that are left for a negative count), as a new
    // buffer; the position advances past them.
    RawBuffer* ReadRawBuffer(i32 count);
    // Equal sizes and bytes (positions do not matter).
    bool CompareFile(BinaryStreamer& other);

protected:
    i32 m_mode = 0;
};

class BinaryStreamerFile final : public BinaryStreamer {
public:
    bool OpenFile(i32 mode, const char* path) override;
    bool OpenMemory(i32, std::vector<u8>*) override { return false; }
    bool Close() override { return m_file.Close(); }
    u32 Tell() const override { return u32(m_file.Tell()); }
    bool Seek(u32 position) override { return m_file.Seek(position, varrow_io::File::kFromStart); }
    void SetMode(i32) override {}
    bool IsEnd() const override { return m_file.Tell() == m_file.GetSize(); }
    bool IsOpen() const override { return m_file.IsOpen(); }
    u32 ByteSize() const override { return u32(m_file.GetSize()); }
    bool Write(const void* bytes, u32 count) override;
    bool Read(void* bytes, u32 count) override;
    bool Resize(u32) override { return false; }
    const u8* GetContents() override;
    void ReleaseContents(const u8* block) override { delete[] block; }

private:
    varrow_io::File m_file;
};

class BinaryStreamerMemory final : public BinaryStreamer {
public:
    bool OpenFile(i32, const char*) override { return false; }
    bool OpenMemory(i32 mode, std::vector<u8>* bytes) override;
    bool Close() override;
    u32 Tell() const override { return m_position; }
    bool Seek(u32 position) override
    {
        m_position = position;
        return true;
    }
    void SetMode(i32 mode) override { m_mode = (m_mode & ~kAccessMask) | (mode & kAccessMask); }
    bool IsEnd() const override { return m_position == m_bytes.size(); }
    bool IsOpen() const override { return true; }
    u32 ByteSize() const override { return u32(m_bytes.size()); }
    bool Write(const void* bytes, u32 count) override;
    bool Read(void* bytes, u32 count) override;
    bool Resize(u32 size) override;
    const u8* GetContents() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    void ReleaseContents(const u8*) override {}
    bool IsMemory() const override { return true; }

    const std::vector<u8>& Bytes() const { return m_bytes; }
    // The bytes to change in place: their count changes only through the
    // streamer, which charges it.
    std::span<u8> MutableBytes() { return m_bytes; }

    // Reads the whole file into the block (the position stays). A failed read
    // empties the streamer; a failed open leaves it as it was.
    bool ReadFileToMemory(const char* path);
    // Writes the block as the whole file; failure (when given) says which file
    // and why it was not written. Nothing is said here: the script's call is
    // answered by its result alone.
    bool WriteMemoryToFile(const char* path, orm::WriteFailure_s* failure = nullptr) const;
    // Appends the bytes from offset on; false when there are none.
    bool AppendMemoryToFile(const char* path, u32 offset) const;

private:
    void Charge() { m_charge.Set(m_bytes.capacity()); }

    std::vector<u8> m_bytes;
    u32 m_position = 0;
    common::NativeCharge m_charge;  // the block's capacity
};

}  // namespace varrow_misc

// Byte streams of the compiler and the compiled-library format.
//
// gmStream is the abstract stream; gmStreamBufferStatic reads the caller's memory
// and refuses writes; gmStreamBufferDynamic owns a growable buffer. 32-bit words go
// through gmStreamWriteWord, which stores them little-endian, or byte-swapped
// (big-endian) when the stream's swap flag is set.
#pragma once
#include "engine/core/types.h"

class gmStream {
public:
    enum : u32 {
        FLAG_READ_SHORT = 1u << 0,      // a read asked for more bytes than remained
        FLAG_WRITE_REFUSED = 1u << 3,   // a write was refused
        INITIAL_FLAGS_DYNAMIC = 0x76,
        INITIAL_FLAGS_STATIC = 0x72,
    };

    virtual ~gmStream() = default;

    // Moves to `position`; returns the previous position, or -1 (and no change)
    // when the position is negative or beyond the length.
    virtual i32 SetPosition(i32 position) = 0;
    virtual i32 GetPosition() const = 0;
    virtual i32 GetLength() const = 0;
    // Copies the lesser of `count` and the bytes left and advances; sets
    // FLAG_READ_SHORT when fewer than `count` bytes were left.
    virtual u32 ReadBytes(void* dest, u32 count) = 0;
    // Returns the number of bytes written.
    virtual u32 WriteBytes(const void* src, u32 count) = 0;

    u32 GetFlags() const { return m_flags; }
    void SetFlags(u32 flags) { m_flags = flags; }
    bool GetSwapEndian() const { return m_swapEndian; }
    void SetSwapEndian(bool swap) { m_swapEndian = swap; }

protected:
    explicit gmStream(u32 flags) : m_flags(flags) {}

    // The SetPosition and ReadBytes of the memory buffers below.
    static i32 MoveWithin(u32 length, u32& position, i32 to);
    u32 ReadWithin(const u8* data, u32 length, u32& position, void* dest, u32 count);

    u32 m_flags;
    bool m_swapEndian = false;
};

// Writes `value` as 4 bytes: little-endian, byte-swapped when the swap flag is set.
gmStream& gmStreamWriteWord(gmStream& stream, u32 value);
// Reads 4 bytes written by gmStreamWriteWord with the same swap flag; returns false
// (and sets FLAG_READ_SHORT) when fewer than 4 were left.
bool gmStreamReadWord(gmStream& stream, u32& value);

// Reads from memory the caller owns; writing is refused.
class gmStreamBufferStatic : public gmStream {
public:
    gmStreamBufferStatic() : gmStream(INITIAL_FLAGS_STATIC) {}
    gmStreamBufferStatic(const void* data, u32 length) : gmStream(INITIAL_FLAGS_STATIC) { Open(data, length); }

    void Open(const void* data, u32 length);

    i32 SetPosition(i32 position) override;
    i32 GetPosition() const override { return i32(m_position); }
    i32 GetLength() const override { return i32(m_length); }
    u32 ReadBytes(void* dest, u32 count) override;
    u32 WriteBytes(const void* src, u32 count) override;

    const u8* GetData() const { return m_data; }

private:
    u32 m_position = 0;
    u32 m_length = 0;
    const u8* m_data = nullptr;
};

// Owns a growable buffer. Writing past the length grows the length to position +
// count; when the capacity is too small for a needed size n it becomes
// granularity * (n / granularity + 1), or, with granularity 0, the smallest power
// of two above n and at least 4.
class gmStreamBufferDynamic : public gmStream {
public:
    explicit gmStreamBufferDynamic(u32 granularity = 0) : gmStream(INITIAL_FLAGS_DYNAMIC), m_granularity(granularity) {}
    ~gmStreamBufferDynamic() override;
    gmStreamBufferDynamic(const gmStreamBufferDynamic&) = delete;
    gmStreamBufferDynamic& operator=(const gmStreamBufferDynamic&) = delete;

    i32 SetPosition(i32 position) override;
    i32 GetPosition() const override { return i32(m_position); }
    i32 GetLength() const override { return i32(m_length); }
    u32 ReadBytes(void* dest, u32 count) override;
    u32 WriteBytes(const void* src, u32 count) override;

    // Position and length 0, flags back to their initial value, buffer freed.
    void Clear();
    // Position and length 0; the buffer stays allocated.
    void ResetLength() { m_position = 0; m_length = 0; }

    const u8* GetData() const { return m_data; }
    u8* GetData() { return m_data; }
    u32 GetCapacity() const { return m_capacity; }

private:
    bool Grow(u32 needed);

    u32 m_position = 0;
    u8* m_data = nullptr;
    u32 m_length = 0;
    u32 m_capacity = 0;
    u32 m_granularity = 0;
};

// varrow_misc::RawBuffer: the script-visible block of bytes that streamers,
// the serializer and the save functions pass around. Numbers go in and out as
// elements of 1, 2 or 4 bytes, the wider ones big-endian; bytes turn into
// script ints signed.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"

namespace varrow_misc {

class RawBuffer : public common::StrongHandledObject<RawBuffer> {
public:
    // Largest buffer a script may make.
    static constexpr u64 kMaxSize = u64(1) << 30;

    RawBuffer() = default;
    explicit RawBuffer(std::vector<u8> bytes) : m_bytes(std::move(bytes)) { UpdateCharge(); }
    RawBuffer(const u8* bytes, size_t count) : m_bytes(bytes, bytes + count) { UpdateCharge(); }

    // Charges the bytes held (native_memory.h); after filling through Bytes().
    void UpdateCharge() { m_charge.Set(m_bytes.capacity()); }

    std::vector<u8>& Bytes() { return m_bytes; }
    const std::vector<u8>& Bytes() const { return m_bytes; }
    u32 Size() const { return u32(m_bytes.size()); }
    const u8* Data() const { return m_bytes.data(); }

    // Element widths of the number conversions: 1, 2 or 4.
    static bool IsValidWidth(i32 width) { return width == 1 || width == 2 || width == 4; }
    // Appends the low width bytes of value, the most significant first.
    void AppendElement(i32 value, i32 width);
    // Element i of the given width, sign-extended (width 4 as it stands).
    i32 ElementAt(u32 i, i32 width) const;

private:
    std::vector<u8> m_bytes;
    common::NativeCharge m_charge;
};

}  // namespace varrow_misc

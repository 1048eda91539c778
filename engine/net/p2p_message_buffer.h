// The counted holder in which a message or packet travels through the queues
// of the peer-to-peer layer: the bytes (header first, host order), and for the
// send queue of a reliable connection the tick of its last send and the number
// of sends. Its count is locked: both threads hold buffers.
#pragma once
#include <atomic>

#include "engine/core/types.h"
#include "engine/net/counted_ptr.h"
#include "engine/net/p2p_message.h"

namespace orm {

class P2PMessageBuffer_c {
public:
    // A copy of the message: exactly its header's total length.
    static CountedPtr<P2PMessageBuffer_c> FromMessage(const P2PMessageHeader_s* message);
    // A copy of `length` bytes (at least a header's worth).
    static CountedPtr<P2PMessageBuffer_c> FromBytes(const void* bytes, u32 length);
    // Takes over a block from EngineMalloc holding a delivered big message:
    // the 16-byte head {header of length 16, value, size} and size bytes
    // (more than its header's length says).
    static CountedPtr<P2PMessageBuffer_c> Adopt(u8* bytes);

    P2PMessageBuffer_c(const P2PMessageBuffer_c&) = delete;
    P2PMessageBuffer_c& operator=(const P2PMessageBuffer_c&) = delete;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    u8* GetBytes() { return m_bytes; }
    const u8* GetBytes() const { return m_bytes; }
    P2PMessageHeader_s& GetHeader() { return *reinterpret_cast<P2PMessageHeader_s*>(m_bytes); }
    const P2PMessageHeader_s& GetHeader() const { return *reinterpret_cast<const P2PMessageHeader_s*>(m_bytes); }
    u32 GetLength() const { return GetHeader().GetLength(); }
    // The bytes the buffer holds: a message's length, a delivered big
    // message's head and data.
    u32 GetSize() const { return m_size; }

    u32 lastSend = 0;   // milliseconds
    u32 firstSend = 0;  // milliseconds; the first send of a reliable packet
    u16 sendCount = 0;

private:
    P2PMessageBuffer_c() = default;
    ~P2PMessageBuffer_c();

    std::atomic<i32> m_refCount{0};
    u8* m_bytes = nullptr;
    u32 m_size = 0;
};

using P2PMessageBufferRef = CountedPtr<P2PMessageBuffer_c>;

}  // namespace orm

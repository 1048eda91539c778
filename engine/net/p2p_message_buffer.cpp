/*
 * Builds counted message buffers in three ways: a copy of a message sized by its header, a copy of
 * raw bytes padded to at least a header, or an adopted big-message block sized from its head. The
 * last Release deletes the buffer, which frees its bytes.
 */
#include "engine/net/p2p_message_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

P2PMessageBufferRef P2PMessageBuffer_c::FromMessage(const P2PMessageHeader_s* message) {
    return FromBytes(message, message->GetLength());
}

P2PMessageBufferRef P2PMessageBuffer_c::FromBytes(const void* bytes, u32 length) {
    auto* buffer = new P2PMessageBuffer_c();
    // A packet shorter than a header still gets 8 bytes so GetHeader stays inside the block;
    // length 5 gives size 8, and bytes 5 to 7 are zeroed.
    const u32 size = length < kP2PHeaderSize ? kP2PHeaderSize : length;
    buffer->m_bytes = static_cast<u8*>(EngineMalloc(size));
    if (!buffer->m_bytes) {  // at most 8 KiB: an exhausted heap, never a write through null
        std::fprintf(stderr, "peer-to-peer: out of memory for a %u-byte message\n", size);
        std::abort();
    }
    std::memset(buffer->m_bytes, 0, size);
    std::memcpy(buffer->m_bytes, bytes, length);
    buffer->m_size = size;
    return P2PMessageBufferRef(buffer);
}

P2PMessageBufferRef P2PMessageBuffer_c::Adopt(u8* bytes) {
    auto* buffer = new P2PMessageBuffer_c();
    buffer->m_bytes = bytes;
    u32 size = 0;
    // The data size sits at bytes 12 to 15 of the 16-byte head; a size of 100 gives m_size 116.
    std::memcpy(&size, bytes + 12, sizeof(size));
    buffer->m_size = 16 + size;
    return P2PMessageBufferRef(buffer);
}

P2PMessageBuffer_c::~P2PMessageBuffer_c() { EngineFree(m_bytes); }

void P2PMessageBuffer_c::Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

}  // namespace orm

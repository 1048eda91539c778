/*
 * Grows the command buffer's storage by reallocating it 16-byte aligned, copying the old words
 * across and freeing the old block.
 */
#include "engine/audio/audio_command_buffer.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/allocator.h"

namespace orm {

AudioCommandBuffer::~AudioCommandBuffer() { EngineFree(m_words); }

void AudioCommandBuffer::Reserve(u32 words) {
    if (static_cast<u64>(m_count) + words < m_capacity) return;
    const u32 step = words > m_growth ? words : m_growth;
    // Example: capacity 128, count 100, 28 words wanted: 128 is not below 128, so the capacity
    // grows by 128 to 256; wanting 300 words instead would add 384.
    const u64 capacity = m_capacity + static_cast<u64>(step + m_growth - 1) / m_growth * m_growth;
    if (capacity > (1u << 28)) {
        std::fputs("audio command buffer: size overflow\n", stderr);
        std::abort();
    }
    auto* grown = static_cast<u32*>(EngineAllocAligned(static_cast<u32>(capacity * 4), 16));
    if (m_words) std::memcpy(grown, m_words, static_cast<size_t>(m_capacity) * 4);
    EngineFree(m_words);
    m_words = grown;
    m_capacity = static_cast<u32>(capacity);
}

}  // namespace orm

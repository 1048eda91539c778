// Inflates a zlib stream (RFC 1950) on a decompressor thread of its own named
// "zlib", double-buffered: the thread fills one buffer while the reader reads
// the other, never more than one buffer ahead. The stream can be read forward
// only; an offset before the reader's current buffer reads nothing.
//
// Corrupt or truncated data marks the stream failed: the buffers inflated before
// the one holding the fault can still be read, a read that reaches that buffer
// returns short, and nothing ever waits for a buffer that will not come.
#pragma once
#include <atomic>

#include "engine/core/critical_section.h"
#include "engine/core/semaphore.h"
#include "engine/core/thread.h"
#include "engine/file/file_system.h"

namespace orm {

// One-shot inflate with the semantics of zlib's uncompress(): returns zlib's
// result code; on success *destinationLength becomes the bytes produced. zlib's
// state comes from the engine allocator.
int ZlibUncompress(void* destination, u32* destinationLength, const void* source, u32 sourceLength);

class ZLibCompressedStream_c : public Stream_c {
public:
    // Takes ownership of source, which must be positioned at the zlib stream.
    // total is the size of the inflated data.
    ZLibCompressedStream_c(Stream_c* source, i64 total, i32 bufferSize);
    ~ZLibCompressedStream_c() override;

    i64 Tell() override { return m_position; }
    i64 Size() override { return m_total; }
    // No checks; returns the new position.
    i64 Seek(i64 offset, i32 origin) override;
    u32 Read(void* buffer, u32 count) override;
    u32 ReadAt(void* buffer, u32 count, i64 offset) override;

    // Offset of the reader's current buffer in the inflated data.
    i64 GetBufferStart();
    i32 GetBufferSize() const { return m_bufferSize; }
    // The data turned out corrupt or short (known once the decompressor met it).
    bool IsFailed() const { return m_failedPiece.load(std::memory_order_acquire) >= 0; }

private:
    static u32 DecompressorEntry(void* self);
    // Reads on to the end of the zlib stream and its check value.
    bool VerifyTrailer(void* stream, u8* input);
    void Decompress();

    Stream_c* m_source;
    ThreadHandle_t m_thread = nullptr;
    i64 m_position = 0;
    i64 m_bufferStart;
    i64 m_total;
    i32 m_bufferSize;
    u32 m_current = 1;
    std::atomic<bool> m_stop{false};
    CriticalSection_c m_lock;
    Semaphore_c m_free{1};   // buffers the decompressor may fill
    Semaphore_c m_ready{0};  // buffers filled and not yet taken by the reader
    u8* m_buffers[2] = {nullptr, nullptr};
    // Bytes the decompressor put in each buffer.
    i32 m_valid[2] = {0, 0};
    // Index of the piece the decompressor failed in, -1 while all is well.
    std::atomic<i64> m_failedPiece{-1};
    // The reader holds the last buffer that will ever come.
    bool m_exhausted = false;
};

}  // namespace orm

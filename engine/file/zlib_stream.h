// Inflates a zlib stream (RFC 1950) on a decompressor thread of its own named
// "zlib", double-buffered: the thread fills one buffer while the reader reads
// the other, never more than one buffer ahead. The stream can be read forward
// only; an offset before the reader's current buffer reads nothing.
//
// Corrupt or truncated data marks the stream failed: the bytes inflated before
// the fault can still be read, a read that reaches the fault returns short, and
// nothing ever waits for a buffer that will not come.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/core/critical_section.h"
#include "engine/file/file_system.h"

namespace orm {

// One-shot inflate with the semantics of zlib's uncompress(): returns zlib's
// result code; on success *destinationLength becomes the bytes produced. zlib's
// state comes from the engine allocator.
int ZlibUncompress(void* destination, u32* destinationLength, const void* source, u32 sourceLength);

// A counting semaphore whose wait warns every step it stays blocked.
class StreamSemaphore_c {
public:
    explicit StreamSemaphore_c(i32 initial) : m_count(initial) {}
    void Signal();
    // Waits without limit, printing "Warning, blocked on semaphore for %i
    // seconds\n" after every step of stepMs that timed out.
    void Wait(u32 stepMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    i32 m_count;
};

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
    void Decompress();

    Stream_c* m_source;
    std::thread m_thread;
    i64 m_position = 0;
    i64 m_bufferStart;
    i64 m_total;
    i32 m_bufferSize;
    u32 m_current = 1;
    std::atomic<bool> m_stop{false};
    CriticalSection_c m_lock;
    StreamSemaphore_c m_free{1};
    StreamSemaphore_c m_ready{0};
    u8* m_buffers[2] = {nullptr, nullptr};
    // Bytes the decompressor put in each buffer.
    i32 m_valid[2] = {0, 0};
    // Index of the piece the decompressor failed in, -1 while all is well.
    std::atomic<i64> m_failedPiece{-1};
    // The reader holds the last buffer that will ever come.
    bool m_exhausted = false;
};

}  // namespace orm

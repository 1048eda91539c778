#include "engine/file/zlib_stream.h"

#include <zlib.h>

#include <cstring>

#include "engine/core/allocator.h"

namespace orm {

namespace {

constexpr u32 kInputSize = 64 * 1024;
constexpr u32 kWaitStepMs = 5000;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    const u64 bytes = static_cast<u64>(items) * size;
    if (bytes == 0 || bytes > 0xFFFFFFF0ull) return Z_NULL;
    return EngineMalloc(static_cast<u32>(bytes));
}

void ZFree(voidpf, voidpf address) { EngineFree(address); }

}  // namespace

int ZlibUncompress(void* destination, u32* destinationLength, const void* source, u32 sourceLength) {
    if (!destinationLength || (!destination && *destinationLength) || (!source && sourceLength)) return Z_STREAM_ERROR;
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = sourceLength;
    zs.next_out = static_cast<Bytef*>(destination);
    zs.avail_out = *destinationLength;
    int result = inflateInit(&zs);
    if (result != Z_OK) return result;
    result = inflate(&zs, Z_FINISH);
    const u32 produced = static_cast<u32>(zs.total_out);
    inflateEnd(&zs);
    if (result == Z_STREAM_END) {
        *destinationLength = produced;
        return Z_OK;
    }
    // As uncompress() reports them: input that ends early is a data error, a
    // full output buffer a buffer error.
    if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && zs.avail_out != 0)) return Z_DATA_ERROR;
    if (result == Z_OK) return Z_BUF_ERROR;
    return result;
}

// -------------------------------------------------- ZLibCompressedStream_c

ZLibCompressedStream_c::ZLibCompressedStream_c(Stream_c* source, i64 total, i32 bufferSize)
    : m_source(source), m_bufferStart(-static_cast<i64>(bufferSize)), m_total(total > 0 ? total : 0),
      m_bufferSize(bufferSize > 0 ? bufferSize : 0x40000) {
    m_bufferStart = -static_cast<i64>(m_bufferSize);
    m_buffers[0] = static_cast<u8*>(EngineMalloc(static_cast<u32>(m_bufferSize)));
    m_buffers[1] = static_cast<u8*>(EngineMalloc(static_cast<u32>(m_bufferSize)));
    m_readable = true;
    m_thread = CreateNamedThread("zlib", &DecompressorEntry, this, 0, kThreadPriorityNormal, 0);
    if (!m_thread) {  // nothing will ever come
        m_failedPiece.store(0, std::memory_order_release);
        m_exhausted = true;
    }
}

ZLibCompressedStream_c::~ZLibCompressedStream_c() {
    m_stop.store(true, std::memory_order_release);
    m_free.Signal();
    if (m_thread) {
        JoinThread(m_thread);
        Thread_c::CloseHandle(m_thread);
    }
    delete m_source;
    EngineFree(m_buffers[0]);
    EngineFree(m_buffers[1]);
}

bool ZLibCompressedStream_c::VerifyTrailer(void* stream, u8* input) {
    z_stream& zs = *static_cast<z_stream*>(stream);
    u8 scratch[64];
    u32 extra = 0;
    for (;;) {
        if (zs.avail_in == 0) {
            const u32 got = m_source ? m_source->Read(input, kInputSize) : 0;
            if (got == 0) return false;
            zs.next_in = input;
            zs.avail_in = got;
        }
        zs.next_out = scratch;
        zs.avail_out = sizeof(scratch);
        const int r = inflate(&zs, Z_NO_FLUSH);
        extra += static_cast<u32>(sizeof(scratch) - zs.avail_out);
        if (r == Z_STREAM_END) return true;
        if (r != Z_OK && !(r == Z_BUF_ERROR && zs.avail_in == 0)) return false;
        // The data goes on past the size the stream was given: nothing to check.
        if (extra > sizeof(scratch)) return true;
    }
}

u32 ZLibCompressedStream_c::DecompressorEntry(void* self) {
    static_cast<ZLibCompressedStream_c*>(self)->Decompress();
    return 0;
}

void ZLibCompressedStream_c::Decompress() {
    i64 piece = 0;  // index of the buffer being filled, counted from the start
    // The piece that holds a fault is withheld whole: zlib finds damage only
    // some way after it, so none of that piece's bytes can be trusted.
    auto fail = [&](u32 k, i32 produced) {
        m_valid[k] = produced;
        m_failedPiece.store(piece, std::memory_order_release);
        m_ready.Signal();  // the reader wakes, finds the fault and never waits again
    };

    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    u8* input = static_cast<u8*>(EngineAllocAligned(kInputSize, 256));
    if (!input || !m_buffers[0] || !m_buffers[1] || inflateInit(&zs) != Z_OK) {
        EngineFree(input);
        m_free.Wait(kWaitStepMs);
        fail(0, 0);
        return;
    }

    i64 remaining = m_total;
    u32 k = 0;
    bool ended = false;
    while (remaining > 0) {
        const i64 size = remaining < m_bufferSize ? remaining : m_bufferSize;
        remaining -= size;
        m_free.Wait(kWaitStepMs);
        if (m_stop.load(std::memory_order_acquire)) break;

        zs.next_out = m_buffers[k];
        zs.avail_out = static_cast<uInt>(size);
        bool bad = ended;  // more data wanted after the end of the zlib stream
        while (!bad && zs.avail_out > 0) {
            if (zs.avail_in == 0) {
                const u32 got = m_source ? m_source->Read(input, kInputSize) : 0;
                if (got == 0) {  // the source ended before the data did
                    bad = true;
                    break;
                }
                zs.next_in = input;
                zs.avail_in = got;
            }
            const int r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (r == Z_OK || (r == Z_BUF_ERROR && zs.avail_in == 0)) continue;
            bad = true;  // corrupt data, a dictionary we do not have, or no memory
        }
        const i32 produced = static_cast<i32>(size - zs.avail_out);
        // With the last piece full, the stream's check value is read as well, so
        // damage that inflates without error is still caught.
        if (!bad && remaining == 0 && !ended && !VerifyTrailer(&zs, input)) {
            fail(k, 0);
            break;
        }
        if (bad || produced < size) {
            fail(k, 0);
            break;
        }
        m_valid[k] = produced;
        m_ready.Signal();
        k = 1 - k;
        ++piece;
    }
    inflateEnd(&zs);
    EngineFree(input);
}

i64 ZLibCompressedStream_c::Seek(i64 offset, i32 origin) {
    switch (origin) {
        case kSeekStart: m_position = offset; break;
        case kSeekCurrent: m_position += offset; break;
        case kSeekEnd: m_position = m_total + offset; break;
        default: break;
    }
    return m_position;
}

i64 ZLibCompressedStream_c::GetBufferStart() {
    ScopedCriticalSection_c lock(m_lock);
    return m_bufferStart;
}

u32 ZLibCompressedStream_c::ReadAt(void* buffer, u32 count, i64 offset) {
    ScopedCriticalSection_c lock(m_lock);
    if (!buffer || offset < 0 || offset < m_bufferStart || offset >= m_total) return 0;
    i64 want = m_total - offset;
    if (want > count) want = count;
    u8* out = static_cast<u8*>(buffer);
    u32 copied = 0;
    while (want > 0) {
        while (offset >= m_bufferStart + m_bufferSize) {
            if (m_exhausted) return copied;
            m_free.Signal();  // the decompressor may refill the buffer just left
            m_ready.Wait(kWaitStepMs);
            m_bufferStart += m_bufferSize;
            m_current = 1 - m_current;
            if (m_failedPiece.load(std::memory_order_acquire) == m_bufferStart / m_bufferSize) m_exhausted = true;
        }
        const i64 inBuffer = offset - m_bufferStart;
        i64 n = m_valid[m_current] - inBuffer;
        if (n <= 0) return copied;  // the fault lies here
        if (n > want) n = want;
        std::memcpy(out, m_buffers[m_current] + inBuffer, static_cast<size_t>(n));
        out += n;
        offset += n;
        want -= n;
        copied += static_cast<u32>(n);
    }
    return copied;
}

u32 ZLibCompressedStream_c::Read(void* buffer, u32 count) {
    const u32 n = ReadAt(buffer, count, m_position);
    m_position += n;
    return n;
}

}  // namespace orm

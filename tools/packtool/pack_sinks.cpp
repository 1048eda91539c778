#include "tools/packtool/pack_sinks.h"

#include <algorithm>
#include <cstring>

namespace packtool {
namespace {

constexpr size_t kFileBuffer = size_t(1) << 20;

// zlib's stored blocks hold at most this many bytes.
constexpr size_t kStoredBlock = 65535;

}  // namespace

bool ByteSink_c::Put(const void* bytes, size_t count) {
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        size_t room = 0;
        char* to = Room(&room);
        if (!to) return false;
        const size_t n = std::min(room, count);
        std::memcpy(to, p, n);
        if (!Commit(n)) return false;
        p += n;
        count -= n;
    }
    return true;
}

FileSink_c::FileSink_c(Write_f write, uint64_t limit) : m_write(std::move(write)), m_limit(limit) {}

char* FileSink_c::Room(size_t* size) {
    if (m_failed) return nullptr;
    if (m_buffer.empty()) m_buffer.resize(kFileBuffer);
    if (m_used == m_buffer.size() && !Flush()) return nullptr;
    *size = m_buffer.size() - m_used;
    return m_buffer.data() + m_used;
}

bool FileSink_c::Commit(size_t count) {
    if (m_failed) return false;
    if (count > m_limit - m_taken) {
        m_failed = m_pastLimit = true;
        return false;
    }
    m_used += count;
    m_taken += count;
    return true;
}

bool FileSink_c::Flush() {
    if (m_failed) return false;
    if (m_used > 0 && !m_write(m_buffer.data(), m_used)) {
        m_failed = true;
        return false;
    }
    m_used = 0;
    return true;
}

// compress2 compresses all it is given in one call. Given the same bytes a
// piece at a time, zlib makes the same stream as long as each piece given
// before the last (with Z_NO_FLUSH) ends where zlib would have read up to
// anyway and the output always has room:
// - levels 1 to 9 read their input into a window 32 KiB at a time (64 KiB at
//   first), so pieces of whole MiB end where a read ends;
// - level 0 copies its input in stored blocks of 65535 bytes, and marks the
//   block that ends the input as the last one, so the pieces are whole
//   blocks, and a full block is kept back until more follows: the last piece
//   (given with Z_FINISH) is never empty.
DeflateSink_c::DeflateSink_c(int level, ByteSink_c* out)
    : m_level(level), m_out(out), m_keep(level == 0 ? kStoredBlock : 0) {}

DeflateSink_c::~DeflateSink_c() {
    if (m_initialised) deflateEnd(&m_z);
}

bool DeflateSink_c::Start() {
    m_held = 0;
    m_written = 0;
    m_taken = 0;
    m_failed = false;
    if (m_in.empty()) {
        m_in.resize(m_level == 0 ? 16 * kStoredBlock : size_t(1) << 20);
        // Room for all that a piece can make: its stored blocks with their
        // headers, the stream's header and check, and what zlib holds back.
        m_compressed.resize(m_in.size() + (size_t(1) << 16));
    }
    const int result = m_initialised ? deflateReset(&m_z) : deflateInit(&m_z, m_level);
    m_initialised = m_initialised || result == Z_OK;
    m_failed = result != Z_OK;
    return !m_failed;
}

char* DeflateSink_c::Room(size_t* size) {
    if (m_failed || !m_initialised) return nullptr;
    if (m_held == m_in.size()) {
        // More follows, so all but the bytes kept back can go.
        if (!Deflate(m_held - m_keep, Z_NO_FLUSH)) return nullptr;
        std::memmove(m_in.data(), m_in.data() + m_held - m_keep, m_keep);
        m_held = m_keep;
    }
    *size = m_in.size() - m_held;
    return m_in.data() + m_held;
}

bool DeflateSink_c::Commit(size_t count) {
    if (m_failed) return false;
    m_held += count;
    m_taken += count;
    return true;
}

bool DeflateSink_c::Finish() {
    if (m_failed || !m_initialised) return false;
    if (m_taken == 0) return true;
    return Deflate(m_held, Z_FINISH);
}

bool DeflateSink_c::Deflate(size_t count, int flush) {
    m_z.next_in = reinterpret_cast<Bytef*>(m_in.data());
    m_z.avail_in = static_cast<uInt>(count);
    for (;;) {
        m_z.next_out = reinterpret_cast<Bytef*>(m_compressed.data());
        m_z.avail_out = static_cast<uInt>(m_compressed.size());
        const int result = deflate(&m_z, flush);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        const size_t made = m_compressed.size() - m_z.avail_out;
        if (made > 0 && !m_out->Put(m_compressed.data(), made)) return false;
        m_written += made;
        if (result == Z_STREAM_END) return true;
        // Z_NO_FLUSH returns once the input is used up or the output full.
        if (flush == Z_NO_FLUSH && m_z.avail_out > 0) return true;
        if (made == 0 && result == Z_BUF_ERROR) {  // no progress possible
            m_failed = true;
            return false;
        }
    }
}

}  // namespace packtool

// Where packtool's bytes go on their way into a pack. An entry passes through
// memory once, a piece at a time: a writer asks a sink for room, reads (or
// makes) the bytes straight into it and says how many it put there, so that
// the memory used stays a few MiB whatever the size of an entry or the pack.
// - FileSink_c gathers bytes into large writes to a file.
// - DeflateSink_c compresses what it is given into one zlib stream for the sink
//   behind it: byte for byte the stream zlib's compress2 gives for all of it at
//   once, however it arrives.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace packtool {

class ByteSink_c {
public:
    virtual ~ByteSink_c() = default;
    // Room for at least one byte; *size gets how much. Null when the sink
    // has failed.
    virtual char* Room(size_t* size) = 0;
    // The first count bytes of the room hold bytes for the sink.
    virtual bool Commit(size_t count) = 0;
    // Copies count bytes in.
    bool Put(const void* bytes, size_t count);
    // Bytes taken since the sink was made (or, for DeflateSink_c, started).
    uint64_t Taken() const { return m_taken; }

protected:
    uint64_t m_taken = 0;
};

class FileSink_c : public ByteSink_c {
public:
    // write gets the gathered bytes in order; false when it failed (the
    // writer keeps why). The sink takes at most limit bytes: one more fails
    // it with PastLimit set, before anything of it is written.
    using Write_f = std::function<bool(const char* bytes, size_t count)>;
    FileSink_c(Write_f write, uint64_t limit);
    char* Room(size_t* size) override;
    bool Commit(size_t count) override;
    // Writes out what is gathered.
    bool Flush();
    // Bytes taken and not written yet: the last HeldSize() of Taken().
    char* Held() { return m_buffer.data(); }
    size_t HeldSize() const { return m_used; }
    // Bytes written out.
    uint64_t Written() const { return m_taken - m_used; }
    bool Failed() const { return m_failed; }
    bool PastLimit() const { return m_pastLimit; }

private:
    Write_f m_write;
    uint64_t m_limit;
    std::vector<char> m_buffer;
    size_t m_used = 0;
    bool m_failed = false;
    bool m_pastLimit = false;
};

class DeflateSink_c : public ByteSink_c {
public:
    DeflateSink_c(int level, ByteSink_c* out);
    ~DeflateSink_c() override;
    DeflateSink_c(const DeflateSink_c&) = delete;
    DeflateSink_c& operator=(const DeflateSink_c&) = delete;

    // Begins a new stream; false when zlib cannot.
    bool Start();
    char* Room(size_t* size) override;
    bool Commit(size_t count) override;
    // Ends the stream. A stream given nothing writes nothing.
    bool Finish();
    // Bytes of the stream given to the sink behind it since Start.
    uint64_t Written() const { return m_written; }
    // zlib failed (else a failure is the sink behind's).
    bool Failed() const { return m_failed; }

private:
    bool Deflate(size_t count, int flush);

    z_stream m_z{};
    int m_level;
    ByteSink_c* m_out;
    bool m_initialised = false;
    bool m_failed = false;
    std::vector<char> m_in;  // bytes taken and not yet compressed
    size_t m_held = 0;
    size_t m_keep;  // bytes kept back from each full buffer (see Room)
    std::vector<char> m_compressed;
    uint64_t m_written = 0;
};

}  // namespace packtool

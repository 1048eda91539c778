// Reads another stream through a buffer of fixed size. Its own readable,
// writable and seekable flags stay clear: it is used directly, never handed to
// code that tests them.
#pragma once
#include "engine/file/file_system.h"

namespace orm {

class BufferedStream_c : public Stream_c {
public:
    // The source is not owned.
    BufferedStream_c(Stream_c* source, i32 bufferSize);
    ~BufferedStream_c() override;

    u32 Read(void* buffer, u32 count) override;
    // The position of the next byte a Read delivers.
    i64 Tell() override;
    i64 Size() override;
    // Over a seekable source: lands where Tell says and returns the source's
    // result. Over an unseekable source: only forward skips from the current
    // position (origin 1), answering 1 or 0.
    i64 Seek(i64 offset, i32 origin) override;

private:
    Stream_c* m_source;
    u8* m_buffer = nullptr;
    i32 m_fill = 0;
    i32 m_capacity = 0;
    i32 m_consumed = 0;
};

}  // namespace orm

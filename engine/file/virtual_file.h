// framework::VirtualFile: a stdio-like handle over one mount-manager stream,
// opened by virtual path (see virtual_path.h). Utf8Buffer: wide host text as
// UTF-8.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace orm {
class Stream_c;
struct WriteFailure_s;
}

namespace framework {

class VirtualFile {
public:
    // Seek origins of this handle (not those of the streams).
    enum Origin_e { kFromEnd = 0, kFromStart = 1, kFromCurrent = 2 };

    VirtualFile();
    ~VirtualFile();
    VirtualFile(const VirtualFile&) = delete;
    VirtualFile& operator=(const VirtualFile&) = delete;

    // Maps the path and opens it. Modes, with 'b' and 't' ignored:
    //   "r"        read
    //   "w", "w+"  write, the file created or emptied
    //   "a", "a+"  write at the end, the file created when missing (and read)
    //   "r+"       read and write an existing file from its start
    // Any other mode is refused (false, with a message on the debug output).
    bool Open(const char* path, const char* mode);
    // Maps the path and opens a new file for writing that replaces the file
    // there at Commit, whole or not at all; Close without a commit, or a
    // failed Commit, keeps the old file as it was. When it fails, failure
    // (when given) says which file and why.
    bool OpenReplace(const char* path, orm::WriteFailure_s* failure = nullptr);
    // Ends writing and closes the handle; for a replacing handle the new file
    // takes the name now. False when the content could not be made whole:
    // failure (when given) then says which file and why, where the file
    // system knows.
    bool Commit(orm::WriteFailure_s* failure = nullptr);
    // Why a write of the open handle failed: true with failure filled where
    // the file system knows.
    bool TakeWriteFailure(orm::WriteFailure_s* failure);
    bool Close();
    bool IsOpen() const;

    // Whole elements transferred; a partial element at the end is consumed but
    // not counted. 0 when not open or for an element size of 0.
    u64 Read(void* buffer, u64 elementSize, u64 count);
    u64 Write(const void* bytes, u64 elementSize, u64 count);
    // True when the new position is valid (not before the start and, for a file
    // opened for reading only, not past its end); otherwise nothing moves.
    bool Seek(i64 offset, int origin);
    i64 Tell() const;  // -1 when not open
    i64 GetSize() const;  // the file's size when open for reading, else 0
    bool Flush();
    bool WriteText(const char* text);

    // Whether the path opens for reading.
    static bool Exists(const char* path);
    // Maps the path and writes count bytes as the whole file (OpenReplace,
    // Write, Commit); on failure the old file is kept, and failure (when
    // given) says which file and why.
    static bool WriteWholeFile(const char* path, const void* bytes, u64 count, orm::WriteFailure_s* failure = nullptr);

private:
    struct State_s {
        orm::Stream_c* stream = nullptr;  // reads go through a buffered stream, writes straight to the file
        orm::Stream_c* source = nullptr;  // the file read from (null when writing)
    };
    State_s* m_state;
};

// A load of a named file that failed: one line on the debug output,
// "WHAT `PATH` did not load: REASON". The reason is "no such file" when
// neither the path nor its gzip twin (the path with ".gz" appended) is there,
// else the given one.
void LogLoadFailure(const char* what, const char* path, const char* reason);

// Wide (UTF-16) host text as UTF-8: short texts in the inline buffer, longer ones
// in a heap block.
class Utf8Buffer {
public:
    static constexpr u32 kInlineSize = 256;

    Utf8Buffer() { m_inline[0] = '\0'; }
    Utf8Buffer(const char16_t* first, const char16_t* last) : Utf8Buffer() { AssignWide(first, last); }
    ~Utf8Buffer() { Clear(); }
    Utf8Buffer(const Utf8Buffer&) = delete;
    Utf8Buffer& operator=(const Utf8Buffer&) = delete;

    // Converts the NUL-terminated text at first; last bounds the room reserved
    // ((last - first) bytes x 1.5 + 1). Text that does not fit becomes empty.
    void AssignWide(const char16_t* first, const char16_t* last);
    void Clear();
    const char* CStr() const { return m_text; }
    bool IsInline() const { return m_text == m_inline; }
    u32 GetCapacity() const { return m_capacity; }

private:
    char m_inline[kInlineSize];
    char* m_text = m_inline;
    u32 m_capacity = kInlineSize;
};

}  // namespace framework

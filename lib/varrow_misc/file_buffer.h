// Whole files in memory: FileBuffer reads a file whole (through the
// replaceable load hook first, then the virtual file handle) and writes a
// block back as a file. The application installs ReadGzipFileHook as the load
// hook, so that any file may be stored gzip-compressed under its name with
// ".gz" appended. Also the small path helpers of the image and texture code.
#pragma once
#include <string>
#include <vector>

#include "engine/common/val_array.h"
#include "engine/core/types.h"
#include "engine/file/read_limit.h"

namespace orm {
struct WriteFailure_s;
}

using FileBytes = common::ValArray<u8, 128>;

// What a reader needs of a file it is about to read, judged from the file's
// first bytes (FileSizeLimit_t).
struct FileNeed {
    // The bytes from the file's start that the reader uses: what follows is
    // neither read nor, in a gzip twin, inflated. 0 refuses the file;
    // kSizeNeedsMore: the bytes given do not yet tell; kSizeWholeFile: all of
    // it, up to the most the reader takes (a format whose metadata may lie
    // anywhere, however large).
    u64 use = 0;
    // What the header accounts for: the most reserved up front for a gzip
    // twin's data before it is inflated. It bounds the reservation only,
    // never the file.
    u64 room = 0;
};
using FileSizeLimit_t = FileNeed (*)(const u8* head, u64 headBytes);
constexpr u64 kSizeNeedsMore = ~0ull;
constexpr u64 kSizeWholeFile = ~0ull - 1;
constexpr FileNeed kNeedMoreBytes{kSizeNeedsMore, 0};
constexpr FileNeed kRefuseFile{0, 0};
// Past this many inflated bytes an undecided limit refuses the file.
constexpr u64 kMaxUndecidedHead = 1ull << 20;

// Why a load failed.
enum class FileLoadFailure : u8 {
    kNone = 0,
    kNoFile,      // neither the file nor its gzip twin is there
    kUnreadable,  // the file is there but cannot be read, or is empty
    kDamaged,     // its gzip twin's data is damaged
    kRefused,     // the size limit refused the file from its first bytes
    kTooLarge,    // larger than the reader takes (the file, its gzip twin or what that inflates to): not read
    kNoRoom,      // within what the reader takes, but no memory could be had to hold it
};

// A file not read for its size: its size, and the most its reader takes; or
// one within that whose bytes no memory could be had for.
struct FileSizeRefusal {
    u64 size = 0;           // the file's size (for a gzip twin, its compressed size)
    u64 cap = 0;            // the most the reader takes
    bool inflated = false;  // a gzip twin whose data inflates past cap (size is not known)
    std::string twin;       // the gzip twin's name when the twin was refused, else empty
    // No room to hold it: size is the file's, or with inflated, the bytes
    // inflated when no room could be had for more.
    bool noRoom = false;
};
// That in words: "it is N bytes, more than the 1 GiB a picture file may be"
// or "it inflates past the 1 GiB a picture file may be" (what: "a picture
// file"), or "it is N bytes, too large to hold in memory"; for a twin, "its
// gzip twin `x.png.gz` is not read: " before it.
std::string DescribeSizeRefusal(const FileSizeRefusal& refusal, const char* what);

class FileBuffer {
public:
    // 0 on success, -1 on failure (GetFailure says why). On success the bytes
    // hold the file (and a terminating NUL, counted, when reading text). A
    // file (or a gzip twin) larger than the most the buffer takes, or a twin
    // inflating past it, is not read. With a size limit, the first bytes of a
    // plain file are judged before the rest is read, and a gzip twin's before
    // the rest is inflated: a file the limit refuses is not read, and of one
    // it takes, only the bytes it uses (FileNeed::use).
    int Load(const char* name);
    FileLoadFailure GetFailure() const { return m_failure; }
    // Its size and the most taken, when the failure is kTooLarge or kNoRoom.
    const FileSizeRefusal& GetSizeRefusal() const { return m_sizeRefusal; }
    // The most bytes the reader takes of a file (or of a gzip twin, before
    // and after inflating); kMaxWholeFileBytes unless set.
    void SetMaxSize(u64 bytes) { m_maxBytes = bytes; }
    u64 GetMaxSize() const { return m_maxBytes; }
    // Writes the bytes (text: up to the first NUL) to a temporary file beside
    // the target, then renames it over the target; 0 on success, -1 on
    // failure, when the target is left as it was and failure (when given)
    // says which file and why.
    int Save(const char* name, orm::WriteFailure_s* failure = nullptr) const;
    void SetBinary() { m_binary = true; }
    // What the reader needs of the file, judged from its first bytes (null:
    // all of it).
    void SetSizeLimit(FileSizeLimit_t limit) { m_limit = limit; }
    void SetText() { m_binary = false; }
    bool IsBinary() const { return m_binary; }

    FileBytes& Bytes() { return m_bytes; }
    const FileBytes& Bytes() const { return m_bytes; }
    const u8* Data() const { return m_bytes.Data(); }
    u32 Size() const { return m_bytes.Size(); }

    // Whether the file's first eight bytes are the PNG signature.
    static bool IsPngFile(const char* name);

private:
    FileBytes m_bytes;
    bool m_binary = true;
    // A file larger than the most is read too, as far as the limit uses it
    // (the PNG signature test).
    bool m_anySize = false;
    FileSizeLimit_t m_limit = nullptr;
    u64 m_maxBytes = orm::kMaxWholeFileBytes;
    FileLoadFailure m_failure = FileLoadFailure::kNone;
    FileSizeRefusal m_sizeRefusal;
};

// The load hook: (found, the name with ".gz" appended, bytes, binary). It sets
// found when it delivered the file into the bytes (with a NUL for text).
using FileLoadFunction_t = void (*)(bool& found, const std::string& name, FileBytes& bytes, bool binary);
// Replaces the process-wide hook (null: none, the starting state).
void SetFileLoadFunctor(FileLoadFunction_t function);
FileLoadFunction_t GetFileLoadFunctor();

// The hook the application installs: reads the named file, gzip-compressed or
// not, inflating it in 64 KiB steps straight into the bytes. A damaged
// compressed file, or one that inflates past 1 GiB or the loading buffer's
// most, is not found; nor is a file larger than that most, which is not read,
// nor one that no memory can be had for. While a FileBuffer loads,
// the hook also applies that buffer's size limit (CurrentFileSizeLimit) and
// tells it why a file that is there was not delivered (NoteTwinFailure).
void ReadGzipFileHook(bool& found, const std::string& name, FileBytes& bytes, bool binary);
// For a load hook: the file it was asked for is there but was not delivered
// (kDamaged, kRefused, or kTooLarge or kNoRoom with its size, or inflated
// when it inflates past the most or past the room there was). The FileBuffer loading on this thread reports it
// when the plain file is not there either.
void NoteTwinFailure(FileLoadFailure failure, u64 size = 0, bool inflated = false);

// A small damaged or hostile file can claim any size; inflating stops here.
constexpr u64 kMaxInflatedSize = 1ull << 30;
// Deflate's best ratio: one bit codes a 258-byte match with its distance, so
// compressed data expands no more than this many times.
constexpr u64 kDeflateMaxRatio = 1032;
// Inflates one or more gzip members, 64 KiB of output a step, into out; what
// follows the last member is ignored. False for damaged or cut-short data
// (why, when given, is set to kDamaged), for more than maxSize bytes
// (kTooLarge: inflating stops one byte past it, so that no more is ever held),
// for data the limit refuses (asked after each step until it decides, at most
// kMaxUndecidedHead bytes; kRefused) and for data no memory can be had for
// (kNoRoom; inflated, when given, is then the bytes inflated so far); data
// past the bytes the limit uses is left out (true, out holding that many
// bytes). Room is reserved up front for the size the data declares, within
// what the limit's header accounts for and what deflate can expand the data
// to; data past that goes to further blocks, never moving what was inflated
// before, and the blocks are joined once the data is complete. With tail,
// that many zero bytes follow the data in out (a text's NUL).
bool InflateGzip(const u8* data, u64 size, FileBytes& out, u64 maxSize = kMaxInflatedSize,
                 FileSizeLimit_t limit = nullptr, FileLoadFailure* why = nullptr, u32 tail = 0,
                 u64* inflated = nullptr);
// The size limit of the FileBuffer loading on this thread (null: none).
FileSizeLimit_t CurrentFileSizeLimit();

// Whether the name with ".gz" appended exists, or else the name itself.
bool FileExistsWithGzip(const char* name);
// The part from the last '.' on, the dot included; the whole path without one.
std::string GetExtension(const std::string& path);
// The part before the last '.'; the whole path without one.
std::string StripExtension(const std::string& path);

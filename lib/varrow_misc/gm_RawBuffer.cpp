/*
 * Binds RawBuffer, a script-visible block of bytes, to the script machine, and adds the "K" file
 * functions. Each script call builds a gmBindArgs that checks the receiver and arguments and
 * raises the error itself. The file functions first ask gmPathRefused about the path, then map it
 * with framework::MapPath and query the mount manager. ReadHostFile and FileHash read whole files
 * into memory under a size cap. RegisterRawBufferLib and RegisterFileUtilityLib install the type,
 * its methods and the function table, and the doc rows at the end describe the same calls to
 * script authors.
 */
#include "lib/varrow_misc/gm_RawBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "engine/core/fnv.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/mount_manager.h"
#include "engine/file/virtual_path.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_misc/data_pack.h"
#include "lib/varrow_misc/file_buffer.h"
#include "script/gmBind.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

void PushBool(gmThread* thread, bool b) { thread->PushInt(b ? 1 : 0); }

void PushBuffer(gmThread* thread, RawBuffer* buffer)
{
    // held takes a reference to the fresh buffer for as long as the push lasts and drops it on
    // return.
    common::StrongHandle<RawBuffer> held(buffer);
    StrongWrapper<RawBuffer>::Push(thread, buffer);
}

// Truncated toward zero, saturating (NaN gives 0).
i32 TruncateFloat(f32 f)
{
    if (std::isnan(f)) return 0;
    // 2147483647.0f rounds to 2^31 as a float, so this catches every value too large for i32;
    // converting such a float to int is undefined in C++, so it saturates first. For example, 3e9
    // gives 0x7FFFFFFF, -3.9 gives -3 and 3.9 gives 3.
    if (f >= 2147483647.0f) return 0x7FFFFFFF;
    if (f <= -2147483648.0f) return i32(0x80000000u);
    return i32(f);
}

// An array element as a number: an int as it is, a float or a vector's x
// truncated, anything else 0.
i32 ElementValue(const gmVariable& v)
{
    if (v.IsInt()) return v.m_int;
    if (v.IsFloat()) return TruncateFloat(v.m_float);
    // A three-component vector counts by its x; after that a four-component vector counts by its
    // first component.
    if (v.m_type == GM_VEC3) {
        f32 x, y, z;
        v.GetVector(x, y, z);
        return TruncateFloat(x);
    }
    f32 c[4];
    if (gmGetVector4(v, c)) return TruncateFloat(c[0]);
    return 0;
}

// K.NewRawBuffer( buffer ), ( array [, width] ) or ( n ).
int gmNewRawBuffer(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("NewRawBuffer( source, width )"));
    const gmVariable source = args.Arg(0);
    // The order of checks decides the kind: first a RawBuffer to copy, then an array to pack, then
    // an int size. Any other source is an error.
    if (RawBuffer* other = StrongWrapper<RawBuffer>::FromVariable(thread->GetMachine(), source)) {
        PushBuffer(thread, new RawBuffer(other->Bytes()));
        return GM_OK;
    }
    if (gmUserArrayBase* array = gmGetUserArray(source)) {
        i32 width = 4;
        // Width defaults to 4 and is checked only when a second argument is given.
        if (args.Has(1) && !args.Int(1, "width", width)) return GM_EXCEPTION;
        if (!RawBuffer::IsValidWidth(width)) return args.Error("Data size is wrong");
        RawBuffer* buffer = new RawBuffer();
        // The size is reserved up front, so 10 elements at width 2 take 20 bytes with no
        // reallocation while appending.
        buffer->Bytes().reserve(size_t(array->GetSize()) * size_t(width));
        for (i32 i = 0; i < array->GetSize(); ++i) buffer->AppendElement(ElementValue(array->GetAt(i)), width);
        buffer->UpdateCharge();
        PushBuffer(thread, buffer);
        return GM_OK;
    }
    if (source.IsInt()) {
        // The negative check comes before the u64 cast, so -1 cannot wrap into a huge size. The
        // allowed range is 0 to kMaxSize bytes, all zero.
        if (source.m_int < 0 || u64(source.m_int) > RawBuffer::kMaxSize)
            return args.Error("size %d outside 0 to %u", source.m_int, u32(RawBuffer::kMaxSize));
        PushBuffer(thread, new RawBuffer(std::vector<u8>(size_t(source.m_int))));
        return GM_OK;
    }
    return args.Error("Expecting param 0 (source) as RawBuffer, array or int");
}

// Declares args and self in the calling function. It returns GM_EXCEPTION when Self yields no
// RawBuffer.
#define BUFFER_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    RawBuffer* self = args.Self<RawBuffer>();         \
    if (!self) return GM_EXCEPTION

int gmRawBufferSize(gmThread* thread)
{
    BUFFER_CALL("Size()");
    thread->PushInt(i32(self->Size()));
    return GM_OK;
}

int gmRawBufferGetAt(gmThread* thread)
{
    BUFFER_CALL("GetAt( index )");
    i32 index;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    // The u32 cast turns a negative index into a huge one (-1 becomes 0xFFFFFFFF), so one
    // comparison rejects both sides. Out of range, nothing is pushed. The i8 cast sign-extends, so
    // a byte 0xFF reads as -1.
    if (u32(index) < self->Size()) thread->PushInt(i8(self->Bytes()[u32(index)]));
    return GM_OK;
}

int gmRawBufferSetAt(gmThread* thread)
{
    BUFFER_CALL("SetAt( index, value )");
    i32 index, value;
    if (!args.Int(0, "index", index) || !args.Int(1, "value", value)) return GM_EXCEPTION;
    // Uses the same single-comparison bounds check as GetAt. Only the low byte is stored, so 300
    // becomes 44 and -1 becomes 0xFF.
    if (u32(index) < self->Size()) self->Bytes()[u32(index)] = u8(value);
    return GM_OK;
}

int gmRawBufferToArray(gmThread* thread)
{
    BUFFER_CALL("ToArray( width )");
    i32 width;
    if (!args.Int(0, "width", width)) return GM_EXCEPTION;
    if (!RawBuffer::IsValidWidth(width)) return args.Error("Data size is wrong");
    // A partial last element is dropped: 7 bytes at width 2 give 3 elements.
    const i32 count = i32(self->Size() / u32(width));
    gmUserArrayBase* array = NewVariableArray(thread->GetMachine(), count);
    if (!array) return args.Error("%d elements are too many for an array", count);
    for (i32 i = 0; i < count; ++i)
        array->SetAt(thread->GetMachine(), i, gmVariable::Int(self->ElementAt(u32(i), width)));
    thread->Push(array->AsVariable());
    return GM_OK;
}

int gmRawBufferEqual(gmThread* thread)
{
    BUFFER_CALL("Equal( buffer )");
    RawBuffer* other = nullptr;
    if (!args.Object(0, "buffer", other)) return GM_EXCEPTION;
    // The containers are compared as wholes, so buffers of different sizes are never equal.
    PushBool(thread, self->Bytes() == other->Bytes());
    return GM_OK;
}

int gmRawBufferFill(gmThread* thread)
{
    BUFFER_CALL("Fill( value )");
    i32 value;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    std::fill(self->Bytes().begin(), self->Bytes().end(), u8(value));
    return GM_OK;
}

#undef BUFFER_CALL

#define BUFFER_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmRawBuffer##name)

const gmBindingRecord kRecords[] = {
    BUFFER_METHOD(Size), BUFFER_METHOD(GetAt), BUFFER_METHOD(SetAt),
    BUFFER_METHOD(ToArray), BUFFER_METHOD(Equal), BUFFER_METHOD(Fill),
};
// The method count comes from the table's size, so adding a record needs no other change.
const gmBindingClass kClass = {"RawBuffer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// --- file utility functions ----------------------------------------------------------------

// The path argument, or null after the error.
const gmStringObject* PathArg(const gmBindArgs& args)
{
    const gmVariable v = args.Arg(0);
    // A string argument is returned directly; otherwise args.String reports the error and null
    // tells the caller to raise GM_EXCEPTION.
    if (GM_LIKELY(v.IsString())) return v.m_string;
    const char* none = nullptr;
    args.String(0, "path", none);  // says what it is instead
    return nullptr;
}

// The host's size of a file: this platform's query is a stub that answers 0.
i64 HostFileSize(const char*) { return 0; }

int gmFileExists(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("FileExists( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    PushBool(thread, !gmPathRefused(path, "K.FileExists") && varrow_io::File::Exists(path->GetString()));
    return GM_OK;
}

int gmHDDFreeSpace(gmThread* thread)
{
    // Reports a fixed value and reads no arguments.
    thread->PushInt(999999);
    return GM_OK;
}

int gmHDDFileSize(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("HDDFileSize( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    const i64 size = HostFileSize(path->GetString());
    // Rounds up to whole KiB: 1 byte gives 1, 1024 gives 1, 1025 gives 2 and 0 gives 0; a negative
    // size gives -1.
    thread->PushInt(size < 0 ? -1 : i32((size + 1023) / 1024));
    return GM_OK;
}

int gmGetDirectoryEntries(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetDirectoryEntries( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    std::vector<std::string> names;
    // A refused path leaves mounts null, so the call yields an empty array, not an error; so does
    // a directory that OpenDir cannot open.
    orm::MountManager_c* mounts = gmPathRefused(path, "K.GetDirectoryEntries") ? nullptr : orm::GetMountManager();
    if (mounts) {
        std::unique_ptr<orm::DirEnum_c> entries(mounts->OpenDir(framework::MapPath(path->GetString()).c_str()));
        orm::DirEntry_s entry;
        while (entries && entries->Next(&entry)) names.emplace_back(entry.name, strnlen(entry.name, sizeof entry.name));
    }
    gmMachine* machine = thread->GetMachine();
    // Array creation can fail for a very large count, which is raised as an error.
    gmUserArrayBase* array = NewVariableArray(machine, i32(names.size()));
    if (!array) return args.Error("%zu entries are too many for an array", names.size());
    for (size_t i = 0; i < names.size(); ++i)
        array->SetAt(machine, i32(i), gmVariable::String(machine->NewString(names[i].data(), i32(names[i].size()))));
    thread->Push(array->AsVariable());
    return GM_OK;
}

int gmIsDirectoryExists(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("IsDirectoryExists( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    orm::MountManager_c* mounts = gmPathRefused(path, "K.IsDirectoryExists") ? nullptr : orm::GetMountManager();
    // A refused path, or no mount manager, answers 0.
    PushBool(thread, mounts && mounts->DirExists(framework::MapPath(path->GetString()).c_str()));
    return GM_OK;
}

int gmGetFileHash(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetFileHash( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    // A refused path answers 0, the same as a file that cannot be hashed.
    thread->Push(gmVariable::Int64(gmPathRefused(path, "K.GetFileHash") ? 0 : FileHash(path->GetString())));
    return GM_OK;
}

// 1 when the file starts with the eight-byte PNG signature; 0 for other
// bytes, a shorter file or none.
int gmIsPng(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("IsPng( path )"));
    const gmStringObject* path = PathArg(args);
    if (!path) return GM_EXCEPTION;
    // The whole-file reader maps the path itself.
    PushBool(thread, !gmPathRefused(path, "K.IsPng") && FileBuffer::IsPngFile(path->GetString()));
    return GM_OK;
}

int gmGetMapRawData(gmThread* thread)
{
    gmBindArgs args(thread, GM_BIND_SITE("GetMapRawData( path )"));
    const gmStringObject* s = PathArg(args);
    if (!s) return GM_EXCEPTION;
    // A refused path returns with nothing pushed, just as an unreadable file does.
    if (gmPathRefused(s, "K.GetMapRawData")) return GM_OK;
    const char* path = s->GetString();
    u64 tooLarge = 0, noRoom = 0;
    // The strong handle owns the returned buffer and releases its reference at scope end, after
    // the push below.
    common::StrongHandle<RawBuffer> buffer(ReadHostFile(framework::MapPath(path).c_str(), &tooLarge, &noRoom));
    // Only an oversized file is logged here, with its size against the 1 GiB RawBuffer cap; a file
    // that is missing or unreadable is silent.
    if (tooLarge)
        framework::LogLoadFailure("file", path,
                                  orm::TooLargeReason(tooLarge, RawBuffer::kMaxSize, "a RawBuffer").c_str());
    if (noRoom) framework::LogLoadFailure("file", path, orm::NoRoomReason(noRoom).c_str());
    if (buffer) StrongWrapper<RawBuffer>::Push(thread, buffer.Get());
    return GM_OK;
}

}  // namespace

// Hashes a file of 1 to 65536 bytes through the mount manager; it returns 0 for no mount manager,
// an empty or absent file, a larger one or a short read.
i64 FileHash(const char* path)
{
    constexpr u64 kMaxHashedSize = 65536;
    orm::MountManager_c* mounts = orm::GetMountManager();
    if (!mounts) return 0;
    const std::string mapped = framework::MapPath(path);
    const u64 size = mounts->FileSize(mapped.c_str());
    if (size == 0 || size > kMaxHashedSize) return 0;
    // The buffer holds the full cap, so the read has room for any file that passed the size check.
    std::vector<u8> bytes(kMaxHashedSize);
    u8* block = bytes.data();
    const u64 read = mounts->ReadWholeFile(mapped.c_str(), &block, false, kMaxHashedSize);
    // A read that returns other than the size queried, for example because the file changed in
    // between, gives 0 rather than a partial hash.
    if (read != size) return 0;
    return i64(Fnv1Hash(bytes.data(), u32(read)));
}

// Reads a host file whole into a new RawBuffer, or returns null. tooLarge gets the size of a file
// rejected by its stat size, and noRoom the size when memory ran out.
RawBuffer* ReadHostFile(const char* hostPath, u64* tooLarge, u64* noRoom)
{
    // The outputs are cleared first, so a caller sees 0 unless this call sets them.
    if (tooLarge) *tooLarge = 0;
    if (noRoom) *noRoom = 0;
    const int fd = orm::OpenHostFile(hostPath, O_RDONLY);
    // Only regular files open: one larger than a buffer may be is not read.
    struct stat st {};
    // The stat size is used only when fstat succeeded; unsized files still read, bounded by the
    // loop's check.
    const bool sized = fd >= 0 && fstat(fd, &st) == 0;
    if (sized && u64(st.st_size) > RawBuffer::kMaxSize) {
        if (tooLarge) *tooLarge = u64(st.st_size);
        close(fd);
        return nullptr;
    }
    // fdopen takes over the descriptor, so after it succeeds only fclose closes it; when it fails,
    // the descriptor is closed directly.
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return nullptr;
    }
    std::vector<u8> bytes;
    u8 chunk[65536];
    size_t n;
    bool ok = true;
    try {
        if (sized && st.st_size > 0) bytes.reserve(size_t(st.st_size));
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            // The cap is also enforced while reading, which covers files without a stat size or
            // ones that grew after fstat.
            if (bytes.size() + n > RawBuffer::kMaxSize) {
                ok = false;
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        // Within the limit, but no memory to hold it.
        if (noRoom) *noRoom = sized ? u64(st.st_size) : u64(bytes.size());
        ok = false;
    }
    // A read error also fails the call, even when some bytes were gathered.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    // The bytes are moved into the new buffer, not copied.
    return ok ? new RawBuffer(std::move(bytes)) : nullptr;
}

void RegisterRawBufferLib(gmMachine* machine)
{
    // gmNewRawBuffer becomes the type's constructor alongside the method records in kClass.
    StrongWrapper<RawBuffer>::Register(machine, kClass, &gmNewRawBuffer);
}

void RegisterFileUtilityLib(gmMachine* machine)
{
    static const gmFunctionEntry kFunctions[] = {
        {"FileExists", &gmFileExists, nullptr},
        {"HDDFreeSpace", &gmHDDFreeSpace, nullptr},
        {"HDDFileSize", &gmHDDFileSize, nullptr},
        {"GetDirectoryEntries", &gmGetDirectoryEntries, nullptr},
        {"IsDirectoryExists", &gmIsDirectoryExists, nullptr},
        {"GetFileHash", &gmGetFileHash, nullptr},
        {"IsPng", &gmIsPng, nullptr},
        {"GetMapRawData", &gmGetMapRawData, nullptr},
    };
    // The file functions go into the "K" table, and the data pack functions are registered with
    // them.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
    RegisterDataPackBufferFunctions(machine);
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("RawBuffer", "saves",
                 "A block of bytes (at most 1 GiB): file contents, packed numbers (widths 1, 2 or 4 bytes, "
                 "big-endian) and the byte payloads of streamers and data packs. Bytes read back as signed ints.",
                 "Made by `K.NewRawBuffer( source [, width] )`, `K.GetMapRawData( path )` and the data pack calls; "
                 "it goes when the last value holding it is collected.",
                 "saves-and-packs.md");
// Per-method documentation for RawBuffer; the rows follow the behaviour of the bound functions
// above, such as null from GetAt out of range.
const gmDocRow kRawBufferDocs[] = {
    {"Size", "", "int -- bytes", "The number of bytes."},
    {"GetAt", "index: int -- a byte position, from 0", "int or null -- the byte, -128-127",
     "The byte at the position, sign-extended; null when the position lies outside the buffer. An index that is "
     "no int is an error and the call fails."},
    {"SetAt", "index: int -- a byte position, from 0; value: int -- its low byte is stored", "nothing",
     "Sets the byte at the position; a position outside the buffer is ignored. Arguments that are no ints are an "
     "error and the call fails."},
    {"ToArray", "width: int -- bytes per element: 1, 2 or 4", "array -- size / width ints",
     "The buffer read as big-endian signed numbers of that width (a partial last element is left out). Another "
     "width is the error \"Data size is wrong\" and the call fails."},
    {"Equal", "buffer: RawBuffer -- the buffer to compare with", "int -- 1 or 0",
     "Whether both buffers hold the same bytes. A value of another kind is an error and the call fails."},
    {"Fill", "value: int -- its low byte is stored", "nothing",
     "Sets every byte. A value that is no int is an error and the call fails."},
};
GM_DOC_TYPE("RawBuffer", kRawBufferDocs);

// Documentation for the "K" functions of this file; it matches the code above, such as the
// constant 999999 and the 0 answered for host sizes.
const gmDocRow kRawBufferFunctionDocs[] = {
    {"NewRawBuffer",
     "source: RawBuffer or array or int -- a buffer to copy, an array to pack or a size in bytes (0 to 1 GiB); "
     "width: int = 4 -- with an array, bytes per element: 1, 2 or 4",
     "RawBuffer",
     "A copy of a buffer, n zero bytes, or one big-endian element per array element (ints as they are, floats and "
     "a vector's x truncated, anything else 0). A width other than 1, 2 or 4 is the error \"Data size is wrong\"; a "
     "size out of range or a source of another kind is an error; the call then fails."},
    {"FileExists", "path: string -- a data path (\"/datacom/...\", \"/hdd0/...\")", "int -- 1 or 0",
     "Whether the file exists. A path that is no string is an error and the call fails."},
    {"HDDFreeSpace", "", "int -- always 999999", "The free space of the save device, always reported as 999999."},
    {"HDDFileSize", "path: string -- a host path", "int -- KiB, rounded up",
     "The file's size; this platform does not query host sizes and answers 0. A path that is no string is an "
     "error and the call fails."},
    {"GetDirectoryEntries", "path: string -- a data path of a directory", "array -- strings",
     "The names of the directory's entries, in the order the mounts list them; empty for no such directory. A "
     "path that is no string is an error and the call fails."},
    {"IsDirectoryExists", "path: string -- a data path", "int -- 1 or 0",
     "Whether the directory exists. A path that is no string is an error and the call fails."},
    {"GetFileHash", "path: string -- a data path", "int64 -- the FNV-1 hash, 0 when none",
     "The 32-bit FNV-1 hash of the file's bytes; 0 for a file that is empty, larger than 64 KiB or unreadable. A "
     "path that is no string is an error and the call fails."},
    {"IsPng", "path: string -- a data path", "int -- 1 or 0",
     "Whether the file starts with the PNG signature (0 for no file); only the first bytes of the file are read. A "
     "path that is no string is an error and the call fails."},
    {"GetMapRawData", "path: string -- a data path", "RawBuffer or null -- the file's bytes",
     "Reads the whole file; null when it cannot be read, or when it is larger than 1 GiB, which is not read and "
     "is named in a line with its size. A path that is no string is an error and the call fails."},
};
GM_DOC_TABLE("K", kRawBufferFunctionDocs);

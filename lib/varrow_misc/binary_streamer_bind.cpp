/*
 * Exposes BinaryStreamer to the script machine as the type "BinaryStreamer", with the constructors
 * K.NewBinaryStreamerFile and K.NewBinaryStreamerMemory. Every method begins with STREAMER_CALL,
 * which takes the arguments and the streamer the call was made on, converts script values for the
 * streamer's helpers, and pushes a result: 1 or 0 for status calls, the decoded value for most
 * Pops. Pushes route their outcome through WriteResult, so only a refused memory write raises an
 * error. The doc rows and kRecords list the same methods in the same order;
 * RegisterBinaryStreamerLib registers the records with the type and adds the two constructors to
 * K.
 */
#include "lib/varrow_misc/binary_streamer_bind.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

// Declares args and self and ends the call with an exception when the object called on is not a
// streamer; the call site supplies the closing semicolon.
#define STREAMER_CALL(signature)                      \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    BinaryStreamer* self = args.Self<BinaryStreamer>(); \
    if (!self) return GM_EXCEPTION

// "READ", "WRITE" or "READ_WRITE" as its access mode; 0 for anything else
// (after the error).
i32 ParseMode(const gmBindArgs& args, int i)
{
    // A non-string argument and an unknown text both give 0; the three modes are 1, 2 and 3, so
    // every caller can treat 0 as failure.
    const char* text = nullptr;
    if (!args.String(i, "mode", text)) return 0;
    if (std::strcmp(text, "READ") == 0) return BinaryStreamer::kRead;
    if (std::strcmp(text, "WRITE") == 0) return BinaryStreamer::kWrite;
    if (std::strcmp(text, "READ_WRITE") == 0) return BinaryStreamer::kReadWrite;
    args.Error("Wrong file mode %s", text);
    return 0;
}

// A write the memory streamer refused (past its size limit) ends the thread;
// the file streamer's failed writes are not reported.
int WriteResult(const gmBindArgs& args, BinaryStreamer* self, bool written)
{
    if (written || !self->IsMemory()) return GM_OK;
    return args.Error("a write at %u would pass the %u-byte limit of a memory streamer", self->Tell(),
                      u32(BinaryStreamer::kMaxMemorySize));
}

void PushBool(gmThread* thread, bool b) { thread->PushInt(b ? 1 : 0); }

int gmNewBinaryStreamer(gmThread*) { return GM_OK; }  // the base type cannot be made

// The streamer is pushed unopened, for the script's OpenFile to open.
int gmNewBinaryStreamerFile(gmThread* thread)
{
    common::StrongHandle<BinaryStreamer> streamer(new BinaryStreamerFile());
    StrongWrapper<BinaryStreamer>::Push(thread, streamer.Get());
    return GM_OK;
}

int gmNewBinaryStreamerMemory(gmThread* thread)
{
    common::StrongHandle<BinaryStreamer> streamer(new BinaryStreamerMemory());
    StrongWrapper<BinaryStreamer>::Push(thread, streamer.Get());
    return GM_OK;
}

int gmOpenFile(gmThread* thread)
{
    STREAMER_CALL("OpenFile( mode, path )");
    const i32 mode = ParseMode(args, 0);
    const char* path = nullptr;
    if (mode == 0 || !args.String(1, "path", path)) return GM_EXCEPTION;
    // The path check runs first and short-circuits, so a refused path pushes 0 without the file
    // ever being opened. The mode was parsed before the path was read, so a bad mode fails even
    // with a good path.
    PushBool(thread, !gmPathRefused(args.Arg(1).m_string, "BinaryStreamer.OpenFile") && self->OpenFile(mode, path));
    return GM_OK;
}

int gmOpenMemory(gmThread* thread)
{
    STREAMER_CALL("OpenMemory( mode )");
    const i32 mode = ParseMode(args, 0);
    if (mode == 0) return GM_EXCEPTION;
    // With null the streamer keeps whatever bytes it holds and is only rewound; it is empty only
    // when new or closed.
    PushBool(thread, self->OpenMemory(mode, nullptr));
    return GM_OK;
}

int gmSetMode(gmThread* thread)
{
    STREAMER_CALL("SetMode( mode )");
    const i32 mode = ParseMode(args, 0);
    if (mode == 0) return GM_EXCEPTION;
    // A file streamer ignores this; a memory streamer keeps its opened flag and replaces only the
    // access bits.
    self->SetMode(mode);
    return GM_OK;
}

int gmClose(gmThread* thread)
{
    STREAMER_CALL("Close()");
    PushBool(thread, self->Close());
    return GM_OK;
}

int gmIsEnd(gmThread* thread)
{
    STREAMER_CALL("IsEnd()");
    PushBool(thread, self->IsEnd());
    return GM_OK;
}

int gmIsOpen(gmThread* thread)
{
    STREAMER_CALL("IsOpen()");
    PushBool(thread, self->IsOpen());
    return GM_OK;
}

int gmByteSize(gmThread* thread)
{
    STREAMER_CALL("ByteSize()");
    // Pushed as i32, into which a memory streamer's at most 1 GiB fits.
    thread->PushInt(i32(self->ByteSize()));
    return GM_OK;
}

int gmTell(gmThread* thread)
{
    STREAMER_CALL("Tell()");
    thread->PushInt(i32(self->Tell()));
    return GM_OK;
}

int gmSeek(gmThread* thread)
{
    STREAMER_CALL("Seek( position )");
    i32 position;
    if (!args.Int(0, "position", position)) return GM_EXCEPTION;
    // A negative position becomes a large unsigned one; a memory streamer accepts it, and later
    // reads give zeros while IsEnd stays 0.
    PushBool(thread, self->Seek(u32(position)));
    return GM_OK;
}

int gmResize(gmThread* thread)
{
    STREAMER_CALL("Resize( size )");
    i32 size;
    if (!args.Int(0, "size", size)) return GM_EXCEPTION;
    // The range is checked only for memory. A memory Resize would refuse an oversize value itself,
    // but its result is not pushed, so the error is raised here. A file streamer's Resize refuses
    // every size, and that goes unreported too.
    if (self->IsMemory() && (size < 0 || u64(size) > BinaryStreamer::kMaxMemorySize))
        return args.Error("size %d outside 0 to %u", size, u32(BinaryStreamer::kMaxMemorySize));
    self->Resize(u32(size));
    return GM_OK;
}

// The memory-only functions: false (0) on a file streamer.
BinaryStreamerMemory* AsMemory(BinaryStreamer* self)
{
    // Relies on IsMemory rather than a dynamic cast; only BinaryStreamerMemory answers true.
    return self->IsMemory() ? static_cast<BinaryStreamerMemory*>(self) : nullptr;
}

int gmReadFileToMemory(gmThread* thread)
{
    STREAMER_CALL("ReadFileToMemory( path )");
    const char* path = nullptr;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    BinaryStreamerMemory* memory = AsMemory(self);
    // Checks run in order: path refusal, then memory kind, then the read, so a file streamer
    // pushes 0 once its path has passed.
    PushBool(thread, !gmPathRefused(args.Arg(0).m_string, "BinaryStreamer.ReadFileToMemory") && memory &&
                         memory->ReadFileToMemory(path));
    return GM_OK;
}

int gmWriteMemoryToFile(gmThread* thread)
{
    STREAMER_CALL("WriteMemoryToFile( path )");
    const char* path = nullptr;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    BinaryStreamerMemory* memory = AsMemory(self);
    PushBool(thread, !gmPathRefused(args.Arg(0).m_string, "BinaryStreamer.WriteMemoryToFile") && memory &&
                         memory->WriteMemoryToFile(path));
    return GM_OK;
}

int gmAppendMemoryToFile(gmThread* thread)
{
    STREAMER_CALL("AppendMemoryToFile( path, offset )");
    const char* path = nullptr;
    i32 offset;
    if (!args.String(0, "path", path) || !args.Int(1, "offset", offset)) return GM_EXCEPTION;
    BinaryStreamerMemory* memory = AsMemory(self);
    // A negative offset becomes an unsigned value of at least 2^31, past any block (at most 2^30),
    // so the result is 0.
    PushBool(thread, !gmPathRefused(args.Arg(0).m_string, "BinaryStreamer.AppendMemoryToFile") && memory &&
                         memory->AppendMemoryToFile(path, u32(offset)));
    return GM_OK;
}

int gmCompareFile(gmThread* thread)
{
    STREAMER_CALL("CompareFile( streamer )");
    BinaryStreamer* other = nullptr;
    if (!args.Object(0, "streamer", other)) return GM_EXCEPTION;
    // The streams may be of different kinds, or even the same object; only sizes and bytes are
    // compared.
    PushBool(thread, self->CompareFile(*other));
    return GM_OK;
}

// --- pushes -------------------------------------------------------------------------------

int gmPushChar(gmThread* thread)
{
    STREAMER_CALL("PushChar( value )");
    i32 v;
    if (!args.Int(0, "value", v)) return GM_EXCEPTION;
    // u8 keeps the low 8 bits: 300 writes 0x2C and -1 writes 0xFF.
    return WriteResult(args, self, self->WriteByte(u8(v)));
}

int gmPushShort(gmThread* thread)
{
    STREAMER_CALL("PushShort( value )");
    i32 v;
    if (!args.Int(0, "value", v)) return GM_EXCEPTION;
    // Keeps the low 16 bits: 70000 (0x11170) writes 11 70.
    return WriteResult(args, self, self->WriteInt16BE(i16(u16(v))));
}

int gmPushInt(gmThread* thread)
{
    STREAMER_CALL("PushInt( value )");
    i32 v;
    if (!args.Int(0, "value", v)) return GM_EXCEPTION;
    return WriteResult(args, self, self->WriteInt32BE(v));
}

int gmPushInt64(gmThread* thread)
{
    STREAMER_CALL("PushInt64( value )");
    const gmVariable v = args.Arg(0);
    i64 value;
    // An int widens with its sign, so -1 writes eight FF bytes.
    if (v.m_type == GM_INT64) value = v.m_int64;
    else if (v.IsInt()) value = v.m_int;
    else return args.Error("Expecting param 0 (value) as int64 or int");
    return WriteResult(args, self, self->WriteInt64BE(value));
}

int gmPushFloat(gmThread* thread)
{
    STREAMER_CALL("PushFloat( val )");
    f32 v;
    // An int is converted to f32, so integers past 2^24 can lose their low bits.
    if (!args.FloatOrInt(0, "val", v)) return GM_EXCEPTION;
    return WriteResult(args, self, self->WriteFloatBE(v));
}

int gmPushDouble(gmThread* thread)
{
    STREAMER_CALL("PushDouble( val )");
    // An int is taken whole, not through a float.
    const gmVariable v = args.Arg(0);
    f64 value;
    if (v.IsInt()) value = v.m_int;
    else if (v.IsFloat()) value = v.m_float;
    else {
        f32 unused;
        args.FloatOrInt(0, "val", unused);  // logs the framework's message
        return GM_EXCEPTION;
    }
    return WriteResult(args, self, self->WriteDoubleBE(value));
}

int gmPushV2(gmThread* thread)
{
    STREAMER_CALL("PushV2( vector )");
    f32 v[3];
    // args.Vector fills three components; z is read and dropped.
    if (!args.Vector(0, "vector", v[0], v[1], v[2])) return GM_EXCEPTION;
    return WriteResult(args, self, self->WriteFloatBE(v[0]) && self->WriteFloatBE(v[1]));
}

int gmPushV3(gmThread* thread)
{
    STREAMER_CALL("PushV3( vector )");
    f32 v[3];
    if (!args.Vector(0, "vector", v[0], v[1], v[2])) return GM_EXCEPTION;
    return WriteResult(args, self, self->WriteV3(v));
}

int gmPushV4(gmThread* thread)
{
    STREAMER_CALL("PushV4( vector )");
    f32 v[4];
    // gmGetVector4 decides what is accepted; anything it rejects ends the call.
    if (!gmGetVector4(args.Arg(0), v)) return args.Error("Expecting param 0 (vector) as vector4");
    return WriteResult(args, self, self->WriteV4(v));
}

int gmPushString(gmThread* thread)
{
    STREAMER_CALL("PushString( text )");
    if (!args.Arg(0).IsString()) return args.Error("Expecting param 0 (text) as string");
    const gmStringObject* s = args.Arg(0).m_string;
    // The length comes from the string object, so embedded NUL bytes are written and PopString
    // reads back the same count.
    return WriteResult(args, self, self->WriteString(s->GetString(), u32(s->GetLength())));
}

int gmPushRawText(gmThread* thread)
{
    STREAMER_CALL("PushRawText( text, ... )");
    // Texts are written one at a time: a non-string or a refused write stops the loop, and the
    // earlier texts stay in the stream.
    for (int i = 0; i < args.Count(); ++i) {
        const gmStringObject* s = args.Arg(i).GetStringObjectSafe();
        if (!s) return args.Error("Expecting param %d (text) as string", i);
        if (const int r = WriteResult(args, self, self->Write(s->GetString(), u32(s->GetLength()))); r != GM_OK)
            return r;
    }
    return GM_OK;
}

int gmPushRawTextNewLine(gmThread* thread)
{
    STREAMER_CALL("PushRawTextNewLine()");
    // Two bytes, carriage return then line feed, with no length prefix.
    return WriteResult(args, self, self->Write("\r\n", 2));
}

// One element of n bytes: 3 is lowest byte first, the others big-endian.
bool WriteElement(BinaryStreamer* self, i32 value, i32 n)
{
    // Bits above the n bytes are dropped: n=2 with 0x12345678 writes 56 78, and n=3 with 0x123456
    // writes 56 34 12. Callers keep n within 1 to 4, and 4 takes the default branch.
    const u32 v = u32(value);
    u8 bytes[4];
    switch (n) {
        case 1: bytes[0] = u8(v); break;
        case 2: bytes[0] = u8(v >> 8), bytes[1] = u8(v); break;
        case 3: bytes[0] = u8(v), bytes[1] = u8(v >> 8), bytes[2] = u8(v >> 16); break;
        default: bytes[0] = u8(v >> 24), bytes[1] = u8(v >> 16), bytes[2] = u8(v >> 8), bytes[3] = u8(v); break;
    }
    return self->Write(bytes, u32(n));
}

i32 ReadElement(BinaryStreamer* self, i32 n)
{
    // Zeroed because the Read result is ignored; any bytes not read decode as zero.
    u8 b[4] = {};
    self->Read(b, u32(n));
    // Mirrors WriteElement: n=1 and n=2 sign-extend through i8 and i16, and n=3 fills the top byte
    // when bit 23 is set, so 56 34 92 gives 0xFF923456.
    switch (n) {
        case 1: return i8(b[0]);
        case 2: return i16(u16((b[0] << 8) | b[1]));
        case 3: return i32(u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (b[2] & 0x80 ? 0xFF000000u : 0));
        default: return i32((u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | u32(b[3]));
    }
}

int gmPushArray(gmThread* thread)
{
    STREAMER_CALL("PushArray( array, num_byte )");
    gmUserArrayBase* array = gmGetUserArray(args.Arg(0));
    const gmVariable n = args.Arg(1);
    // num_byte is checked before the loop, so WriteElement only sees 1 to 4; the error text is the
    // function's name.
    if (!array || !n.IsInt() || n.m_int < 1 || n.m_int > 4) return args.Error("gmBinaryStreamerPushArray");
    // Elements are checked as they are written: a non-int at index 3 ends the call with indices 0
    // to 2 already in the stream.
    for (i32 i = 0; i < array->GetSize(); ++i) {
        const gmVariable element = array->GetAt(i);
        if (!element.IsInt()) return args.Error("gmBinaryStreamerPushArray");
        if (const int r = WriteResult(args, self, WriteElement(self, element.m_int, n.m_int)); r != GM_OK) return r;
    }
    return GM_OK;
}

int gmPushRawBuffer(gmThread* thread)
{
    STREAMER_CALL("PushRawBuffer( buffer )");
    RawBuffer* buffer = nullptr;
    if (!args.Object(0, "buffer", buffer)) return GM_EXCEPTION;
    // args.Object has already checked the type; the buffer's bytes go out as one element.
    return WriteResult(args, self, self->Write(buffer->Data(), buffer->Size()));
}

// --- pops -----------------------------------------------------------------------------------

int gmPopChar(gmThread* thread)
{
    STREAMER_CALL("PopChar()");
    // Read as a signed byte, so 200 comes back as -56.
    thread->PushInt(i8(self->ReadByte()));
    return GM_OK;
}

int gmPopShort(gmThread* thread)
{
    STREAMER_CALL("PopShort()");
    thread->PushInt(self->ReadInt16BE());
    return GM_OK;
}

int gmPopInt(gmThread* thread)
{
    STREAMER_CALL("PopInt()");
    thread->PushInt(self->ReadInt32BE());
    return GM_OK;
}

int gmPopInt64(gmThread* thread)
{
    STREAMER_CALL("PopInt64()");
    // Pushed as an int64 so all 64 bits survive, unlike PopInt.
    thread->Push(gmVariable::Int64(self->ReadInt64BE()));
    return GM_OK;
}

int gmPopFloat(gmThread* thread)
{
    STREAMER_CALL("PopFloat()");
    thread->PushFloat(self->ReadFloatBE());
    return GM_OK;
}

int gmPopDouble(gmThread* thread)
{
    STREAMER_CALL("PopDouble()");
    // Narrowed to a 32-bit float for the script, so the double's extra precision is lost.
    thread->PushFloat(f32(self->ReadDoubleBE()));
    return GM_OK;
}

int gmPopV2(gmThread* thread)
{
    STREAMER_CALL("PopV2()");
    const f32 x = self->ReadFloatBE();
    const f32 y = self->ReadFloatBE();
    // z is 0, matching PushV2, which writes only x and y.
    thread->PushVector3(x, y, 0.0f);
    return GM_OK;
}

int gmPopV3(gmThread* thread)
{
    STREAMER_CALL("PopV3()");
    f32 v[3];
    self->ReadV3(v);
    thread->PushVector3(v[0], v[1], v[2]);
    return GM_OK;
}

int gmPopV4(gmThread* thread)
{
    STREAMER_CALL("PopV4()");
    f32 v[4];
    self->ReadV4(v);
    gmUserObject* object = NewVector4ObjectOnThread(thread, v[0], v[1], v[2], v[3]);
    // The new vector4 object is wrapped as a GM_VEC4 variable before the push.
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(object)));
    return GM_OK;
}

int gmPopString(gmThread* thread)
{
    STREAMER_CALL("PopString()");
    std::string text;
    self->ReadString(text);
    // ReadString holds only the bytes that were present, so the size reflects the real data.
    thread->PushNewString(text.data(), i32(text.size()));
    return GM_OK;
}

int gmPopRawText(gmThread* thread)
{
    STREAMER_CALL("PopRawText( count )");
    i32 count;
    if (!args.Int(0, "count", count)) return GM_EXCEPTION;
    // Only the bytes present are reserved; a count past them reads them all.
    const u32 n = count <= 0 ? 0 : std::min(u32(count), self->BytesLeft());
    std::string text(n, '\0');
    if (n > 0) self->Read(text.data(), n);
    thread->PushNewString(text.data(), i32(n));
    return GM_OK;
}

int gmPopArray(gmThread* thread)
{
    STREAMER_CALL("PopArray( count, num_byte, array )");
    i32 byteCount, n;
    if (!args.Int(0, "count", byteCount) || !args.Int(1, "num_byte", n)) return GM_EXCEPTION;
    if (n < 1 || n > 4) return args.Error("num_byte must be in the ragne 1~4");
    // Never more elements than the bytes left can fill (the last one perhaps
    // in part).
    const u32 left = self->BytesLeft();
    // Example: count 12, num_byte 4, 5 bytes left gives min(3, 2) = 2 elements, and the second is
    // read from 1 real byte plus 3 zeros. count 10 gives 10 / 4 = 2.
    const i32 count = byteCount <= 0 ? 0 : i32(std::min<u32>(u32(byteCount / n), (left + u32(n) - 1) / u32(n)));
    gmUserArrayBase* array = nullptr;
    // An explicit null third argument counts as absent, so scripts can pass null to get a new
    // array.
    const bool given = args.Has(2) && !args.Arg(2).IsNull();
    if (given) {
        array = gmGetUserArray(args.Arg(2));
        if (!array) return args.Error("Expecting param 2 (array) as array");
        // A larger array is accepted; only its first count slots are overwritten.
        if (array->GetSize() < count) return args.Error("Array size is not enougth big");
    } else {
        array = NewVariableArray(thread->GetMachine(), count);
        if (!array) return args.Error("%d elements are too many for an array", count);
    }
    // Elements are decoded in turn through ReadElement, so the layout matches PushArray with the
    // same num_byte.
    for (i32 i = 0; i < count; ++i) array->SetAt(thread->GetMachine(), i, gmVariable::Int(ReadElement(self, n)));
    // Only a new array is pushed; a given one is filled in place and the call returns nothing.
    if (!given) thread->Push(array->AsVariable());
    return GM_OK;
}

int gmPopRawBuffer(gmThread* thread)
{
    STREAMER_CALL("PopRawBuffer( count )");
    const gmVariable count = args.Arg(0);
    // A non-int count, including a missing one, becomes -1 and reads every remaining byte.
    common::StrongHandle<RawBuffer> buffer(self->ReadRawBuffer(count.IsInt() ? count.m_int : -1));
    StrongWrapper<RawBuffer>::Push(thread, buffer.Get());
    return GM_OK;
}

#undef STREAMER_CALL

// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Numbers are written big-endian; a read past the end gives zeros. A write a
// memory streamer refuses (past its size limit) is an error and the call
// fails.

GM_DOC_TYPE_PAGE("BinaryStreamer", "saves",
                 "A stream of bytes in memory or in a file, written and read in order with the Push and Pop "
                 "methods: the form saves and snapshots take.",
                 "Made by `K.NewBinaryStreamerMemory()` or `K.NewBinaryStreamerFile()`, then opened with `OpenMemory` "
                 "or `OpenFile`; `Close` ends it, and it goes when the last value holding it is collected.",
                 "saves-and-packs.md");

// Shared parameter text for the three mode-taking rows; DOC_MODE_FAILS is appended to their
// descriptions.
#define DOC_MODE "mode: string -- \"READ\", \"WRITE\" or \"READ_WRITE\""
#define DOC_MODE_FAILS " Another mode is an error and the call fails."
// Each row gives a method's name, parameters, result and description, in the same order as
// kRecords.
const gmDocRow kStreamerDocs[] = {
    {"OpenFile", DOC_MODE "; path: string -- file path", "int -- 1 when opened",
     "Opens the file (a file streamer)." DOC_MODE_FAILS},
    {"OpenMemory", DOC_MODE, "int -- 1 when opened", "Opens an empty memory stream." DOC_MODE_FAILS},
    {"SetMode", DOC_MODE, "nothing", "Changes the access mode." DOC_MODE_FAILS},
    {"Close", "", "int -- 1 when closed", "Closes the stream."},
    {"IsEnd", "", "int -- 1 or 0", "Whether every byte has been read."},
    {"IsOpen", "", "int -- 1 or 0", "Whether the stream is open."},
    {"ByteSize", "", "int -- bytes", "The stream's size."},
    {"Tell", "", "int -- byte position", "Where the next read or write happens."},
    {"Seek", "position: int -- byte position", "int -- 1 when moved", "Moves the read and write position."},
    {"Resize", "size: int -- bytes", "nothing",
     "Sets the stream's size. A memory stream's size outside its limit is an error and the call fails."},
    {"ReadFileToMemory", "path: string -- file path", "int -- 1 when read, 0 (also for a file streamer)",
     "Replaces a memory stream's bytes with the file's."},
    {"WriteMemoryToFile", "path: string -- file path", "int -- 1 when written, 0 (also for a file streamer)",
     "Writes a memory stream's bytes as the file."},
    {"AppendMemoryToFile", "path: string -- file path; offset: int -- byte position in the file",
     "int -- 1 when written, 0 (also for a file streamer)", "Writes a memory stream's bytes into the file at the offset."},
    {"CompareFile", "streamer: BinaryStreamer -- the other stream", "int -- 1 or 0", "Whether both streams hold the same bytes."},
    {"PushChar", "value: int -- low 8 bits written", "nothing", "Writes one byte."},
    {"PushShort", "value: int -- low 16 bits written", "nothing", "Writes a 16-bit integer."},
    {"PushInt", "value: int -- the integer to write", "nothing", "Writes a 32-bit integer."},
    {"PushInt64", "value: int64 or int -- the integer to write", "nothing", "Writes a 64-bit integer. Another kind is an error and the call fails."},
    {"PushFloat", "val: float or int -- the number to write", "nothing", "Writes a 32-bit float."},
    {"PushDouble", "val: float or int -- an int is taken whole", "nothing", "Writes a 64-bit float."},
    {"PushV2", "vector: vector or vector4 -- the vector to write", "nothing", "Writes x and y as two floats."},
    {"PushV3", "vector: vector or vector4 -- the vector to write", "nothing", "Writes x, y and z as three floats."},
    {"PushV4", "vector: vector4 -- the vector to write", "nothing", "Writes the four floats. Another kind is an error and the call fails."},
    {"PushString", "text: string -- the text to write", "nothing", "Writes the text with its length, for `PopString`."},
    {"PushRawText", "text: string -- the first text to write; ...: string -- more texts", "nothing",
     "Writes the texts' bytes as they are (no length). Another kind is an error and the call fails."},
    {"PushRawTextNewLine", "", "nothing", "Writes a carriage return and a line feed."},
    {"PushArray", "array: array -- of ints; num_byte: int -- 1 to 4 bytes each", "nothing",
     "Writes every element in num_byte bytes (3: lowest byte first, else big-endian). Another kind is an error and "
     "the call fails."},
    {"PushRawBuffer", "buffer: RawBuffer -- the bytes to write", "nothing", "Writes the buffer's bytes."},
    {"PopChar", "", "int -- -128 to 127", "Reads one byte."},
    {"PopShort", "", "int", "Reads a 16-bit integer."},
    {"PopInt", "", "int", "Reads a 32-bit integer."},
    {"PopInt64", "", "int64", "Reads a 64-bit integer."},
    {"PopFloat", "", "float", "Reads a 32-bit float."},
    {"PopDouble", "", "float", "Reads a 64-bit float (given as a 32-bit float)."},
    {"PopV2", "", "vector -- z 0", "Reads two floats."},
    {"PopV3", "", "vector", "Reads three floats."},
    {"PopV4", "", "vector4", "Reads four floats."},
    {"PopString", "", "string", "Reads a text written by `PushString`."},
    {"PopRawText", "count: int -- bytes", "string", "Reads count bytes (fewer at the end) as text."},
    {"PopArray", "count: int -- bytes; num_byte: int -- 1 to 4 bytes each; array: array = null -- filled when given",
     "array or nothing -- a new array when none was given",
     "Reads count / num_byte integers. A num_byte outside 1-4 or a given array that is too small is an error and "
     "the call fails."},
    {"PopRawBuffer", "count: int = -1 -- bytes, negative for the rest", "RawBuffer", "Reads bytes into a new raw buffer."},
};
#undef DOC_MODE
#undef DOC_MODE_FAILS
GM_DOC_TYPE("BinaryStreamer", kStreamerDocs);

// NewBinaryStreamer is listed for K, but it is only registered as the type's constructor below and
// it makes nothing.
const gmDocRow kStreamerConstructorDocs[] = {
    {"NewBinaryStreamer", "", "nothing", "Makes nothing: use `NewBinaryStreamerMemory` or `NewBinaryStreamerFile`."},
    {"NewBinaryStreamerFile", "", "BinaryStreamer", "Makes a streamer of a file; open it with `OpenFile`."},
    {"NewBinaryStreamerMemory", "", "BinaryStreamer", "Makes a streamer in memory; open it with `OpenMemory`."},
};
GM_DOC_TABLE("K", kStreamerConstructorDocs);

// Pairs the script name with the gm-prefixed function of the same name, so each record needs a
// matching function in this file.
#define STREAMER_METHOD(name) GM_BIND_METHOD_RECORD(#name, gm##name)

// The methods scripts can call on a streamer; a function left out of this list cannot be reached
// even when it is documented.
const gmBindingRecord kRecords[] = {
    STREAMER_METHOD(OpenFile),
    STREAMER_METHOD(OpenMemory),
    STREAMER_METHOD(SetMode),
    STREAMER_METHOD(Close),
    STREAMER_METHOD(IsEnd),
    STREAMER_METHOD(IsOpen),
    STREAMER_METHOD(ByteSize),
    STREAMER_METHOD(Tell),
    STREAMER_METHOD(Seek),
    STREAMER_METHOD(Resize),
    STREAMER_METHOD(ReadFileToMemory),
    STREAMER_METHOD(WriteMemoryToFile),
    STREAMER_METHOD(AppendMemoryToFile),
    STREAMER_METHOD(CompareFile),
    STREAMER_METHOD(PushChar),
    STREAMER_METHOD(PushShort),
    STREAMER_METHOD(PushInt),
    STREAMER_METHOD(PushInt64),
    STREAMER_METHOD(PushFloat),
    STREAMER_METHOD(PushDouble),
    STREAMER_METHOD(PushV2),
    STREAMER_METHOD(PushV3),
    STREAMER_METHOD(PushV4),
    STREAMER_METHOD(PushString),
    STREAMER_METHOD(PushRawText),
    STREAMER_METHOD(PushRawTextNewLine),
    STREAMER_METHOD(PushArray),
    STREAMER_METHOD(PushRawBuffer),
    STREAMER_METHOD(PopChar),
    STREAMER_METHOD(PopShort),
    STREAMER_METHOD(PopInt),
    STREAMER_METHOD(PopInt64),
    STREAMER_METHOD(PopFloat),
    STREAMER_METHOD(PopDouble),
    STREAMER_METHOD(PopV2),
    STREAMER_METHOD(PopV3),
    STREAMER_METHOD(PopV4),
    STREAMER_METHOD(PopString),
    STREAMER_METHOD(PopRawText),
    STREAMER_METHOD(PopArray),
    STREAMER_METHOD(PopRawBuffer),
};
// The count is derived from the array, so adding a record needs no other change.
const gmBindingClass kClass = {"BinaryStreamer", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterBinaryStreamerLib(gmMachine* machine)
{
    // gmNewBinaryStreamer is the type's own constructor; it pushes nothing.
    StrongWrapper<BinaryStreamer>::Register(machine, kClass, &gmNewBinaryStreamer);
    static const gmFunctionEntry kConstructors[] = {
        {"NewBinaryStreamerFile", &gmNewBinaryStreamerFile, nullptr},
        {"NewBinaryStreamerMemory", &gmNewBinaryStreamerMemory, nullptr},
    };
    // The 2 must match the number of entries in kConstructors.
    machine->AddFunctionTable(kConstructors, 2, "K");
}

}  // namespace varrow_misc

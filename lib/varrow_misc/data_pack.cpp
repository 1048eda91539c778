/*
 * Turns one script value into a data pack and back, and gives scripts four byte-buffer functions
 * in the K table. PackScriptValue serializes the value, deflates it at level 9, writes the CRC-32
 * of the compressed bytes big-endian in front and scrambles the whole pack with its own length.
 * UnpackScriptValue undoes these steps in reverse order: it unscrambles, checks the CRC, inflates
 * up to kMaxPackedValueSize and deserializes. EncryptData builds a different layout: the CRC of
 * the plain bytes, with only the bytes after it scrambled.
 */
#include "lib/varrow_misc/data_pack.h"

#include <zlib.h>

#include <cstring>

#include "engine/core/scrambler.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/raw_buffer.h"
#include "lib/varrow_misc/script_value_serializer.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace varrow_misc {

// zlib's crc32 takes a uInt length, so the input is fed in steps of at most 2^30 bytes, each
// continuing from the last result; a 3 GiB count makes three calls.
u32 Crc32(const void* bytes, size_t count, u32 crc)
{
    const u8* p = static_cast<const u8*>(bytes);
    uLong c = crc;
    while (count > 0) {
        const uInt step = uInt(std::min<size_t>(count, 1u << 30));
        c = crc32(c, p, step);
        p += step;
        count -= step;
    }
    return u32(c);
}

void ScrambleBuffer(void* bytes, u32 length) { orm::ScrambleBufferBytes(static_cast<u8*>(bytes), length); }

bool ZlibCompress(const void* source, u32 sourceSize, void* destination, u32* destinationSize, i32 level)
{
    z_stream z{};
    // A failed init still leaves *destinationSize at 0, the same as any other failure.
    if (deflateInit(&z, level) != Z_OK) {
        *destinationSize = 0;
        return false;
    }
    // Level 9 looks at up to 4096 earlier matches per position; on the
    // regular records of serialized values that takes ten times as long as
    // 128 and compresses no better (the output is a zlib stream either way).
    if (level == 9) deflateTune(&z, 32, 258, 258, 128);
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.avail_in = sourceSize;
    z.next_out = static_cast<Bytef*>(destination);
    z.avail_out = *destinationSize;
    // Everything must go out in one Z_FINISH call: when the output does not fit in
    // *destinationSize, deflate stops short of Z_STREAM_END and the call fails.
    const bool ok = deflate(&z, Z_FINISH) == Z_STREAM_END;
    *destinationSize = ok ? u32(z.total_out) : 0;
    deflateEnd(&z);
    return ok;
}

bool ZlibInflateTo(const void* source, u32 sourceSize, u32 limit, std::vector<u8>& out)
{
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    z.avail_in = sourceSize;
    // Grows by doubling from a guess, never past the limit.
    size_t size = std::min<size_t>(limit, std::max<size_t>(size_t(sourceSize) * 4, 4096));
    int result = Z_OK;
    for (;;) {
        out.resize(size);
        // Resizing may move the vector, so the output pointer is set again at total_out on every
        // pass.
        z.next_out = out.data() + z.total_out;
        z.avail_out = uInt(size - z.total_out);
        result = inflate(&z, Z_FINISH);
        if (result == Z_STREAM_END) break;
        // Out of room (Z_BUF_ERROR with output full, or Z_OK): grow; otherwise damaged or cut short.
        if ((result != Z_BUF_ERROR && result != Z_OK) || z.avail_out != 0 || size >= limit) break;
        size = std::min<size_t>(size_t(limit), size * 2);
    }
    const bool ok = result == Z_STREAM_END;
    // On failure out is left empty; on success it is trimmed to the inflated size.
    out.resize(ok ? size_t(z.total_out) : 0);
    inflateEnd(&z);
    return ok;
}

BinaryStreamerMemory* PackScriptValue(gmMachine* machine, const gmVariable& value, std::string* error)
{
    // The streamer is always returned, holding no bytes when the value cannot be packed; the
    // caller gets the pointer.
    BinaryStreamerMemory* streamer = new BinaryStreamerMemory();
    std::vector<u8> serialized;
    {
        ScriptValueSerializer serializer(false);
        serializer.SerializeTo(machine, value, serialized, error);
    }
    std::vector<u8> pack;
    // An empty serialization or one above kMaxPackedValueSize leaves pack empty.
    if (!serialized.empty() && serialized.size() <= kMaxPackedValueSize) {
        // Room for zlib's worst case: every value that is written packs.
        const uLong bound = compressBound(uLong(serialized.size()));
        pack.resize(4 + size_t(bound));
        u32 compressed = u32(bound);
        if (ZlibCompress(serialized.data(), u32(serialized.size()), pack.data() + 4, &compressed, 9)) {
            pack.resize(4 + size_t(compressed));
            const u32 crc = Crc32(pack.data() + 4, compressed);
            // The CRC covers only the compressed bytes and is taken before scrambling; the
            // scramble then covers all bytes, CRC included, keyed by the full length.
            for (int i = 0; i < 4; ++i) pack[size_t(i)] = u8(crc >> (24 - 8 * i));
            ScrambleBuffer(pack.data(), u32(pack.size()));
        } else {
            pack.clear();
        }
    }
    streamer->OpenMemory(BinaryStreamer::kReadWrite, &pack);
    // Seeking to the end leaves the streamer standing after its contents.
    streamer->Seek(streamer->ByteSize());
    return streamer;
}

i32 UnpackScriptValue(gmMachine* machine, BinaryStreamerMemory& streamer, gmVariable& out)
{
    const std::span<u8> bytes = streamer.MutableBytes();
    const size_t n = bytes.size();
    // Four CRC bytes plus at least one compressed byte are needed. This check comes before the
    // unscramble, so a short buffer is left as it was.
    if (n < 5) return kUnpackFailed;
    // From here on the streamer's bytes stay unscrambled, whatever the result.
    ScrambleBuffer(bytes.data(), u32(n));
    const u32 stored = u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
    // The seek comes before any later return, so every outcome past this point leaves the streamer
    // at its end.
    streamer.Seek(u32(n));
    if (Crc32(bytes.data() + 4, n - 4) != stored) return kUnpackBadChecksum;
    std::vector<u8> inflated;
    if (!ZlibInflateTo(bytes.data() + 4, u32(n - 4), kMaxPackedValueSize, inflated)) return kUnpackFailed;
    ScriptValueSerializer serializer(false);
    const gmVariable value = serializer.DeserializeFrom(machine, inflated.data(), inflated.size());
    // A null result from the deserializer counts as failure.
    if (value.IsNull()) return kUnpackFailed;
    gmTableObject* table = machine->NewTable();
    table->SetByName(machine, "data", value);
    // The CRC is cast to i32, so a stored value with its top bit set shows as a negative int.
    table->SetByName(machine, "checksum", gmVariable::Int(i32(stored)));
    out = gmVariable::Table(table);
    return kUnpackOk;
}

bool DecryptInPlace(u8* bytes, size_t count)
{
    ScrambleBuffer(bytes, u32(count));
    // The scramble runs before the length check, so even 1 to 3 bytes are changed in place.
    if (count < 4) return false;
    const u32 stored = u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
    return Crc32(bytes + 4, count - 4) == stored;
}

namespace {

void PushBuffer(gmThread* thread, std::vector<u8> bytes)
{
    common::StrongHandle<RawBuffer> buffer(new RawBuffer(std::move(bytes)));
    StrongWrapper<RawBuffer>::Push(thread, buffer.Get());
}

#define BUFFER_ARG(signature)                             \
    gmBindArgs args(thread, GM_BIND_SITE(signature));     \
    RawBuffer* source = nullptr;                          \
    if (!args.Object(0, "buffer", source)) return GM_EXCEPTION

int gmGZipDeflate(gmThread* thread)
{
    BUFFER_ARG("GZipDeflate( buffer )");
    // Returning without a push gives the script null.
    if (source->Size() == 0) return GM_OK;
    // The output has room only for as many bytes as the input, so a result that does not fit makes
    // ZlibCompress fail and the call return null.
    std::vector<u8> out(source->Size());
    u32 size = source->Size();
    if (!ZlibCompress(source->Data(), source->Size(), out.data(), &size, 9)) return GM_OK;
    out.resize(size);
    PushBuffer(thread, std::move(out));
    return GM_OK;
}

int gmGZipInflate(gmThread* thread)
{
    BUFFER_ARG("GZipInflate( buffer, maximum )");
    if (source->Size() == 0) return GM_OK;
    const gmVariable maximum = args.Arg(1);
    // With no positive int maximum, a 1000-byte buffer may inflate to 4000 bytes. Either limit is
    // then capped at kMaxPackedValueSize, so the u32 cast below cannot truncate.
    u64 limit = maximum.IsInt() && maximum.m_int > 0 ? u64(maximum.m_int) : u64(source->Size()) * 4;
    limit = std::min<u64>(limit, kMaxPackedValueSize);
    std::vector<u8> out;
    if (!ZlibInflateTo(source->Data(), source->Size(), u32(limit), out)) return GM_OK;
    PushBuffer(thread, std::move(out));
    return GM_OK;
}

// The CRC of the plain bytes, then the bytes scrambled with their own length;
// the argument is left as it was.
int gmEncryptData(gmThread* thread)
{
    BUFFER_ARG("EncryptData( buffer )");
    const u32 n = source->Size();
    if (n == 0) return GM_OK;
    std::vector<u8> out(size_t(n) + 4);
    const u32 crc = Crc32(source->Data(), n);
    // The CRC is of the plain source bytes, and only the n copied bytes are scrambled, keyed by n
    // rather than n + 4.
    for (int i = 0; i < 4; ++i) out[size_t(i)] = u8(crc >> (24 - 8 * i));
    std::memcpy(out.data() + 4, source->Data(), n);
    ScrambleBuffer(out.data() + 4, n);
    PushBuffer(thread, std::move(out));
    return GM_OK;
}

// Unscrambles the whole buffer in place (a data pack's layout); 1 when its
// first four bytes are the CRC of the rest.
int gmDecryptData(gmThread* thread)
{
    BUFFER_ARG("DecryptData( buffer )");
    std::vector<u8>& b = source->Bytes();
    if (b.empty()) return GM_OK;
    // The buffer has been unscrambled in place whether 1 or 0 is pushed.
    thread->PushInt(DecryptInPlace(b.data(), b.size()) ? 1 : 0);
    return GM_OK;
}

#undef BUFFER_ARG

}  // namespace

void RegisterDataPackBufferFunctions(gmMachine* machine)
{
    static const gmFunctionEntry kFunctions[] = {
        {"GZipDeflate", &gmGZipDeflate, nullptr},
        {"GZipInflate", &gmGZipInflate, nullptr},
        {"EncryptData", &gmEncryptData, nullptr},
        {"DecryptData", &gmDecryptData, nullptr},
    };
    // The functions are registered under the K table.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// Each row gives the function's name, its parameters, its result and a description for the K
// documentation.
const gmDocRow kDataPackBufferDocs[] = {
    {"GZipDeflate", "buffer: RawBuffer -- the bytes to compress", "RawBuffer or null -- a zlib stream",
     "The bytes compressed (zlib, level 9); null for an empty buffer or when the result would not be smaller than "
     "the buffer. A value of another kind is an error and the call fails."},
    {"GZipInflate",
     "buffer: RawBuffer -- a zlib stream; maximum: int = 0 -- the largest result in bytes, 0 or less for four times "
     "the buffer's size (never above 64 MiB)",
     "RawBuffer or null -- the bytes unpacked",
     "Unpacks a zlib stream; null for an empty buffer, damaged data or a result larger than the maximum. A buffer of "
     "another kind is an error and the call fails."},
    {"EncryptData", "buffer: RawBuffer -- the bytes to scramble", "RawBuffer or null -- 4 more bytes than the buffer",
     "A new buffer: the CRC-32 of the bytes (big-endian), then the bytes scrambled; the argument is unchanged. Null "
     "for an empty buffer; a value of another kind is an error and the call fails."},
    {"DecryptData", "buffer: RawBuffer -- in the data pack layout", "int or null -- 1 checksum right, 0 wrong",
     "Unscrambles the whole buffer in place and checks that its first four bytes are the CRC-32 of the rest (the "
     "layout of a data pack, not the one `EncryptData` makes). Null for an empty buffer; a value of another kind is "
     "an error and the call fails."},
};
GM_DOC_TABLE("K", kDataPackBufferDocs);

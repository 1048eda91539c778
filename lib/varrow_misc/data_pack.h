// The data pack: one script value serialized, zlib-compressed (level 9),
// led by the CRC-32 of the compressed bytes (big-endian) and scrambled as a
// whole with ScrambleBuffer over the pack's length. No other header: a
// pack's length is its container's.
//
// Also the building blocks that other stored formats share (zlib in one
// call, CRC-32, the length-keyed scrambler) and the checksummed layout of
// EncryptData: the CRC-32 of the plain bytes (not scrambled), then the bytes
// scrambled with their own length.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "script/gmVariable.h"

class gmMachine;

namespace varrow_misc {

class BinaryStreamerMemory;

// The largest value a pack holds, serialized: larger values pack to nothing,
// and unpacking inflates no further.
constexpr u32 kMaxPackedValueSize = 64u << 20;

// zlib's CRC-32, started from crc.
u32 Crc32(const void* bytes, size_t count, u32 crc = 0);
// The length-keyed scrambler: the same call scrambles and unscrambles.
void ScrambleBuffer(void* bytes, u32 length);

// Deflate at level into destination (at most *destinationSize bytes); on
// success *destinationSize is the compressed size, on failure 0.
bool ZlibCompress(const void* source, u32 sourceSize, void* destination, u32* destinationSize, i32 level);
// Inflates a whole zlib stream into out, which grows up to limit bytes.
// False when the stream is damaged, cut short or would pass the limit.
bool ZlibInflateTo(const void* source, u32 sourceSize, u32 limit, std::vector<u8>& out);

// A new streamer holding the pack of the value; empty when the value
// serializes to more than kMaxPackedValueSize bytes. error names a value that
// has no writer (written as null).
BinaryStreamerMemory* PackScriptValue(gmMachine* machine, const gmVariable& value, std::string* error = nullptr);

enum UnpackResult_e : i32 {
    kUnpackOk = 0,
    kUnpackFailed = 254,    // under 5 bytes, not inflatable, or no value
    kUnpackBadChecksum = 255,
};
// Unscrambles the streamer's bytes in place (it keeps them unscrambled, and
// stands at its end) and reads the value. On success out is a new table
// {data = the value, checksum = the stored CRC-32 as an int}.
i32 UnpackScriptValue(gmMachine* machine, BinaryStreamerMemory& streamer, gmVariable& out);

// DecryptData's check: unscrambles the bytes in place over their whole
// length (a data pack's layout); true when the first four are the CRC-32 of
// the rest (false for fewer than 4 bytes).
bool DecryptInPlace(u8* bytes, size_t count);

// GZipDeflate, GZipInflate, EncryptData and DecryptData in K.
void RegisterDataPackBufferFunctions(gmMachine* machine);

}  // namespace varrow_misc

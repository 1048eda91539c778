// The cloud auto-save of the store: one fixed 65,536-byte payload in the
// user's remote storage, the file "autosave.savebin" of 65,540 bytes (the
// CRC-32 of the payload, most significant byte first, then the payload
// scrambled with the length-keyed scrambler). Scripts hand over an array of
// numbers (one little-endian 32-bit int each: ints as they are, floats and
// vectors' first components truncated, anything else 0) or a RawBuffer.
//
// The functions of KSteam work synchronously: the in-progress queries are
// always 0. A save that could not be written sets the last error to -4 until
// it is cleared; a load that fails (no storage, a missing file, a file of
// another size, a checksum mismatch) returns -4 and leaves its argument as
// it was.
#pragma once
#include "engine/core/types.h"

class gmMachine;

namespace varrow_steam {

constexpr u32 kAutoSavePayloadSize = 65536;
constexpr u32 kAutoSaveFileSize = kAutoSavePayloadSize + 4;
constexpr const char* kAutoSaveFileName = "autosave.savebin";
constexpr i32 kAutoSaveLoadFailed = -4;

void RegisterCloudAutoSaveLibrary(gmMachine* machine);

}  // namespace varrow_steam

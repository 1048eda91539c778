// The script type "RawBuffer" (constructor K.NewRawBuffer) and the file
// utility functions of the table K: FileExists, HDDFreeSpace, HDDFileSize,
// GetDirectoryEntries, IsDirectoryExists, GetFileHash and GetMapRawData,
// with the raw-buffer functions of the data pack (GZipDeflate, GZipInflate,
// EncryptData, DecryptData).
#pragma once
#include "engine/core/types.h"

class gmMachine;

namespace varrow_misc {

class RawBuffer;

void RegisterRawBufferLib(gmMachine* machine);
void RegisterFileUtilityLib(gmMachine* machine);

// The 32-bit FNV-1 hash of a file of 1 to 65,536 bytes (path mapped first);
// 0 for an empty, larger or unreadable file.
i64 FileHash(const char* path);
// A host file read whole, or null. One larger than a RawBuffer may be
// (1 GiB) is not read: tooLarge (when given) is then its size, else 0; nor
// is one no memory can be had for: noRoom (when given) is then its size.
RawBuffer* ReadHostFile(const char* hostPath, u64* tooLarge = nullptr, u64* noRoom = nullptr);

}  // namespace varrow_misc

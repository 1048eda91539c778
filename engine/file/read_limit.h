// How much of one outside file a reader may hold in memory, and the words of
// the line said for a file larger than its reader takes. Each reader has a cap
// that fits what it holds (a font, a table, a picture), at most
// kMaxWholeFileBytes, checked from the file's size before anything is
// allocated for it.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace orm {

// No reader holds more of one file than this.
constexpr u64 kMaxWholeFileBytes = u64(1) << 30;

// A size as a line gives it: "64 MiB", "4 KiB", else "1000 bytes".
std::string ShownByteCount(u64 bytes);

// Why a file is not read: "it is 3221225472 bytes, more than the 64 MiB a
// font file may be" (what: "a font file").
std::string TooLargeReason(u64 size, u64 limit, const char* what);

// Why a gzip-compressed file is not taken: "it inflates past the 64 MiB a
// table may be" (what: "a table").
std::string InflatesPastReason(u64 limit, const char* what);

// Why a file within its reader's limit is not read: the memory to hold it
// could not be had. "it is 629145600 bytes, too large to hold in memory".
std::string NoRoomReason(u64 size);
// The same for a gzip-compressed file whose inflated data no room could be
// had for: "it inflates to at least 6291456 bytes, too large to hold in
// memory".
std::string InflatesPastRoomReason(u64 inflated);

}  // namespace orm

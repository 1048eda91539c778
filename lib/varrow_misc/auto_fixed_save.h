// The auto-fixed save game: the functions of K that hand one save buffer at a
// time to the engine's save-data manager (file "MARROWBRIGHTSAVEGAME" in the
// folder "Marrowbright", compression level 4) and report progress, the last
// error (-1: none since the last clear) and the space needed; the save-data
// file list; and the cloud copy's state, which nothing fills yet.
//
// A save buffer is 32 reserved bytes (zero) followed by the payload.
#pragma once
#include <string>

#include "engine/core/types.h"

class gmMachine;

namespace varrow_misc {

// The packed date-time of a cloud copy (reserved bytes 24 to 31, a 64-bit
// number) formatted with each "%s" of the format taking, in turn, the day,
// month, year, hour, minute and second ("%%" is one "%"; other conversions
// stand as they are). Every one but the year has two digits.
std::string FormatCloudSaveDateTime(const std::string& format, u64 packed);

// Creates the descriptor and the cloud state and registers the functions.
void RegisterAutoFixedSaveGameLib(gmMachine* machine);
// Drops the buffers the descriptor and the cloud state hold (scripting teardown).
void ReleaseAutoFixedSaveGame();

}  // namespace varrow_misc

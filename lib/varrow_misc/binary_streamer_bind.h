// The script type "BinaryStreamer" with its constructors K.NewBinaryStreamer
// (which makes nothing: the base type cannot be made),
// K.NewBinaryStreamerFile and K.NewBinaryStreamerMemory.
#pragma once

class gmMachine;

namespace varrow_misc {

void RegisterBinaryStreamerLib(gmMachine* machine);

}  // namespace varrow_misc

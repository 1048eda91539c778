// Tile world snapshots: the header, the counts and every record.
#include <vector>

#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "tests/fuzz/fuzz_harness.h"

FUZZ_HARNESS {
    std::vector<u8> bytes(data, data + size);
    varrow_misc::BinaryStreamerMemory streamer;
    streamer.OpenMemory(varrow_misc::BinaryStreamerMemory::kRead, &bytes);
    kiln::TileSerializer serializer;
    serializer.Deserialize(streamer, nullptr);
    return 0;
}

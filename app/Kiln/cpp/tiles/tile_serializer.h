// kiln::TileSerializer: the tile world's snapshot. A snapshot holds the
// world's size, random seed and ground surface height, its ground objects
// (soil, rich and dense soil, stone, crystal, spawner, diamond), the water
// levels and the poison-gas levels, all big-endian:
//
//   0  i16 width, i16 height (logical tiles without the margin)
//   4  i32 random seed          8  f32 ground surface height
//   12 i32 total size (bytes from 0 to the end of the gas records)
//   16 i32 object count N, 20 i32 water count M, 24 i32 gas count G
//   28 N x 8 bytes: the object's flags word, then its origin tile index
//      M x 4 bytes: level << 28 | tile index;  G x 4 bytes: level << 24 | tile index
//
// Reading builds a new world: crystals are not placed but listed, a record
// on a tile that already holds an object is skipped, and an area picture
// beside the given image path assigns area ids. A snapshot is outside input:
// one that does not hold together (a size no world may have, counts the bytes
// do not hold, an index off the grid) gives no world and a logged error. The
// format has no checksum, so nothing else can be told: a size within the
// limits, the seed, the ground height and each record are taken as they stand.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace varrow_misc {
class BinaryStreamer;
}

namespace kiln {

class TileWorldPhysical;

class TileSerializer : public common::StrongHandledObject<TileSerializer> {
public:
    static constexpr u32 kHeaderSize = 28;

    // The largest side, in logical tiles without the margin, a snapshot holds.
    static constexpr i32 kMaxSide = 32767;

    // Appends a snapshot at the streamer's position, leaving it at the end.
    // A world the format cannot hold (a side above kMaxSide, a ground object
    // whose origin tile lies off the grid) is refused with a logged error and
    // false before anything is written; false too when the streamer refuses
    // a write.
    static bool Serialize(varrow_misc::BinaryStreamer& streamer, const TileWorldPhysical& world);
    // Reads one snapshot from the streamer's position and builds its world;
    // refills the crystal tiles and the area colour keys. Null for a bad
    // snapshot (the position is then undefined).
    common::StrongHandle<TileWorldPhysical> Deserialize(varrow_misc::BinaryStreamer& streamer,
                                                        const char* imagePath);

    i32 GetAreaIdCount() const { return i32(m_areaColorKeys.size()); }
    // The colour of an area id; 0 for an id outside the keys.
    u32 GetAreaIdColorKey(i32 id) const { return u32(id) < m_areaColorKeys.size() ? m_areaColorKeys[u32(id)] : 0; }
    const std::vector<TilePoint>& GetCrystalTiles() const { return m_crystalTiles; }

private:
    std::vector<TilePoint> m_crystalTiles;
    std::vector<u32> m_areaColorKeys{0xFFFFFFFFu};
};

}  // namespace kiln

// The tile world's script library: the seven tile script types (world,
// map-image generator, drawer, tile lists, tile-object ids, inside decoration,
// snapshots), the tables TileWorld, TileDrawer and TileIndices, and the tile
// constants.
#pragma once

class gmMachine;

namespace kiln {

void RegisterTileWorldLibrary(gmMachine* machine);

}  // namespace kiln

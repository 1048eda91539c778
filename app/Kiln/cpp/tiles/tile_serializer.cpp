/*
 * Writes a tile world as a big-endian snapshot and builds a new world from one. Serialize checks
 * everything it must before writing: the size, every kept object's origin tile, and the total byte
 * count. It then writes a header with zeroed totals and the object, water and gas records, and
 * finally seeks back to fill in the totals. Deserialize checks the header counts against the
 * declared total and the bytes present, creates the world, and replays each record,
 * bounds-checking its tile index. It then applies the optional area picture. The crystal list and
 * area colour keys are reset at the start of each Deserialize and read afterwards through the
 * getters.
 */
#include "app/Kiln/cpp/tiles/tile_serializer.h"

#include <cstdint>

#include "app/Kiln/cpp/tiles/tile_map_image.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/debug_printf.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/binary_streamer.h"

namespace kiln {

namespace {

bool IsKeptType(u32 type)
{
    // The kept types are the range from kTileTypeSoil to kTileTypeSpawner plus kTileTypeDiamond.
    // Objects of other types are neither counted nor written.
    return (type >= kTileTypeSoil && type <= kTileTypeSpawner) || type == kTileTypeDiamond;
}

// Area ids from the picture beside imagePath, one pixel a playable logical
// tile in the loader's order; pixels the picture lacks count as white.
void ReadAreaImage(TileWorldPhysical& world, const char* imagePath, std::vector<u32>& colorKeys)
{
    // Only white is listed until a picture is read, and an early return keeps it that way.
    colorKeys.assign(1, AreaIdMap::kWhite);
    if (!imagePath) return;
    // The file layer maps virtual paths itself.
    const std::string path = AreaImagePath(imagePath);
    if (!varrow_io::File::Exists(path.c_str())) return;
    MapImagePixels area;
    if (!LoadMapImagePixels(path.c_str(), area)) return;
    AreaIdMap ids;
    const i32 w = world.GetLogical().GetWidth(), h = world.GetLogical().GetHeight();
    size_t k = 0;
    // Walks the logical grid inside its one-tile margin, row by row, so pixel k belongs to the
    // k-th playable logical tile.
    for (i32 ly = 1; ly <= h - 2; ++ly)
        for (i32 lx = 1; lx <= w - 2; ++lx, ++k)
            AreaIdMap::Apply(world, lx, ly, ids.IdOf(k < area.keys.size() ? area.keys[k] : AreaIdMap::kWhite));
    colorKeys = ids.Colours();
}

}  // namespace

bool TileSerializer::Serialize(varrow_misc::BinaryStreamer& s, const TileWorldPhysical& world)
{
    // Everything the format cannot hold is refused before a byte is written,
    // so that what is written always reads back.
    const i32 logicalW = world.GetLogical().GetWidth() - 2, logicalH = world.GetLogical().GetHeight() - 2;
    if (logicalW > kMaxSide || logicalH > kMaxSide) {
        DebugPrintf("tile snapshot: a %d x %d world is larger than a snapshot holds (%d tiles a side)\n", logicalW,
                    logicalH, kMaxSide);
        return false;
    }
    const i32 width = world.GetWidth(), height = world.GetHeight();
    const f32 inverse = world.GetInverseTileSize();
    i64 objects = 0;
    bool offGrid = false;
    // Counts kept objects using the same truncated tile math as the writing pass below, so the
    // count in the header matches the records written. After the first off-grid object, later
    // records are skipped.
    world.ForEachListedRecord([&](const TileObjectInfo& r) {
        if (offGrid || !IsKeptType(r.Type())) return;
        const i32 x = TruncToInt(r.posX * inverse), y = TruncToInt(r.posY * inverse);
        if (x < 0 || x >= width || y < 0 || y >= height) {
            DebugPrintf("tile snapshot: object %u of type %u lies at tile (%d, %d), off the %d x %d grid; no snapshot "
                        "is written\n",
                        r.Id(), r.Type(), x, y, width, height);
            offGrid = true;
        }
        ++objects;
    });
    if (offGrid) return false;

    // Water is looked for over the whole grid, not only over the ranges the
    // water pass keeps: the records come in the same order, and no level is
    // lost should a range have missed a cell.
    const WaterGrid& water = world.GetWater();
    const PhysicalTile* tiles = world.GetTiles();
    i64 waters = 0, gases = 0;
    for (i32 i = 0; i < world.GetTileCount(); ++i) {
        // Only the bits above the low four of a water cell count as its level; a cell with just
        // low bits set is not written.
        if (water.GetCells()[i] >> 4) ++waters;
        if (tiles[i].poisonGas) ++gases;
    }
    // Header plus 8 bytes per object and 4 per water or gas record. Three objects, two waters and
    // one gas give 28 + 24 + 8 + 4 = 64. The total must fit the i32 written into the header and
    // the streamer's limit from its current position.
    const i64 total = i64(kHeaderSize) + 8 * objects + 4 * waters + 4 * gases;
    if (total > i64(INT32_MAX) || u64(s.Tell()) + u64(total) > varrow_misc::BinaryStreamer::kMaxMemorySize) {
        DebugPrintf("tile snapshot: %lld bytes are more than a snapshot holds\n", static_cast<long long>(total));
        return false;
    }

    bool ok = true;
    const u32 start = s.Tell();
    ok &= s.WriteInt16BE(i16(logicalW));
    ok &= s.WriteInt16BE(i16(logicalH));
    ok &= s.WriteInt32BE(world.GetRandomSeed());
    ok &= s.WriteFloatBE(world.GetGroundSurfaceHeight());
    const u32 countPos = s.Tell();
    // Placeholders for the total and the three counts, which are only known once the records are
    // written.
    for (int i = 0; i < 4; ++i) ok &= s.WriteInt32BE(0);

    world.ForEachListedRecord([&](const TileObjectInfo& r) {
        if (!IsKeptType(r.Type())) return;
        const i32 index = TruncToInt(r.posY * inverse) * width + TruncToInt(r.posX * inverse);
        // The flags word goes in the high 32 bits and the origin tile index in the low 32.
        ok &= s.WriteInt64BE(i64((u64(r.flags) << 32) | u32(index)));
    });
    for (i32 y = 0; y < height; ++y)
        for (i32 x = 0; x < width; ++x) {
            const u32 level = water.Cell(x, y) >> 4;
            // The level takes the top 4 bits and the tile index the low 28.
            if (level != 0) ok &= s.WriteInt32BE(i32((level << 28) | (u32(world.Index(x, y)) & 0x0FFFFFFF)));
        }
    for (i32 i = 0; i < world.GetTileCount(); ++i)
        if (tiles[i].poisonGas != 0) ok &= s.WriteInt32BE(i32((u32(tiles[i].poisonGas) << 24) | (u32(i) & 0xFFFFFF)));

    const u32 end = s.Tell();
    // Fills the placeholders at offset 12, then returns to the end so the streamer is left after
    // the snapshot. A failed write clears ok, but the writes that follow still run.
    ok &= s.Seek(countPos);
    ok &= s.WriteInt32BE(i32(end - start));
    ok &= s.WriteInt32BE(i32(objects));
    ok &= s.WriteInt32BE(i32(waters));
    ok &= s.WriteInt32BE(i32(gases));
    ok &= s.Seek(end);
    if (!ok) DebugPrintf("tile snapshot: the streamer did not take the whole snapshot\n");
    return ok;
}

common::StrongHandle<TileWorldPhysical> TileSerializer::Deserialize(varrow_misc::BinaryStreamer& s,
                                                                    const char* imagePath)
{
    // Both outputs are reset first, so a failed read leaves no crystals and only white.
    m_crystalTiles.clear();
    m_areaColorKeys.assign(1, AreaIdMap::kWhite);
    const u32 left = s.BytesLeft();
    // The remaining length is checked before any header field is read; the eight fields take
    // exactly kHeaderSize bytes.
    if (left < kHeaderSize) {
        DebugPrintf("tile snapshot: %u bytes, fewer than its header\n", left);
        return {};
    }
    const i32 w = s.ReadInt16BE();
    const i32 h = s.ReadInt16BE();
    const i32 seed = s.ReadInt32BE();
    const f32 ground = s.ReadFloatBE();
    const i32 total = s.ReadInt32BE();
    const i32 n = s.ReadInt32BE();
    const i32 m = s.ReadInt32BE();
    const i32 g = s.ReadInt32BE();
    if (!TileWorldPhysical::IsValidSize(w, h)) {
        DebugPrintf("tile snapshot: no world is %d x %d tiles\n", w, h);
        return {};
    }
    // Computed in 64 bits so that huge counts cannot overflow. Matching both the declared total
    // and the bytes present keeps every record read inside the data; for example, n = 1, m = 0, g
    // = 0 requires a total of 36.
    const i64 expected = i64(kHeaderSize) + 8 * i64(n) + 4 * i64(m) + 4 * i64(g);
    if (n < 0 || m < 0 || g < 0 || expected != total || expected > i64(left)) {
        DebugPrintf("tile snapshot: counts %d, %d and %d do not fit its size %d and the %u bytes present\n", n, m, g,
                    total, left);
        return {};
    }
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(w, h, seed));
    if (!world) return {};
    world->SetGroundSurfaceHeight(ground);
    const i32 width = world->GetWidth();
    const u32 tileCount = u32(world->GetTileCount());
    // Each record's index is checked before use. Any failure drops the crystals listed so far and
    // returns no world.
    auto offGrid = [&](const char* what, u32 index) {
        DebugPrintf("tile snapshot: %s at tile %u, off the %d x %d grid\n", what, index, width, world->GetHeight());
        m_crystalTiles.clear();
        return common::StrongHandle<TileWorldPhysical>();
    };

    for (i32 i = 0; i < n; ++i) {
        const u64 record = u64(s.ReadInt64BE());
        const u32 flags = u32(record >> 32), index = u32(record);
        if (index >= tileCount) return offGrid("an object", index);
        const u32 type = flags & 15;
        // The tile index splits by the world's width: with width 100, index 205 is tile (5, 2).
        const i32 x = i32(index % u32(width)), y = i32(index / u32(width));
        if (type == kTileTypeCrystal) {
            m_crystalTiles.push_back({x, y});
        } else if (IsKeptType(type) && world->IsTileEmpty(x, y)) {
            const u32 id = world->SpawnTileObject(x, y, i32(type));
            world->AddTileObjectAttribute(id, (flags >> 4) & kTileAttrMask);
            world->SetTileObjectVariant(id, flags >> 28);
        }
    }
    for (i32 i = 0; i < m; ++i) {
        const u32 record = u32(s.ReadInt32BE()), index = record & 0x0FFFFFFF;
        if (index >= tileCount) return offGrid("water", index);
        // The water level is the record's top 4 bits.
        world->AddWater(i32(index % u32(width)), i32(index / u32(width)), i32(record >> 28));
    }
    for (i32 i = 0; i < g; ++i) {
        const u32 record = u32(s.ReadInt32BE()), index = record & 0xFFFFFF;
        if (index >= tileCount) return offGrid("gas", index);
        // The gas level is the record's top 8 bits.
        world->AddPoisonGas(i32(index % u32(width)), i32(index / u32(width)), i32(record >> 24));
    }
    // The area picture is read last, after every record has been placed.
    ReadAreaImage(*world, imagePath, m_areaColorKeys);
    return world;
}

}  // namespace kiln

#include "app/Kiln/cpp/tiles/tile_serializer.h"

#include "app/Kiln/cpp/tiles/tile_map_image.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/debug_printf.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/binary_streamer.h"

namespace kiln {

namespace {

bool IsKeptType(u32 type)
{
    return (type >= kTileTypeSoil && type <= kTileTypeSpawner) || type == kTileTypeDiamond;
}

// Area ids from the picture beside imagePath, one pixel a playable logical
// tile in the loader's order; pixels the picture lacks count as white.
void ReadAreaImage(TileWorldPhysical& world, const char* imagePath, std::vector<u32>& colorKeys)
{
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
    for (i32 ly = 1; ly <= h - 2; ++ly)
        for (i32 lx = 1; lx <= w - 2; ++lx, ++k)
            AreaIdMap::Apply(world, lx, ly, ids.IdOf(k < area.keys.size() ? area.keys[k] : AreaIdMap::kWhite));
    colorKeys = ids.Colours();
}

}  // namespace

void TileSerializer::Serialize(varrow_misc::BinaryStreamer& s, const TileWorldPhysical& world)
{
    const u32 start = s.Tell();
    s.WriteInt16BE(i16(world.GetLogical().GetWidth() - 2));
    s.WriteInt16BE(i16(world.GetLogical().GetHeight() - 2));
    s.WriteInt32BE(world.GetRandomSeed());
    s.WriteFloatBE(world.GetGroundSurfaceHeight());
    const u32 countPos = s.Tell();
    for (int i = 0; i < 4; ++i) s.WriteInt32BE(0);

    const i32 width = world.GetWidth();
    const f32 inverse = world.GetInverseTileSize();
    i32 objects = 0;
    world.ForEachListedRecord([&](const TileObjectInfo& r) {
        if (!IsKeptType(r.Type())) return;
        const i32 index = TruncToInt(r.posY * inverse) * width + TruncToInt(r.posX * inverse);
        s.WriteInt64BE(i64((u64(r.flags) << 32) | u32(index)));
        ++objects;
    });

    i32 waters = 0;
    const WaterGrid& water = world.GetWater();
    const int p = water.GetParity();
    for (i32 y = water.GetMinRow(p); y <= water.GetMaxRow(p); ++y) {
        const WaterGrid::RowRange& range = water.GetRowRange(y);
        for (i32 x = range.minCol[p]; x <= range.maxCol[p]; ++x) {
            const u32 level = water.Cell(x, y) >> 4;
            if (level == 0) continue;
            s.WriteInt32BE(i32((level << 28) | (u32(world.Index(x, y)) & 0x0FFFFFFF)));
            ++waters;
        }
    }

    i32 gases = 0;
    const PhysicalTile* tiles = world.GetTiles();
    for (i32 i = 0; i < world.GetTileCount(); ++i) {
        if (tiles[i].poisonGas == 0) continue;
        s.WriteInt32BE(i32((u32(tiles[i].poisonGas) << 24) | (u32(i) & 0xFFFFFF)));
        ++gases;
    }

    const u32 end = s.Tell();
    s.Seek(countPos);
    s.WriteInt32BE(i32(end - start));
    s.WriteInt32BE(objects);
    s.WriteInt32BE(waters);
    s.WriteInt32BE(gases);
    s.Seek(end);
}

common::StrongHandle<TileWorldPhysical> TileSerializer::Deserialize(varrow_misc::BinaryStreamer& s,
                                                                    const char* imagePath)
{
    m_crystalTiles.clear();
    m_areaColorKeys.assign(1, AreaIdMap::kWhite);
    const u32 left = s.BytesLeft();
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
        world->AddWater(i32(index % u32(width)), i32(index / u32(width)), i32(record >> 28));
    }
    for (i32 i = 0; i < g; ++i) {
        const u32 record = u32(s.ReadInt32BE()), index = record & 0xFFFFFF;
        if (index >= tileCount) return offGrid("gas", index);
        world->AddPoisonGas(i32(index % u32(width)), i32(index / u32(width)), i32(record >> 24));
    }
    ReadAreaImage(*world, imagePath, m_areaColorKeys);
    return world;
}

}  // namespace kiln

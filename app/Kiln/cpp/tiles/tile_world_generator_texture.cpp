/*
 * Turns a painted map image into a TileWorldPhysical, one pixel per playable logical tile. The
 * constructor builds a colour-to-code map from kColourKeys. Generate looks up each pixel's code
 * and either places ground objects through PlaceTileObject, fills water or gas cells, or appends
 * the tile or position to one of the lists the getters return. Usage flags and per-kind settings
 * must be set before Generate, because it reads them while scanning. After the scan, Generate sets
 * the ground surface height and sorts some marker lists.
 */
#include "app/Kiln/cpp/tiles/tile_world_generator_texture.h"

#include <algorithm>

#include "app/Kiln/cpp/tiles/tile_map_image.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "lib/varrow_io/file.h"

namespace kiln {

// Index n is the colour of code n. Every key has alpha FF, so Generate forces alpha on each pixel
// before looking it up.
const u32 TileWorldPhysicalGeneratorTexture::kColourKeys[kCodeCount] = {
    0xFFFFFFFF, 0xFF0000FF, 0xFF000000, 0xFF408000, 0xFF808000, 0xFF808080, 0xFFFF0000, 0xFFFF00FF,
    0xFF8000FF, 0xFF804000, 0xFF00FFFF, 0xFF404080, 0xFF80FF80, 0xFFFF0080, 0xFF0080FF, 0xFF4080FF,
    0xFFFF8080, 0xFF20FF00, 0xFF208080, 0xFFC02020, 0xFF20C020, 0xFF2020C0, 0xFF6868DE, 0xFF40FF40,
    0xFFFF4040, 0xFF4040FF, 0xFFFFFF80, 0xFF408040, 0xFF804080, 0xFFFFFF00, 0xFFFF80FF, 0xFF0020FF,
    0xFFFF20FF, 0xFF00C0C0, 0xFFFFC0C0, 0xFFFF40C0, 0xFFB3FF92, 0xFF59FFF1, 0xFFE44E78, 0xFFFFDFAD,
    0xFFC8780F, 0xFFFFC000, 0xFF20CDCD, 0xFF20CDAD, 0xFF20ADCD, 0xFF20ADAD,
};

namespace {

// One logical tile spans 32 units. Pixel column c becomes logical tile c + 1 because of the wall
// margin, so column 0 has its centre at 1 * 32 + 16 = 48.
constexpr f32 kLogicalTile = 32.0f;

// The names of the listed codes, from the first code of each group.
const char* const kBuildingNames[] = {"BuildingOffice", "BuildingTaster", "BuildingLaunchPad", "BuildingWarpgate"};
const char* const kEnemyNames[] = {"EnemySausageBison", "EnemySpaceMammoth", "EnemyGasper"};
// Codes 17..22, in order. Only 17..21 are switched by SetNestsUsage.
const char* const kNestNames[] = {"EnemyTomaty",   "EnemyCornBug",          "EnemySquidfly",
                                  "EnemyShroomba", "EnemyStrawberryFish",   "EnemyPineapplePiranha"};
const char* const kDecorationNames[] = {"DecorationIvy",      "DecorationMushroomAD", "DecorationMushroomE",
                                        "DecorationOxygrass", "DecorationTree",       "DecorationNeedleflower"};
const char* const kQueenNames[] = {"EnemyTomaty", "EnemyCornBug", "EnemyShroomba"};

// Codes 31..42 name the markers after the player spawn (29).
constexpr TileWorldPhysicalGeneratorTexture::Marker kMarkerOfCode[] = {
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSprintStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSprintEnd,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerKillStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSalesStart,
    TileWorldPhysicalGeneratorTexture::kMarkerTutorialBuzzsawItem,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerClimbStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerClimbEnd,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerDigStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerDigEnd,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerDeliveryStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerDeliverableObject,
    TileWorldPhysicalGeneratorTexture::kMarkerChallengeBossPosition,
};

// The lists sorted by column once a map is read; the others keep map order.
constexpr TileWorldPhysicalGeneratorTexture::Marker kSortedMarkers[] = {
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSpawn,      TileWorldPhysicalGeneratorTexture::kMarkerPlayerSprintStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSprintEnd,  TileWorldPhysicalGeneratorTexture::kMarkerPlayerKillStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerSalesStart, TileWorldPhysicalGeneratorTexture::kMarkerPlayerClimbStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerClimbEnd,   TileWorldPhysicalGeneratorTexture::kMarkerPlayerDigStart,
    TileWorldPhysicalGeneratorTexture::kMarkerPlayerDigEnd,
};

}  // namespace

TileWorldPhysicalGeneratorTexture::TileWorldPhysicalGeneratorTexture()
{
    // emplace keeps the first code if a key were repeated, so a lower code wins.
    for (i32 code = 0; code < kCodeCount; ++code) m_colourCodes.emplace(kColourKeys[code], code);
}

void TileWorldPhysicalGeneratorTexture::SetTileObjectSettingEnabled(i32 kind, bool enabled)
{
    // The unsigned cast lets one compare reject both negative and too-large kinds; kind -1 becomes
    // 0xFFFFFFFF.
    if (u32(kind) < u32(kTileTypeCount)) m_settings[kind].enabled = enabled;
}

void TileWorldPhysicalGeneratorTexture::SetTileObjectSettingFallbackType(i32 kind, i32 type)
{
    if (u32(kind) < u32(kTileTypeCount)) m_settings[kind].fallbackType = type;
}

i32 TileWorldPhysicalGeneratorTexture::GetGroundTileCount() const
{
    // Water and oxygen are left out, and dense soil and spawners are never counted at all, because
    // Generate passes kStatCount for them.
    return m_statistics[kStatSoil] + m_statistics[kStatStone] + m_statistics[kStatMatter] + m_statistics[kStatFloppy] +
           m_statistics[kStatCrystal];
}

u32 TileWorldPhysicalGeneratorTexture::PlaceTileObject(TileWorldPhysical& world, i32 kind, i32 lx, i32 ly,
                                                       f32& columnHeight) const
{
    // An out-of-range kind falls back to the setting of kind 0 instead of indexing past the array.
    const Setting& setting = m_settings[u32(kind) < u32(kTileTypeCount) ? kind : 0];
    // The spawn is skipped only when the setting is disabled and its fallbackType is zero.
    if (!setting.enabled && setting.fallbackType == 0) return kInvalidTileObjectId;
    // Each logical tile covers 2 x 2 physical tiles, so the physical origin is twice the logical
    // one.
    const u32 id = world.SpawnTileObject(2 * lx, 2 * ly, kind);
    // This runs whatever the world returns, so a refused spawn still raises the column; ly 3 gives
    // 128.
    columnHeight = std::max(columnHeight, f32(ly + 1) * kLogicalTile);
    return id;
}

common::StrongHandle<TileWorldPhysical> TileWorldPhysicalGeneratorTexture::Generate(const char* path, i32 seed)
{
    // The file layer maps virtual paths itself.
    const std::string mapPath = path ? path : "";
    MapImagePixels map;
    // Without a map nothing is touched and an empty handle comes back.
    if (!LoadMapImagePixels(mapPath.c_str(), map)) {
        DebugPrintf("world generation: no map at %s\n", path ? orm::ShownInLine(path).c_str() : "(null)");
        return {};
    }
    const std::string areaPath = AreaImagePath(mapPath);
    MapImagePixels area;
    // A missing or unreadable area picture leaves area empty, which turns off the per-pixel area
    // step below.
    if (varrow_io::File::Exists(areaPath.c_str())) LoadMapImagePixels(areaPath.c_str(), area);

    m_crystalTiles.clear();
    m_enemySpawns.clear();
    m_nestSpawns.clear();
    m_decorationTiles.clear();
    m_queenTiles.clear();
    std::fill(std::begin(m_statistics), std::end(m_statistics), 0);

    const i32 W = map.width, H = map.height;
    // Create refuses sizes that IsValidSize rejects, which is the too-large case logged below.
    common::StrongHandle<TileWorldPhysical> created(TileWorldPhysical::Create(W, H, seed));
    if (!created) {
        DebugPrintf("world generation: the %d x %d map %s is too large for a world\n", W, H,
                    orm::ShownInLine(mapPath).c_str());
        return {};
    }
    TileWorldPhysical& world = *created;
    // One height per map column, starting at 0. Columns with no ground still count in the average
    // below.
    std::vector<f32> columnHeights(size_t(W), 0.0f);
    bool groundMarker = false;
    f32 groundMarkerValue = 0;
    AreaIdMap areaIds;

    // k walks the pixels row by row alongside c, so keys[k] is pixel (c, r) for a row-major image
    // of width W.
    size_t k = 0;
    for (i32 r = 0; r < H; ++r) {
        for (i32 c = 0; c < W; ++c, ++k) {
            const u32 colour = map.keys[k] | 0xFF000000u;
            const auto found = m_colourCodes.find(colour);
            // An unknown colour becomes -1. It matches no case and only gets its area id.
            const i32 code = found == m_colourCodes.end() ? -1 : found->second;
            // A disabled code skips the whole pixel, area id included. Forced codes (3, 9, 40) are
            // never skipped here; cases 3 and 9 fall back to soil when off.
            if (code >= 0 && !m_usage[code].enabled && !m_usage[code].forced) continue;
            const i32 lx = c + 1, ly = r + 1;
            // The same physical origin PlaceTileObject uses: pixel (0, 0) is tile (2, 2).
            const TilePoint tile{2 * c + 2, 2 * r + 2};
            const Float4 centre{f32(lx) * kLogicalTile + 16.0f, f32(ly) * kLogicalTile + 16.0f, 0, 0};
            f32& column = columnHeights[size_t(c)];
            auto place = [&](u32 kind, Statistic stat) {
                PlaceTileObject(world, i32(kind), lx, ly, column);
                if (stat != kStatCount) ++m_statistics[stat];  // kStatCount: not counted
            };
            switch (code) {
                // Crystals are only recorded, not spawned. The column still rises to (r + 2) * 32,
                // which equals (ly + 1) * 32.
                case 1:
                    m_crystalTiles.push_back(tile);
                    column = std::max(column, f32(r + 2) * kLogicalTile);
                    ++m_statistics[kStatCrystal];
                    break;
                case 2: place(kTileTypeSoil, kStatSoil); break;
                case 3:
                    if (m_usage[3].enabled) place(kTileTypeRichSoil, kStatMatter);
                    else place(kTileTypeSoil, kStatSoil);
                    break;
                case 4: place(kTileTypeDenseSoil, kStatCount); break;
                case 5: place(kTileTypeStone, kStatStone); break;
                case 6:
                case 7:
                    // Water and gas fill all four physical cells of the logical tile but are
                    // counted once per pixel.
                    for (i32 dy = 0; dy < 2; ++dy)
                        for (i32 dx = 0; dx < 2; ++dx)
                            if (code == 6) world.SetWaterFull(tile.x + dx, tile.y + dy);
                            else world.SetPoisonGasFull(tile.x + dx, tile.y + dy);
                    ++m_statistics[code == 6 ? kStatWater : kStatOxygen];
                    break;
                case 8: place(kTileTypeSpawner, kStatCount); break;
                case 9:
                    if (m_usage[9].enabled) {
                        const u32 id = PlaceTileObject(world, kTileTypeDiamond, lx, ly, column);
                        // The floppy statistic counts only diamonds that were actually spawned.
                        if (id != kInvalidTileObjectId) {
                            world.AddTileObjectAttribute(id, kTileAttrFloppy);
                            ++m_statistics[kStatFloppy];
                        }
                    } else {
                        place(kTileTypeSoil, kStatSoil);
                    }
                    break;
                case 10: case 11: case 12: case 13: m_buildingTiles[kBuildingNames[code - 10]].push_back(tile); break;
                case 14: case 15: case 16: m_enemySpawns[kEnemyNames[code - 14]].push_back(centre); break;
                case 17: case 18: case 19: case 20: case 21: case 22:
                    m_nestSpawns[kNestNames[code - 17]].push_back(centre);
                    break;
                case 23: case 24: case 25: case 26: case 27: case 28:
                    m_decorationTiles[kDecorationNames[code - 23]].push_back(tile);
                    break;
                case 29: m_markers[kMarkerPlayerSpawn].push_back(tile); break;
                // The lowest marked row wins: markers on rows 3 and 7 give (7 + 2) * 32 = 288.
                case 30:
                    groundMarker = true;
                    groundMarkerValue = std::max(groundMarkerValue, f32(r + 2) * kLogicalTile);
                    break;
                case 43: case 44: case 45: m_queenTiles[kQueenNames[code - 43]].push_back(tile); break;
                default:
                    // Codes 31..42 go through kMarkerOfCode, and -1 ends here doing nothing.
                    if (code >= 31 && code <= 42) m_markers[kMarkerOfCode[code - 31]].push_back(tile);
                    break;
            }
            // The area picture is read with the map's index k. If it has fewer pixels, the later
            // map pixels get no area id.
            if (k < area.keys.size()) AreaIdMap::Apply(world, lx, ly, areaIds.IdOf(area.keys[k]));
        }
    }

    f32 ground = groundMarkerValue;
    if (!groundMarker) {
        f32 sum = 0;
        for (f32 h : columnHeights) sum += h;
        // Without a ground marker, the ground is the mean column height: heights 64, 64, 0 and 128
        // give 256 / 4 = 64.
        ground = W > 0 ? sum / f32(W) : 0.0f;
    }
    m_areaColorKeys = areaIds.Colours();
    world.SetGroundSurfaceHeight(ground);
    world.SetPoisonGasAtmosphereSettings(0, world.CalcAveragePoisonGasAtmosphereHeight(), 32);
    // stable_sort keeps row order among tiles in the same column.
    for (Marker marker : kSortedMarkers)
        std::stable_sort(m_markers[marker].begin(), m_markers[marker].end(),
                         [](const TilePoint& a, const TilePoint& b) { return a.x < b.x; });
    return created;
}

}  // namespace kiln

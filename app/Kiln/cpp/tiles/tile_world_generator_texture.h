// kiln::TileWorldPhysicalGeneratorTexture: a planet built from a painted map,
// one pixel a playable logical tile. Colours stand for ground objects, water
// and gas (placed), and for crystals, building sites, enemy and nest spawn
// positions, decorations, markers and queen positions (recorded in lists the
// game's scripts read). An optional area picture beside the map ("_area"
// before the extension) assigns area ids. Usage flags set before Generate
// turn groups of colours off or switch them to plain soil.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace kiln {

class TileWorldPhysical;

class TileWorldPhysicalGeneratorTexture : public common::StrongHandledObject<TileWorldPhysicalGeneratorTexture> {
public:
    static constexpr i32 kCodeCount = 46;
    // The colour of each code (pixel keys, alpha in the top byte).
    static const u32 kColourKeys[kCodeCount];

    enum Marker : i32 {
        kMarkerPlayerSpawn,
        kMarkerPlayerSprintStart,
        kMarkerPlayerSprintEnd,
        kMarkerPlayerKillStart,
        kMarkerPlayerSalesStart,
        kMarkerTutorialBuzzsawItem,
        kMarkerPlayerClimbStart,
        kMarkerPlayerClimbEnd,
        kMarkerPlayerDigStart,
        kMarkerPlayerDigEnd,
        kMarkerPlayerDeliveryStart,
        kMarkerPlayerDeliverableObject,
        kMarkerChallengeBossPosition,
        kMarkerCount,
    };
    enum Statistic : i32 { kStatSoil, kStatStone, kStatMatter, kStatFloppy, kStatCrystal, kStatWater, kStatOxygen, kStatCount };

    using TileList = std::vector<TilePoint>;
    using PositionList = std::vector<Float4>;

    TileWorldPhysicalGeneratorTexture();

    // Builds a world from the map at path (a virtual path); null, with the
    // path logged, when the map cannot be loaded or is too large for a world.
    common::StrongHandle<TileWorldPhysical> Generate(const char* path, i32 seed);

    // Spawns the kind with origin (2 lx, 2 ly) when the kind's setting allows
    // it and raises the column height to the tile's top; the new object's id,
    // or kInvalidTileObjectId.
    u32 PlaceTileObject(TileWorldPhysical& world, i32 kind, i32 lx, i32 ly, f32& columnHeight) const;

    void SetBuildingUsage(i32 on) { SetUsage(10, 13, on); }
    void SetEnemyUsage(i32 on) { SetUsage(14, 16, on); }
    void SetNestsUsage(i32 on) { SetUsage(17, 21, on); }
    void SetIngredientsUsage(i32 on) { SetUsage(23, 28, on); }
    void SetOxygenUsage(i32 on) { SetUsage(7, 7, on); }
    void SetStartPointsUsage(i32 on) { SetUsage(31, 31, on); }
    void SetEndPointsUsage(i32 on) { SetUsage(32, 32, on); }
    void SetMatterUsage(i32 on) { SetForcedUsage(3, on); }
    void SetFloppyUsage(i32 on) { SetForcedUsage(9, on); }
    void SetSpecialDeliveryUsage(i32 on) { SetForcedUsage(40, on); }
    // Kinds outside 0..12 are ignored.
    void SetTileObjectSettingEnabled(i32 kind, bool enabled);
    void SetTileObjectSettingFallbackType(i32 kind, i32 type);

    i32 GetAreaIdCount() const { return i32(m_areaColorKeys.size()); }
    u32 GetAreaIdColorKey(i32 id) const { return u32(id) < m_areaColorKeys.size() ? m_areaColorKeys[u32(id)] : 0; }

    const TileList& GetCrystalTiles() const { return m_crystalTiles; }
    const TileList& GetMarkerTiles(Marker marker) const { return m_markers[marker]; }
    // The lists of a name; an unknown name has an empty list.
    const TileList& GetBuildingTiles(const std::string& name) const { return Find(m_buildingTiles, name); }
    const TileList& GetDecorationPackTiles(const std::string& name) const { return Find(m_decorationTiles, name); }
    const TileList& GetQueenEnemyPositionTiles(const std::string& name) const { return Find(m_queenTiles, name); }
    const PositionList& GetEnemySpawnPositions(const std::string& name) const { return Find(m_enemySpawns, name); }
    const PositionList& GetNestSpawnPositions(const std::string& name) const { return Find(m_nestSpawns, name); }

    i32 GetStatistic(Statistic s) const { return m_statistics[s]; }
    // Soil, stone, matter, floppy and crystal tiles.
    i32 GetGroundTileCount() const;

private:
    struct Setting {
        bool enabled = true;
        i32 fallbackType = 0;
    };
    struct Usage {
        bool enabled = true;
        bool forced = false;
    };
    void SetUsage(i32 first, i32 last, i32 on)
    {
        for (i32 code = first; code <= last; ++code) m_usage[code].enabled = on == 1;
    }
    void SetForcedUsage(i32 code, i32 on)
    {
        m_usage[code].enabled = on == 1;
        m_usage[code].forced = true;
    }
    template <class List>
    static const List& Find(const std::map<std::string, List>& lists, const std::string& name)
    {
        static const List kEmpty;
        const auto found = lists.find(name);
        return found == lists.end() ? kEmpty : found->second;
    }

    std::map<u32, i32> m_colourCodes;
    std::vector<u32> m_areaColorKeys{0xFFFFFFFFu};
    TileList m_crystalTiles;
    std::map<std::string, TileList> m_buildingTiles;
    std::map<std::string, TileList> m_decorationTiles;
    std::map<std::string, PositionList> m_enemySpawns;
    std::map<std::string, PositionList> m_nestSpawns;
    Setting m_settings[kTileTypeCount];
    TileList m_markers[kMarkerCount];
    std::map<std::string, TileList> m_queenTiles;
    Usage m_usage[kCodeCount];
    i32 m_statistics[kStatCount] = {};
};

}  // namespace kiln

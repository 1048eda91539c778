// The tile entry of the physical grid and the pooled tile-object record.
#pragma once
#include <bit>

#include "app/Kiln/cpp/tiles/tile_types.h"

namespace kiln {

// An empty tile is all zero bytes, so a grid of them can come zeroed from the
// system rather than be written tile by tile.
struct PhysicalTile {
    // The record index of the covering object, kInvalidTileObjectId for none.
    u32 ObjectIndex() const { return objectCode ^ kInvalidTileObjectId; }
    void SetObjectIndex(u32 id) { objectCode = id ^ kInvalidTileObjectId; }

    u32 objectCode = 0;  // the record index XOR kInvalidTileObjectId
    u8 poisonGas = 0;    // 0..255
    u8 areaId = 0;
    i8 gasFlowX = 0;  // -15..15
    i8 gasFlowY = 0;
};
static_assert(std::bit_cast<u64>(PhysicalTile{}) == 0, "an empty tile must be all zero bytes");

// The object lists a record can be in (the update walks them).
enum TileObjectList : u8 {
    kTileListNone = 0,
    kTileListActive = 1,   // updated every frame
    kTileListCycle = 2,    // updated once per earth-connection cycle
    kTileListParity0 = 3,  // connected fallers of parity 0
    kTileListParity1 = 4,  // ... and of parity 1
    kTileListCount = 5,
};

constexpr u32 kNoRecord = 0xFFFFFFFF;  // = IndexListHead::kNoIndex

// Faller state word fields.
constexpr u32 kFallerDisconnectTimeMask = 0xFF;  // bits 0..7
constexpr u32 kFallerMaxDisconnectTime = 140;
constexpr u32 kFallerDisconnected = 1u << 8;
constexpr u32 kFallerCrackStarted = 1u << 9;
constexpr u32 kFallerCrackCountdownShift = 10;   // bits 10..14
constexpr u32 kFallerCrackVariantShift = 15;     // bits 15..18
constexpr u32 kFallerFallStartRowShift = 19;     // bits 19..30
// Building state word bits.
constexpr u32 kBuildingPropagateEarth = 1;
constexpr u32 kBuildingEject = 2;

struct TileObjectInfo {
    u32 next = kNoRecord;  // links of the object list the record is in
    u32 prev = kNoRecord;
    f32 posX = 0, posY = 0;  // the lower-left corner of the origin tile, world units
    f32 velX = 0, velY = 0;  // units per update
    u32 flags = 0;           // bits 0..3 type, 4..27 attributes, 28..31 look variant
    u32 idWord = kInvalidTileObjectId;  // bits 0..23 id (pool index), bit 24 earth-connection mark
    u32 state = 0;
    i32 gameObjectId = 0;
    u8 list = kTileListNone;
    i32 gridX = 0, gridY = 0;  // origin tile of the grid cells the object is registered in

    u32 Type() const { return flags & 0xF; }
    u32 Attributes() const { return (flags >> 4) & kTileAttrMask; }
    u32 Variant() const { return flags >> 28; }
    u32 Id() const { return idWord & 0xFFFFFF; }
    bool IsFree() const { return Id() == kInvalidTileObjectId; }
    u32 Mark() const { return (idWord >> 24) & 1; }
    void SetMark(u32 m) { idWord = (idWord & ~(1u << 24)) | ((m & 1) << 24); }
    bool HasAnyAttribute(u32 mask) const { return (Attributes() & mask) != 0; }
    // Mix test: any bit of any, all bits of all, no bit of none.
    bool Mix(u32 any, u32 all, u32 none) const
    {
        const u32 a = Attributes();
        return (a & any) != 0 && (a & all) == all && (a & none) == 0;
    }
    // The same, where an object without any attribute passes the any test.
    bool MixNoFlagAllowed(u32 any, u32 all, u32 none) const
    {
        const u32 a = Attributes();
        return ((a & any) != 0 || a == 0) && (a & all) == all && (a & none) == 0;
    }
    bool IsCompletedBuilding() const { return (Attributes() & (kTileAttrBuilding | kTileAttrBlueprint)) == kTileAttrBuilding; }

    // Origin tile: trunc(position / 16).
    i32 TileX() const { return TruncToInt(posX / 16.0f); }
    i32 TileY() const { return TruncToInt(posY / 16.0f); }

    u32 DisconnectTime() const { return state & kFallerDisconnectTimeMask; }
    bool IsDisconnected() const { return (state & kFallerDisconnected) != 0; }
    bool CrackStarted() const { return (state & kFallerCrackStarted) != 0; }
    u32 CrackCountdown() const { return (state >> kFallerCrackCountdownShift) & 31; }
    u32 CrackVariant() const { return (state >> kFallerCrackVariantShift) & 15; }
    u32 FallStartRow() const { return (state >> kFallerFallStartRowShift) & 0xFFF; }
};

}  // namespace kiln

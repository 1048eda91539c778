// The tile world's vocabulary: tile types with their constant table, the 24
// tile-object attribute bits and their combinations, and the small records
// every tile-world file shares.
#pragma once
#include <algorithm>
#include <climits>

#include "engine/core/types.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace kiln {

// Tile object ids are pool indices; this one names no object.
constexpr u32 kInvalidTileObjectId = 0xFFFFFF;

// Tile types: the low four bits of a record's flags word.
enum TileType : u32 {
    kTileTypeNone = 0,
    kTileTypeBuilding = 1,
    kTileTypeSupportBuilding = 2,
    kTileTypeSoil = 3,
    kTileTypeRichSoil = 4,
    kTileTypeDenseSoil = 5,
    kTileTypeStone = 6,
    kTileTypeCrystal = 7,
    kTileTypeSpawner = 8,
    kTileTypeTransparentCollision = 9,
    kTileTypeUnnamed10 = 10,
    kTileTypeUnnamed11 = 11,
    kTileTypeDiamond = 12,
    kTileTypeCount = 13,
};

// Attribute bits (stored in the flags word shifted left by 4).
enum TileAttribute : u32 {
    kTileAttrCollisionL = 0x1,
    kTileAttrCollisionR = 0x2,
    kTileAttrCollisionU = 0x4,
    kTileAttrCollisionD = 0x8,
    kTileAttrBuilding = 0x10,
    kTileAttrBlueprint = 0x20,
    kTileAttrSoft = 0x40,
    kTileAttrEnergy = 0x80,
    kTileAttrPlug = 0x100,
    kTileAttrFloat = 0x200,
    kTileAttrInteract = 0x400,
    kTileAttrInbox = 0x800,
    kTileAttrOutbox = 0x1000,
    kTileAttrOxygen = 0x2000,  // an oxygen building: absorbs poison gas
    kTileAttrUnused4000 = 0x4000,
    kTileAttrEdgeL = 0x8000,
    kTileAttrEdgeR = 0x10000,
    kTileAttrEdgeU = 0x20000,
    kTileAttrEdgeD = 0x40000,
    kTileAttrInteractorCanThrough = 0x80000,
    kTileAttrTransparent = 0x100000,
    kTileAttrDiamond = 0x200000,
    kTileAttrFloppy = 0x400000,
    kTileAttrLadder = 0x800000,
};

constexpr u32 kTileAttrCollision = 0xF;
constexpr u32 kTileAttrEdge = kTileAttrEdgeL | kTileAttrEdgeR | kTileAttrEdgeU | kTileAttrEdgeD;
constexpr u32 kTileAttrMask = 0xFFFFFF;

// Attribute combinations.
constexpr u32 kTileAttrCombiCollision = 15;
constexpr u32 kTileAttrCombiCollisionSquare = 15;
constexpr u32 kTileAttrCombiCollisionSlopeGroundR = 10;
constexpr u32 kTileAttrCombiCollisionSlopeGroundL = 9;
constexpr u32 kTileAttrCombiCollisionSlopeRoofR = 6;
constexpr u32 kTileAttrCombiCollisionSlopeRoofL = 5;
constexpr u32 kTileAttrCombiSoil = 79;
constexpr u32 kTileAttrCombiStone = 15;
constexpr u32 kTileAttrCombiCrystal = 143;
constexpr u32 kTileAttrCombiEdge = 491520;
constexpr u32 kTileAttrCombiDiamond = 2097167;

// classFlags bits of the type table.
constexpr u32 kTileClassConductsEarth = 1;  // passes the earth connection on
constexpr u32 kTileClassSolidGround = 2;    // stone, crystal and the soil family (read by nothing)
constexpr u32 kTileClassFaller = 4;         // cracks and falls when cut off from the earth

struct TileTypeInfo {
    u32 classFlags;
    i32 bumpType;      // bump layer of the drawer, -1 for none
    i32 variantCount;  // random look variants
    u8 joins[16];      // joins[u] = 1: no edge where this type meets type u
};

// One row per tile type.
extern const TileTypeInfo kTileTypeInfos[kTileTypeCount];

// The row of a type; types beyond the table read as NONE.
inline const TileTypeInfo& GetTileTypeInfo(u32 type) { return kTileTypeInfos[type < kTileTypeCount ? type : 0]; }
inline bool IsFallerType(u32 type) { return (GetTileTypeInfo(type).classFlags & kTileClassFaller) != 0; }

// Float to int, truncated toward zero; NaN gives 0, values beyond the int
// range its nearest end.
inline i32 TruncToInt(f32 v)
{
#if defined(__SSE__)
    // The instruction gives INT_MIN for NaN and out-of-range values alone
    // (and for -2^31 itself): only those take the checks below.
    const i32 i = _mm_cvttss_si32(_mm_set_ss(v));
    if (__builtin_expect(i != -2147483647 - 1, 1)) return i;
#endif
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return i32(v);
}

// Float to int as the processor truncates: INT_MIN for NaN and for values
// beyond the int range, else the same as TruncToInt. INT_MIN lies outside
// every grid, so a grid test on it needs TruncToInt only when it fails.
inline i32 TruncToIntRaw(f32 v)
{
#if defined(__SSE__)
    return _mm_cvttss_si32(_mm_set_ss(v));
#else
    if (v != v || v >= 2147483648.0f || v < -2147483648.0f) return -2147483647 - 1;
    return i32(v);
#endif
}

// a + b kept within the int range. A record's position may lie anywhere (a
// script sets it), so its origin tile may be an end of the range: a tile
// beside it then stays outside every grid instead of wrapping into one.
inline i32 AddClamped(i32 a, i64 b) { return i32(std::clamp<i64>(i64(a) + b, INT_MIN, INT_MAX)); }

// The eight neighbour tiles of a two-by-two object at (tx, ty): two left, two
// right, two above, two below.
struct NeighbourTiles {
    i32 x[8], y[8];
    NeighbourTiles(i32 tx, i32 ty)
        : x{AddClamped(tx, -1), AddClamped(tx, -1), AddClamped(tx, 2), AddClamped(tx, 2), tx, AddClamped(tx, 1), tx,
            AddClamped(tx, 1)},
          y{ty, AddClamped(ty, 1), ty, AddClamped(ty, 1), AddClamped(ty, 2), AddClamped(ty, 2), AddClamped(ty, -1),
            AddClamped(ty, -1)}
    {
    }
};

// Event and notification kinds.
enum TileObjectEventType : i32 {
    kTileObjectEventKill = 0,
    kTileObjectEventMove = 1,
    kTileObjectEventTypeCount = 2,
};

enum TileObjectNotificationType : i32 {
    kTileObjectNotificationKill = 0,
    kTileObjectNotificationFallerCrackStart = 1,
    kTileObjectNotificationFallerFallStart = 2,
};

struct TileObjectNotification {
    i32 type;
    u32 tileObjectId;
};

// Bound modes of the rectangle and tile-array tests.
enum TileBoundMode : i32 {
    kTileBoundNone = 0,
    kTileBoundClamp = 1,
    kTileBoundRequireContain = 2,
};

// The four direction steps: 0 = -x, 1 = +x, 2 = +y, 3 = -y.
constexpr i32 kTileDirectionX[4] = {-1, 1, 0, 0};
constexpr i32 kTileDirectionY[4] = {0, 0, 1, -1};

}  // namespace kiln

/*
 * Holds the constant row for each tile type, indexed by the type's value and read through
 * GetTileTypeInfo. Each row gives class flags, a bump layer, a variant count and join entries
 * against types 0 to 12. For example, SOIL's flags 7 set ConductsEarth, SolidGround and Faller,
 * while STONE's 2 sets SolidGround only.
 */
#include "app/Kiln/cpp/tiles/tile_types.h"

namespace kiln {

namespace {
// These are the two values of a joins entry. Entries 13 to 15 of each row are left out and so are
// zero.
constexpr u8 N = 0;
constexpr u8 J = 1;
}  // namespace

// Join columns: types 0 .. 12.
const TileTypeInfo kTileTypeInfos[kTileTypeCount] = {
    /* NONE */ {0, -1, 1, {J, J, J, J, J, J, J, J, J, J, J, J, J}},
    /* BUILDING */ {1, -1, 1, {N, J, N, N, N, N, N, N, N, N, N, N, N}},
    /* SUPPORT_BUILDING */ {1, -1, 1, {N, N, J, N, N, N, N, N, N, N, N, N, N}},
    /* SOIL */ {7, 0, 6, {N, N, N, J, J, N, N, N, J, N, N, N, J}},
    /* RICHSOIL */ {7, 1, 6, {N, N, N, J, J, N, N, N, J, N, N, N, J}},
    /* DENSESOIL */ {7, 2, 6, {N, N, N, N, N, J, N, N, N, N, N, N, N}},
    /* STONE */ {2, 3, 6, {N, N, N, N, N, N, J, N, N, N, N, N, N}},
    /* CRYSTAL */ {3, 4, 1, {N, N, N, N, N, N, N, J, N, N, N, N, N}},
    /* SPAWNER */ {7, 0, 1, {N, N, N, J, J, N, N, N, J, N, N, N, J}},
    /* TRANSPARENT_COLLISION */ {0, -1, 1, {J, J, J, J, J, J, J, J, J, J, J, J, J}},
    /* 10 */ {0, -1, 3, {N, N, N, N, N, N, N, N, N, N, J, N, N}},
    /* 11 */ {0, -1, 3, {N, N, N, N, N, N, N, N, N, N, N, J, N}},
    /* DIAMOND */ {7, 5, 1, {N, N, N, J, J, N, N, N, J, N, N, N, J}},
};

}  // namespace kiln

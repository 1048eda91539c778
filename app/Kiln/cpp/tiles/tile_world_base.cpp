/*
 * Sets up a grid's geometry and answers rectangle, edge and circle questions about it. SetGeometry
 * must run first, because every query reads the width, height and tile-size fields, which start at
 * zero.
 */
#include "app/Kiln/cpp/tiles/tile_world_base.h"

#include <algorithm>
#include <cmath>

namespace kiln {

TileWorldBase::~TileWorldBase() = default;

void TileWorldBase::SetGeometry(i32 width, i32 height, f32 tileSize, f32 inverseTileSize)
{
    m_width = width;
    m_height = height;
    // This is the last tile's coordinates as floats; for example, width 64 gives x = 63.
    m_maxTile = {f32(width - 1), f32(height - 1), 0, 0};
    m_tileCount = width * height;
    m_tileSize = tileSize;
    m_inverseTileSize = inverseTileSize;
    m_halfTileSize = tileSize * 0.5f;
    m_worldSize = {f32(width) * tileSize, f32(height) * tileSize, 0, 0};
}

bool TileWorldBase::OverlapsTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const
{
    return !(x1 < 0 || x0 > m_width - 1 || y1 < 0 || y0 > m_height - 1);
}

bool TileWorldBase::ContainsTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const
{
    return x0 >= 0 && x0 <= m_width - 1 && x1 >= 0 && x1 <= m_width - 1 && y0 >= 0 && y0 <= m_height - 1 &&
           y1 >= 0 && y1 <= m_height - 1;
}

TilePoint TileWorldBase::CountTilesInTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const
{
    // This check must come before clamping. Otherwise a rectangle wholly off the grid, say x0 = x1
    // = -5, would clamp to column 0 and count one tile.
    if (!OverlapsTileRect(x0, y0, x1, y1)) return {0, 0};
    x0 = std::clamp(x0, 0, m_width - 1);
    x1 = std::clamp(x1, 0, m_width - 1);
    y0 = std::clamp(y0, 0, m_height - 1);
    y1 = std::clamp(y1, 0, m_height - 1);
    // For example, x0 = -3 and x1 = 2 on width 10 clamp to 0 .. 2, which gives 3 tiles across.
    return {x1 - x0 + 1, y1 - y0 + 1};
}

TilePoint TileWorldBase::CountTilesInWorldRect(f32 x0, f32 y0, f32 x1, f32 y1) const
{
    const f32 k = m_inverseTileSize;
    // Truncation goes toward zero, so with tile size 32 a world x of -10 gives -0.3125 and lands
    // in tile 0, not -1.
    return CountTilesInTileRect(TruncToInt(x0 * k), TruncToInt(y0 * k), TruncToInt(x1 * k), TruncToInt(y1 * k));
}

Float4 TileWorldBase::CalcTilePosOnEdge(i32 x, i32 y, i32 edge, f32 t) const
{
    const f32 s = m_tileSize;
    // The far sides are taken wide: a tile may be the int's largest.
    switch (edge) {
        case 0: return {f32(x) * s, f32(y) * s + t * s, 0, 0};
        case 1: return {f32(i64(x) + 1) * s, f32(y) * s + t * s, 0, 0};
        case 2: return {f32(x) * s + t * s, f32(i64(y) + 1) * s, 0, 0};
        case 3: return {f32(x) * s + t * s, f32(y) * s, 0, 0};
        default: return {};
    }
}

bool TileWorldBase::IsWorldIntersectCircle(f32 x, f32 y, f32 r) const
{
    // This is the point of the world rectangle nearest (x, y). For a centre inside the world, dx =
    // dy = 0, so any r >= 0 counts as intersecting.
    const f32 nx = std::max(0.0f, std::min(x, m_worldSize.x));
    const f32 ny = std::max(0.0f, std::min(y, m_worldSize.y));
    const f32 dx = nx - x, dy = ny - y;
    // For example, with a world 320 wide, x = 330 and r = 10: dx = -10, and 100 >= 100 counts as
    // touching.
    return r * r >= dx * dx + dy * dy;
}

}  // namespace kiln

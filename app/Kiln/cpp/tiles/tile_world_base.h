// Tile-grid geometry shared by the tile world's two grids and the collision
// grid: sizes, tile size and its inverse, the raycast hit list, and the
// geometric questions about a grid.
#pragma once
#include <vector>

#include "app/Kiln/cpp/tiles/tile_types.h"
#include "engine/common/handle.h"

namespace kiln {

// Four floats; tile-world code uses x and y.
struct Float4 {
    f32 x = 0, y = 0, z = 0, w = 0;
};

struct TilePoint {
    i32 x = 0, y = 0;
    bool operator==(const TilePoint&) const = default;
};

// One raycast hit.
struct TileRayHit {
    i32 tileX = 0, tileY = 0;
    Float4 point;       // z, w copy those of the ray's start vector
    Float4 direction;   // (hit - start) / distance; z, w unused
    f32 distance = 0;
    f32 angle = 0;
    i32 side = 0;       // collision bit index of the entered side: 0 L, 1 R, 2 U, 3 D
    f32 edgeFraction = 0;
    bool hasDirection = false;
};

class TileWorldBase : public common::StrongHandledObject<TileWorldBase> {
public:
    TileWorldBase() = default;
    ~TileWorldBase() override;
    TileWorldBase(const TileWorldBase&) = delete;
    TileWorldBase& operator=(const TileWorldBase&) = delete;

    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    i32 GetTileCount() const { return m_tileCount; }
    f32 GetTileSize() const { return m_tileSize; }
    f32 GetInverseTileSize() const { return m_inverseTileSize; }
    f32 GetHalfTileSize() const { return m_halfTileSize; }
    const Float4& GetMaxTile() const { return m_maxTile; }
    const Float4& GetWorldSize() const { return m_worldSize; }

    bool IsInside(i32 x, i32 y) const { return u32(x) < u32(m_width) && u32(y) < u32(m_height); }
    i32 Index(i32 x, i32 y) const { return x + y * m_width; }
    // visit(x, y) for each tile of the two-by-two block at (x0, y0) inside
    // the grid, row by row; (x0, y0) may be anywhere in the int range.
    template <typename Visit>
    void ForEachBlockTile(i32 x0, i32 y0, Visit&& visit) const
    {
        for (i32 dy = 0; dy < 2; ++dy)
            for (i32 dx = 0; dx < 2; ++dx) {
                const i32 x = AddClamped(x0, dx), y = AddClamped(y0, dy);
                if (IsInside(x, y)) visit(x, y);
            }
    }

    // False when x1 < 0, x0 > width - 1, y1 < 0 or y0 > height - 1.
    bool OverlapsTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const;
    // All four coordinates inside the grid.
    bool ContainsTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const;
    // Tiles across and down of a rectangle clamped to the grid; {0, 0} when it
    // does not overlap.
    TilePoint CountTilesInTileRect(i32 x0, i32 y0, i32 x1, i32 y1) const;
    TilePoint CountTilesInWorldRect(f32 x0, f32 y0, f32 x1, f32 y1) const;
    // The point at fraction t along one edge of a tile (0 left, 1 right, 2 top,
    // 3 bottom); (0, 0) for any other edge.
    Float4 CalcTilePosOnEdge(i32 x, i32 y, i32 edge, f32 t) const;
    // Whether the world rectangle comes within r of (x, y) (touching counts).
    bool IsWorldIntersectCircle(f32 x, f32 y, f32 r) const;

    // Calls fn(x, y) for each entry of a list of offsets placed at (x, y)
    // that lands inside the grid, in list order. (List: anything with
    // GetEntries() of TilePoint.)
    template <class List, class Fn>
    void ForEachPlacedTile(i32 x, i32 y, const List& offsets, const Fn& fn) const
    {
        for (const TilePoint& p : offsets.GetEntries()) {
            const i64 tx = i64(x) + p.x, ty = i64(y) + p.y;
            if (tx >= 0 && tx < m_width && ty >= 0 && ty < m_height) fn(i32(tx), i32(ty));
        }
    }

    // The result list of the last raycast.
    std::vector<TileRayHit>& GetHits() { return m_hits; }
    const std::vector<TileRayHit>& GetHits() const { return m_hits; }

protected:
    // Sets every geometry field from the size in tiles and the tile size.
    void SetGeometry(i32 width, i32 height, f32 tileSize, f32 inverseTileSize);

    i32 m_width = 0;
    i32 m_height = 0;
    Float4 m_maxTile;
    i32 m_tileCount = 0;
    f32 m_tileSize = 0;
    f32 m_inverseTileSize = 0;
    f32 m_halfTileSize = 0;
    Float4 m_worldSize;
    std::vector<TileRayHit> m_hits;
};

// The logical grid: geometry only, one tile per 2 x 2 physical tiles.
class TileWorldLogical : public TileWorldBase {
public:
    static constexpr f32 kTileSize = 32.0f;
    TileWorldLogical() = default;
    // A grid of w x h logical tiles, margin included.
    void Build(i32 w, i32 h) { SetGeometry(w, h, kTileSize, 0.03125f); }
};

}  // namespace kiln

// A square grid of cells over a box of 2-D points, for the geometry tests
// that only need to look at what lies near a point, a segment or a box.
// Coordinates are finite; positions outside the box fall into its border
// cells.
#pragma once
#include <algorithm>
#include <cmath>

#include "engine/core/types.h"

namespace varrow_misc {

class CellGrid {
public:
    // side x side cells over the box, none narrower than minCell: what is
    // looked up widened by a margin should be given it as minCell, or a box
    // thinner than the margin (points on a line, or all in one place) has
    // every lookup reach every cell across it.
    CellGrid(f64 minX, f64 minY, f64 maxX, f64 maxY, i32 side, f64 minCell = 0.0)
        : m_minX(minX),
          m_minY(minY),
          m_cellW(std::max({(maxX - minX) / side, minCell, 1e-30})),
          m_cellH(std::max({(maxY - minY) / side, minCell, 1e-30})),
          m_side(std::max(side, 1)) {}

    i32 Side() const { return m_side; }
    f64 CellWidth() const { return m_cellW; }
    f64 CellHeight() const { return m_cellH; }
    i32 CellCount() const { return m_side * m_side; }
    i32 CellX(f64 x) const { return Clamp((x - m_minX) / m_cellW); }
    i32 CellY(f64 y) const { return Clamp((y - m_minY) / m_cellH); }
    i32 Index(i32 cx, i32 cy) const { return cy * m_side + cx; }

    // fn(cell index) for every cell of the box widened by margin.
    template <class Fn>
    bool AnyInBox(f64 x0, f64 y0, f64 x1, f64 y1, f64 margin, Fn fn) const {
        const i32 cx1 = CellX(x1 + margin), cy1 = CellY(y1 + margin);
        for (i32 cy = CellY(y0 - margin); cy <= cy1; ++cy)
            for (i32 cx = CellX(x0 - margin); cx <= cx1; ++cx)
                if (fn(Index(cx, cy))) return true;
        return false;
    }
    // fn(cell index) for every cell the segment passes within margin.
    template <class Fn>
    void ForEachOnSegment(f64 ax, f64 ay, f64 bx, f64 by, f64 margin, Fn fn) const {
        if (ax > bx) std::swap(ax, bx), std::swap(ay, by);
        const i32 c1 = CellX(bx + margin);
        for (i32 c = CellX(ax - margin); c <= c1; ++c) {
            f64 y0 = std::min(ay, by), y1 = std::max(ay, by);
            if (bx > ax) {
                // The part of the line over this column.
                const f64 xl = std::max(ax, m_minX + c * m_cellW - margin);
                const f64 xr = std::min(bx, m_minX + (c + 1) * m_cellW + margin);
                const f64 slope = (by - ay) / (bx - ax);
                const f64 yl = ay + (xl - ax) * slope, yr = ay + (xr - ax) * slope;
                y0 = std::max(y0, std::min(yl, yr));
                y1 = std::min(y1, std::max(yl, yr));
            }
            const i32 r1 = CellY(y1 + margin);
            for (i32 r = CellY(y0 - margin); r <= r1; ++r) fn(Index(c, r));
        }
    }

private:
    // The cell's floor, held to 0..side - 1: below 0 gives 0, so the
    // conversion's truncation serves for the floor.
    i32 Clamp(f64 cell) const { return cell < 0 ? 0 : cell >= m_side ? m_side - 1 : i32(cell); }

    f64 m_minX, m_minY, m_cellW, m_cellH;
    i32 m_side;
};

}  // namespace varrow_misc

// The water grid: one byte per physical tile, the water level in the high
// nibble (16 a level) and the collision sides of the covering tile object in
// the low nibble (L 1, R 2, U 4, D 8). A pass sweeps only the rows, and in
// each row the columns, that may hold water; the ranges are kept per parity,
// since a pass reads the ranges of one parity and writes the other's. Water
// drops, spreads sideways from three levels and rises from six, one or two
// levels a neighbour a pass; a cell closed on all four sides drains.
#pragma once
#include <climits>
#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/zeroed_array.h"
#include "engine/core/types.h"

namespace kiln {

class WaterGrid {
public:
    static constexpr u8 kLevel = 16;
    static constexpr u8 kFull = 0xF0;

    struct RowRange {
        i32 minCol[2] = {INT_MAX, INT_MAX};
        i32 maxCol[2] = {INT_MIN, INT_MIN};
    };

    WaterGrid() = default;
    WaterGrid(const WaterGrid&) = delete;
    WaterGrid& operator=(const WaterGrid&) = delete;

    // width x height cells, all 0, and empty ranges.
    void Build(i32 width, i32 height);

    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    u8* GetCells() { return m_cells.get(); }
    const u8* GetCells() const { return m_cells.get(); }
    u8& Cell(i32 x, i32 y) { return m_cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    u8 Cell(i32 x, i32 y) const { return m_cells[size_t(x) + size_t(y) * size_t(m_width)]; }
    // Water level 0..15.
    i32 GetLevel(i32 x, i32 y) const { return Cell(x, y) >> 4; }
    // Sets the level (clamped to 0..15), keeping the collision nibble, and marks the cell.
    void SetLevel(i32 x, i32 y, i32 level);
    void SetCollision(i32 x, i32 y, u32 sides) { Cell(x, y) = u8((Cell(x, y) & 0xF0) | (sides & 0xF)); }

    // The cell is swept by the next pass.
    void Mark(i32 x, i32 y);
    // One pass over the marked ranges (flips the parity). Rows 0 and
    // height - 1 and columns 0 and width - 1 are never swept.
    void Step();

    u8 GetParity() const { return m_parity; }
    const RowRange& GetRowRange(i32 y) const { return m_rowRanges[size_t(y)]; }
    i32 GetMinRow(int parity) const { return m_minRow[parity]; }
    i32 GetMaxRow(int parity) const { return m_maxRow[parity]; }

private:
    // Column ranges: (min, max), empty while min > max.
    struct Span {
        i32 min, max;
        bool IsEmpty() const { return min > max; }
        void Take(i32 c)
        {
            if (c < min) min = c;
            if (c > max) max = c;
        }
    };
    void SweepRow(i32 r, i32 c0, i32 c1, bool ascending, Span& below, Span& current, Span& above);

    u8 m_parity = 0;
    std::vector<RowRange> m_rowRanges;
    i32 m_rows = 0;
    i32 m_minRow[2] = {INT_MAX, INT_MAX};
    i32 m_maxRow[2] = {INT_MIN, INT_MIN};
    i32 m_width = 0;
    i32 m_height = 0;
    ZeroedArray<u8> m_cells;
};

}  // namespace kiln

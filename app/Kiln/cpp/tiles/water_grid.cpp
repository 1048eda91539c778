#include "app/Kiln/cpp/tiles/water_grid.h"

#include <algorithm>
#include <cstring>

namespace kiln {

void WaterGrid::Build(i32 width, i32 height)
{
    m_width = width;
    m_height = height;
    m_rows = height;
    m_parity = 0;
    m_rowRanges.assign(size_t(height), RowRange());
    m_minRow[0] = m_minRow[1] = INT_MAX;
    m_maxRow[0] = m_maxRow[1] = INT_MIN;
    m_cells.reset(new u8[size_t(width) * size_t(height)]);
    std::memset(m_cells.get(), 0, size_t(width) * size_t(height));
}

void WaterGrid::SetLevel(i32 x, i32 y, i32 level)
{
    level = std::clamp(level, 0, 15);
    u8& c = Cell(x, y);
    c = u8((c & 0x0F) | (level << 4));
    Mark(x, y);
}

void WaterGrid::Mark(i32 x, i32 y)
{
    const int p = m_parity;
    RowRange& r = m_rowRanges[size_t(y)];
    r.minCol[p] = std::min(r.minCol[p], x);
    r.maxCol[p] = std::max(r.maxCol[p], x);
    m_minRow[p] = std::min(m_minRow[p], y);
    m_maxRow[p] = std::max(m_maxRow[p], y);
}

}  // namespace kiln

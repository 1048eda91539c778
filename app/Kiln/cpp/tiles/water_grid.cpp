#include "app/Kiln/cpp/tiles/water_grid.h"

#include <algorithm>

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
    m_cells = ZeroedArray<u8>(size_t(width) * size_t(height));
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

namespace {

// One cell's turn: V the cell, the four neighbours as given; whole byte
// values, collision nibbles included.
inline i32 Transfer(i32 v, i32 n) { return v - n > 32 ? 32 : 16; }

}  // namespace

void WaterGrid::SweepRow(i32 r, i32 c0, i32 c1, bool ascending, Span& below, Span& current, Span& above)
{
    u8* row = m_cells.get() + size_t(r) * size_t(m_width);
    u8* down = row - m_width;
    u8* up = row + m_width;
    const i32 step = ascending ? 1 : -1;
    const i32 first = ascending ? c0 : c1, last = ascending ? c1 : c0;
    // The neighbour behind the sweep is carried from column to column and
    // written back one column later; the one ahead is read from the grid.
    i32 behind = row[first - step];
    i32 v = row[first];
    for (i32 c = first;; c += step) {
        i32 ahead = row[c + step];
        if (v >= 16) {
            i32 d = down[c];
            if (d < 0xF0 && (d & 0xC) != 0xC && (v > d || d < 0xC0)) {
                const i32 t = std::min(Transfer(v, d), v & 0xF0);
                down[c] = u8(d + t);
                v -= t;
                below.Take(c);
            }
            if (v >= 48) {
                // Left first, then right, in either direction of the sweep.
                i32& left = ascending ? behind : ahead;
                i32& right = ascending ? ahead : behind;
                for (i32* n : {&left, &right}) {
                    if (*n < 0xF0 && v > *n && (*n & 3) != 3) {
                        const i32 t = Transfer(v, *n);
                        *n += t;
                        v -= t;
                        // The cell behind has had its turn: the next pass
                        // visits it. (The one ahead has its turn in this one.)
                        if (n == &behind) current.Take(c - step);
                    }
                }
            }
            if (v >= 96) {
                const i32 u = up[c];
                if (u < 0xF0 && v > u && (u & 0xC) != 0xC) {
                    const i32 t = Transfer(v, u);
                    up[c] = u8(u + t);
                    v -= t;
                    above.Take(c);
                }
            }
            if (v >= 16) {
                if ((v & 0xF) == 0xF) v -= 16;
                current.Take(c);
            }
        }
        row[c - step] = u8(behind);
        behind = v;
        v = ahead;
        if (c == last) break;
    }
    row[last] = u8(behind);
    row[last + step] = u8(v);
    // Water passed on beyond the range is swept by the next pass.
    if (v >= 16) current.Take(last + step);
}

void WaterGrid::Step()
{
    const int a = m_parity;
    const int b = 1 - a;
    m_parity = u8(b);
    m_minRow[b] = INT_MAX;
    m_maxRow[b] = INT_MIN;
    i32 r0 = std::max(m_minRow[a], 1);
    i32 r1 = std::min(m_maxRow[a], m_height - 2);
    if (r1 < r0) return;
    const Span kEmpty{m_width, 0};
    Span below = kEmpty, current = kEmpty, above = kEmpty;
    Span rows{m_height, 0};
    for (i32 r = r0; r <= r1; ++r) {
        above = kEmpty;
        const RowRange& range = m_rowRanges[size_t(r)];
        const i32 c0 = std::max(range.minCol[a], 1);
        const i32 c1 = std::min(range.maxCol[a], m_width - 2);
        if (c0 <= c1) SweepRow(r, c0, c1, a == 1, below, current, above);
        if (!below.IsEmpty()) rows.Take(r - 1);
        m_rowRanges[size_t(r - 1)].minCol[b] = below.min;
        m_rowRanges[size_t(r - 1)].maxCol[b] = below.max;
        below = current;
        current = above;
    }
    if (!current.IsEmpty()) rows.Take(r1 + 1);
    if (!below.IsEmpty()) rows.Take(r1);
    m_rowRanges[size_t(r1)].minCol[b] = below.min;
    m_rowRanges[size_t(r1)].maxCol[b] = below.max;
    m_rowRanges[size_t(r1 + 1)].minCol[b] = current.min;
    m_rowRanges[size_t(r1 + 1)].maxCol[b] = current.max;
    m_minRow[b] = rows.IsEmpty() ? INT_MAX : rows.min;
    m_maxRow[b] = rows.IsEmpty() ? INT_MIN : rows.max;
}

}  // namespace kiln

/*
 * Finds or adds points in a grid of 0.01-wide cells that are looked up by hashed cell coordinates.
 */
#include "lib/varrow_display/point_welder.h"

#include <cmath>

namespace plexa2d {

namespace {

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr f64 kCell = 0.01;

// Far and non-finite coordinates share the end cells; they still compare exactly.
i64 Cell(f32 v) {
    const f64 c = std::floor(f64(v) / kCell);
    if (!(c > -1e15)) return i64(-1e15);
    if (!(c < 1e15)) return i64(1e15);
    return i64(c);
}

// Distinct cells can share a key; that only adds candidates, since each candidate is still checked
// by distance.
u64 Key(i64 cx, i64 cy) { return u64(cx) * 0x9E3779B97F4A7C15ull ^ (u64(cy) + 0x632BE59BD9B4E019ull); }

}  // namespace

PointWelder::PointWelder(size_t expected) {
    m_points.reserve(expected);
    m_cells.reserve(expected);
}

u32 PointWelder::IndexOf(f32 x, f32 y) {
    const i64 cx = Cell(x), cy = Cell(y);
    u32 best = kNone;
    // A point within 0.01 lies at most one cell away on each axis, so the nine cells cover every
    // match; the smallest matching index wins.
    for (i64 dx = -1; dx <= 1; ++dx)
        for (i64 dy = -1; dy <= 1; ++dy) {
            auto it = m_cells.find(Key(cx + dx, cy + dy));
            if (it == m_cells.end()) continue;
            for (u32 i : it->second) {
                if (i < best && std::fabs(m_points[i].x - x) <= 0.01f && std::fabs(m_points[i].y - y) <= 0.01f)
                    best = i;
            }
        }
    if (best != kNone) return best;
    // A new point's index is the count before it is added.
    const u32 index = u32(m_points.size());
    m_points.push_back({x, y});
    m_cells[Key(cx, cy)].push_back(index);
    return index;
}

}  // namespace plexa2d

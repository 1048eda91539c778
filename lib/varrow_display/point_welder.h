// Welds 2-D points that lie within 0.01 of each other in x and in y: the
// points for which neither comes first in the tolerant order "a before b when
// |a.x - b.x| > 0.01 and a.x < b.x, or |a.x - b.x| <= 0.01, |a.y - b.y| > 0.01
// and a.y < b.y". That order is not a strict weak order, so no ordered map
// can use it; points are kept in cells of the tolerance's size instead, and a
// query takes the earliest point it matches among the nine cells around it.
// Points more than 0.01 apart never weld; each point keeps the position with
// which it was added.
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/core/types.h"

namespace plexa2d {

class PointWelder {
public:
    struct Point {
        f32 x, y;
    };

    explicit PointWelder(size_t expected);

    // The index of the earliest point within the tolerance, or a new one (0, 1, 2
    // and so on).
    u32 IndexOf(f32 x, f32 y);
    const Point& operator[](u32 i) const { return m_points[i]; }
    size_t Size() const { return m_points.size(); }

private:
    std::vector<Point> m_points;
    std::unordered_map<u64, std::vector<u32>> m_cells;
};

// The key of the edge between two point indices: the larger in the upper 32
// bits, so keys order by the larger index, then the smaller.
inline u64 EdgeKey(u32 a, u32 b) { return (u64(a > b ? a : b) << 32) | (a > b ? b : a); }

}  // namespace plexa2d

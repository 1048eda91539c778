// The strip cut of the triangulator's lattice mode: the pieces of a polygon
// between two parallel lines.
#include <algorithm>
#include <vector>

#include "lib/varrow_misc/polygon_triangulator.h"

namespace varrow_misc {

namespace {

// The across coordinate is the strip's axis, along the other one.
template <bool kX>
f32 Across(const PolygonVertex& p) {
    return kX ? p.x : p.y;
}
template <bool kX>
f32 Along(const PolygonVertex& p) {
    return kX ? p.y : p.x;
}
template <bool kX>
PolygonVertex Make(f32 across, f32 along) {
    PolygonVertex p;
    (kX ? p.x : p.y) = across;
    (kX ? p.y : p.x) = along;
    return p;
}

bool SamePoint(const PolygonVertex& a, const PolygonVertex& b) { return a.x == b.x && a.y == b.y; }

// Two-line Sutherland-Hodgman clip of the ring.
template <bool kX>
std::vector<PolygonVertex> Clip(const Polygon2d& polygon, f32 lo, f32 hi) {
    std::vector<PolygonVertex> out;
    const size_t n = polygon.vertices.size();
    out.reserve(n + 4);
    for (size_t i = 0; i < n; ++i) {
        const PolygonVertex& P = polygon.vertices[i];
        const PolygonVertex& R = polygon.vertices[(i + 1) % n];
        const f32 p = Across<kX>(P), r = Across<kX>(R);
        // In double precision, rounded once: two cut points close to a vertex
        // then keep their order along the line, which the loops rely on.
        auto at = [&](f32 c) {
            const f64 along = f64(Along<kX>(P)) + ((f64(c) - p) / (f64(r) - p)) * (f64(Along<kX>(R)) - Along<kX>(P));
            return Make<kX>(c, f32(along));
        };
        if (lo <= p && p <= hi) {
            if (r < lo) out.push_back(at(lo));
            else if (r <= hi) out.push_back(R);
            else if (r > hi) out.push_back(at(hi));
        } else if (p > hi) {
            if (r < lo) {
                out.push_back(at(hi));
                out.push_back(at(lo));
            } else if (lo <= r && r <= hi) {
                out.push_back(at(hi));
                if (r < hi) out.push_back(R);
            }
        } else if (p < lo) {
            if (r > hi) {
                out.push_back(at(lo));
                out.push_back(at(hi));
            } else if (lo <= r && r <= hi) {
                out.push_back(at(lo));
                if (r > lo) out.push_back(R);
            }
        }
    }
    return out;
}

struct Chain {
    std::vector<PolygonVertex> points;
    i32 endLine[2] = {0, 0};
    i32 endPos[2] = {0, 0};
};

struct EndEntry {
    i32 chain;  // -1 once used
    i32 end;    // 0 the chain's first point, 1 its last
    f32 key;    // the point's along coordinate
};

template <bool kX>
void SplitToStrip(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon, f32 lo, f32 hi) {
    std::vector<PolygonVertex> pts = Clip<kX>(polygon, lo, hi);
    // Duplicates of the next point.
    for (size_t i = 0; pts.size() > 1 && i < pts.size();) {
        if (SamePoint(pts[i], pts[(i + 1) % pts.size()])) pts.erase(pts.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    // Inner points of runs along one strip line.
    auto onLine = [&](const PolygonVertex& p, f32 line) { return Across<kX>(p) == line; };
    for (size_t i = 0; pts.size() >= 3 && i < pts.size();) {
        const size_t count = pts.size();
        const PolygonVertex &prev = pts[(i + count - 1) % count], &cur = pts[i], &next = pts[(i + 1) % count];
        const bool run = (onLine(prev, lo) && onLine(cur, lo) && onLine(next, lo)) ||
                         (onLine(prev, hi) && onLine(cur, hi) && onLine(next, hi));
        if (run) pts.erase(pts.begin() + std::ptrdiff_t(i));
        else ++i;
    }
    const size_t count = pts.size();
    if (count < 3) return;

    // Chains between cut edges (edges that run on a strip line).
    auto cut = [&](size_t k) {
        const PolygonVertex &a = pts[(k + count - 1) % count], &b = pts[k % count];
        return (onLine(a, lo) && onLine(b, lo)) || (onLine(a, hi) && onLine(b, hi));
    };
    std::vector<Chain> chains;
    size_t first = count;
    for (size_t k = 1; k <= count; ++k)
        if (cut(k)) {
            first = k % count;
            break;
        }
    std::vector<EndEntry> lines[2];
    if (first == count) {
        // No cut edge: the whole outline is one chain.
        chains.push_back({pts, {0, 0}, {0, 0}});
        lines[0].push_back({0, 0, 0.0f});
        lines[0].push_back({0, 1, 0.0f});
    } else {
        size_t start = first;
        for (size_t k = start + 1;; ++k) {
            if (k % count != first && !cut(k)) continue;
            Chain chain;
            for (size_t i = start; i != k; ++i) chain.points.push_back(pts[i % count]);
            chains.push_back(std::move(chain));
            start = k % count;
            if (start == first) break;
            k = start;  // the scan goes on after the new start
        }
        for (size_t c = 0; c < chains.size(); ++c)
            for (i32 end = 0; end < 2; ++end) {
                const PolygonVertex& p = end == 0 ? chains[c].points.front() : chains[c].points.back();
                std::vector<EndEntry>& list = lines[Across<kX>(p) == hi ? 1 : 0];
                const EndEntry entry{i32(c), end, Along<kX>(p)};
                size_t at = 0;
                if (kX) {  // ascending, after equal keys
                    while (at < list.size() && list[at].key <= entry.key) ++at;
                } else {  // descending, before equal keys
                    while (at < list.size() && list[at].key > entry.key) ++at;
                }
                list.insert(list.begin() + std::ptrdiff_t(at), entry);
            }
    }
    for (i32 l = 0; l < 2; ++l)
        for (size_t p = 0; p < lines[l].size(); ++p) {
            Chain& c = chains[size_t(lines[l][p].chain)];
            c.endLine[lines[l][p].end] = l;
            c.endPos[lines[l][p].end] = i32(p);
        }

    // Loops: from a free start, along the strip line to the next free start,
    // until the walk comes back or runs off its line.
    auto freeStart = [](const EndEntry& e) { return e.chain >= 0 && e.end == 0; };
    std::vector<i32> order;
    for (;;) {
        i32 startChain = -1;
        for (i32 l = 0; l < 2 && startChain < 0; ++l)
            for (const EndEntry& e : lines[l])
                if (freeStart(e)) {
                    startChain = e.chain;
                    break;
                }
        if (startChain < 0) break;
        order.assign(1, startChain);
        for (;;) {
            const Chain& last = chains[size_t(order.back())];
            const i32 line = last.endLine[1];
            const std::vector<EndEntry>& list = lines[line];
            const i32 step = line == 1 ? 1 : -1;
            i32 next = -1;
            for (i32 p = last.endPos[1] + step; p >= 0 && p < i32(list.size()); p += step)
                if (freeStart(list[size_t(p)])) {
                    next = list[size_t(p)].chain;
                    break;
                }
            if (next < 0 || std::find(order.begin(), order.end(), next) != order.end()) break;
            order.push_back(next);
        }
        common::StrongHandle<Polygon2d> piece(new Polygon2d());
        for (i32 c : order) {
            for (i32 end = 0; end < 2; ++end)
                lines[chains[size_t(c)].endLine[end]][size_t(chains[size_t(c)].endPos[end])].chain = -1;
            for (const PolygonVertex& p : chains[size_t(c)].points) piece->AddVertex(p);
        }
        piece->closed = true;
        piece->boundsDirty = true;
        out.push_back(piece);
    }
}

}  // namespace

void PolygonTriangulator::SplitToStripX(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon,
                                        f32 lo, f32 hi) {
    SplitToStrip<true>(out, polygon, lo, hi);
}

void PolygonTriangulator::SplitToStripY(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon,
                                        f32 lo, f32 hi) {
    SplitToStrip<false>(out, polygon, lo, hi);
}

}  // namespace varrow_misc

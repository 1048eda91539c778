// The strip cut of the triangulator's lattice mode: the pieces of a polygon
// between two parallel lines.
#include <algorithm>
#include <cmath>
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

// Two-line Sutherland-Hodgman clip of the ring, over the edges (v[i],
// v[i + 1 mod n]) listed in edges in ascending order, or over every edge
// when edges is null: an edge left out must be one the clip takes nothing
// from (both ends beyond the same line, or an end that is NaN).
template <bool kX>
std::vector<PolygonVertex> Clip(const Polygon2d& polygon, const u32* edges, size_t edgeCount, f32 lo, f32 hi) {
    std::vector<PolygonVertex> out;
    const size_t n = polygon.vertices.size();
    out.reserve(edgeCount + 4);
    for (size_t e = 0; e < edgeCount; ++e) {
        const size_t i = edges ? edges[e] : e;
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

// Goes round the ring from its first point removing, while at least
// `fewest` points remain, each point for which drop(previous, point, next)
// holds, and stops once it has passed the last point: what erasing point i
// and testing the same place again, or else moving on to i + 1, leaves (fewest
// is at least 2). The points are linked in a ring, so a removal does not move
// every point after it.
template <class Drop>
void DropFromRing(std::vector<PolygonVertex>& pts, size_t fewest, Drop drop) {
    const size_t n = pts.size();
    if (n < fewest) return;
    std::vector<u32> next(n), prev(n);
    for (size_t k = 0; k < n; ++k) {
        next[k] = u32((k + 1) % n);
        prev[k] = u32((k + n - 1) % n);
    }
    std::vector<u8> kept(n, 1);
    size_t size = n, place = 0;
    u32 at = 0;
    while (size >= fewest && place < size) {
        if (drop(pts[prev[at]], pts[at], pts[next[at]])) {
            next[prev[at]] = next[at];
            prev[next[at]] = prev[at];
            kept[at] = 0;
            at = next[at];
            --size;
        } else {
            at = next[at];
            ++place;
        }
    }
    size_t out = 0;
    for (size_t k = 0; k < n; ++k)
        if (kept[k]) pts[out++] = pts[k];
    pts.resize(out);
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

// Puts a line's entries, listed in the order they were made, into the order
// that inserting each in turn into a sorted list gives: the X variant
// ascending by key, each after the entries of an equal key; the Y variant
// descending, each before them. Without a NaN key that is a stable sort (of
// the list reversed, for the Y variant), where the insertions would each
// look through the entries before; with one, where a key lands depends on
// where the NaN lies, and the entries are inserted one by one.
template <bool kX>
void OrderByKey(std::vector<EndEntry>& list) {
    if (std::any_of(list.begin(), list.end(), [](const EndEntry& e) { return std::isnan(e.key); })) {
        std::vector<EndEntry> sorted;
        sorted.reserve(list.size());
        for (const EndEntry& entry : list) {
            size_t at = 0;
            if (kX) {
                while (at < sorted.size() && sorted[at].key <= entry.key) ++at;
            } else {
                while (at < sorted.size() && sorted[at].key > entry.key) ++at;
            }
            sorted.insert(sorted.begin() + std::ptrdiff_t(at), entry);
        }
        list.swap(sorted);
    } else if (kX) {
        std::stable_sort(list.begin(), list.end(), [](const EndEntry& a, const EndEntry& b) { return a.key < b.key; });
    } else {
        std::reverse(list.begin(), list.end());
        std::stable_sort(list.begin(), list.end(), [](const EndEntry& a, const EndEntry& b) { return a.key > b.key; });
    }
}

// The pieces of the clipped outline pts inside the strip lo..hi.
template <bool kX>
void Pieces(std::vector<common::StrongHandle<Polygon2d>>& out, std::vector<PolygonVertex> pts, f32 lo, f32 hi) {
    // Duplicates of the next point.
    DropFromRing(pts, 2, [](const PolygonVertex&, const PolygonVertex& cur, const PolygonVertex& next) {
        return SamePoint(cur, next);
    });
    // Inner points of runs along one strip line.
    auto onLine = [&](const PolygonVertex& p, f32 line) { return Across<kX>(p) == line; };
    DropFromRing(pts, 3, [&](const PolygonVertex& prev, const PolygonVertex& cur, const PolygonVertex& next) {
        return (onLine(prev, lo) && onLine(cur, lo) && onLine(next, lo)) ||
               (onLine(prev, hi) && onLine(cur, hi) && onLine(next, hi));
    });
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
                lines[Across<kX>(p) == hi ? 1 : 0].push_back({i32(c), end, Along<kX>(p)});
            }
        for (std::vector<EndEntry>& list : lines) OrderByKey<kX>(list);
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
    std::vector<u8> inOrder(chains.size(), 0);  // chains of this loop and of the loops before
    // Entries are only ever used up, so the first free start lies at or past
    // the last one found: each search goes on from there.
    i32 searchLine = 0;
    size_t searchAt = 0;
    for (;;) {
        i32 startChain = -1;
        while (searchLine < 2 && startChain < 0) {
            const std::vector<EndEntry>& list = lines[searchLine];
            while (searchAt < list.size() && !freeStart(list[searchAt])) ++searchAt;
            if (searchAt < list.size()) {
                startChain = list[searchAt].chain;
            } else {
                ++searchLine;
                searchAt = 0;
            }
        }
        if (startChain < 0) break;
        order.assign(1, startChain);
        inOrder[size_t(startChain)] = 1;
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
            // A chain of an earlier loop has no free start left, so a marked one is of this loop.
            if (next < 0 || inOrder[size_t(next)]) break;
            order.push_back(next);
            inOrder[size_t(next)] = 1;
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

// The pieces of the polygon in each strip lo[s]..hi[s] in turn, as a split
// to each strip alone would give them. Both bounds must rise (not strictly)
// with s; then the strips an edge reaches are a run of them, found by a
// binary search, and each strip clips only the edges it reaches, not the
// whole ring: a polygon is cut into many strips in the time of its edges
// and its pieces. A strip no edge reaches has no piece, and is passed over.
template <bool kX>
void SplitToEachStrip(std::vector<common::StrongHandle<Polygon2d>>& out, const Polygon2d& polygon, const f32* lo,
                   const f32* hi, size_t strips) {
    const size_t n = polygon.vertices.size();
    // A small ring is clipped whole for each strip it reaches: that costs
    // less than building the index of its edges. The strips it reaches are
    // a run, from the first that reaches its lowest point to the last that
    // reaches its highest (edges with a NaN end left out, as the clip takes
    // nothing from them), so that a small piece of a tall lattice's column
    // is clipped for the rows it lies in, not for every row.
    if (n * strips <= 4 * (n + strips) + 64) {
        f32 lowest = INFINITY, highest = -INFINITY;
        for (size_t i = 0; i < n; ++i) {
            const f32 p = Across<kX>(polygon.vertices[i]), r = Across<kX>(polygon.vertices[(i + 1) % n]);
            if (std::isnan(p) || std::isnan(r)) continue;
            lowest = std::min({lowest, p, r});
            highest = std::max({highest, p, r});
        }
        // Strips with hi >= lowest and lo <= highest; none when no edge counts.
        const size_t from = size_t(std::lower_bound(hi, hi + strips, lowest) - hi);
        const size_t to = size_t(std::upper_bound(lo, lo + strips, highest) - lo);
        for (size_t k = from; k < to; ++k)
            Pieces<kX>(out, Clip<kX>(polygon, nullptr, n, lo[k], hi[k]), lo[k], hi[k]);
        return;
    }
    // The run of strips edge i reaches: first[i] .. last[i] - 1.
    std::vector<u32> first(n, 0), last(n, 0);
    std::vector<u32> start(strips + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        const f32 p = Across<kX>(polygon.vertices[i]), r = Across<kX>(polygon.vertices[(i + 1) % n]);
        if (std::isnan(p) || std::isnan(r)) continue;  // the clip takes nothing from it
        const f32 low = std::min(p, r), high = std::max(p, r);
        // Strips with hi >= low and lo <= high.
        first[i] = u32(std::lower_bound(hi, hi + strips, low) - hi);
        last[i] = u32(std::upper_bound(lo, lo + strips, high) - lo);
        for (u32 k = first[i]; k < last[i]; ++k) ++start[k + 1];
    }
    for (size_t k = 0; k < strips; ++k) start[k + 1] += start[k];
    std::vector<u32> edges(start[strips]), fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < n; ++i)
        for (u32 k = first[i]; k < last[i]; ++k) edges[fill[k]++] = u32(i);
    for (size_t k = 0; k < strips; ++k)
        if (start[k + 1] > start[k])
            Pieces<kX>(out, Clip<kX>(polygon, edges.data() + start[k], start[k + 1] - start[k], lo[k], hi[k]), lo[k],
                       hi[k]);
}

template <bool kX>
void SplitToStrip(std::vector<common::StrongHandle<Polygon2d>>& out, const Polygon2d& polygon, f32 lo, f32 hi) {
    // One strip: the whole ring, with no index of edges to build.
    Pieces<kX>(out, Clip<kX>(polygon, nullptr, polygon.vertices.size(), lo, hi), lo, hi);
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

bool PolygonTriangulator::SplitToStrips(std::vector<common::StrongHandle<Polygon2d>>& out, const Polygon2d& polygon,
                                        bool acrossX, const std::vector<f32>& lo, const std::vector<f32>& hi) {
    if (lo.size() != hi.size()) return false;
    for (size_t k = 1; k < lo.size(); ++k)
        if (!(lo[k - 1] <= lo[k]) || !(hi[k - 1] <= hi[k])) return false;
    SplitToRisingStrips(out, polygon, acrossX, lo.data(), hi.data(), lo.size());
    return true;
}

void PolygonTriangulator::SplitToRisingStrips(std::vector<common::StrongHandle<Polygon2d>>& out,
                                              const Polygon2d& polygon, bool acrossX, const f32* lo, const f32* hi,
                                              size_t strips) {
    if (acrossX) SplitToEachStrip<true>(out, polygon, lo, hi, strips);
    else SplitToEachStrip<false>(out, polygon, lo, hi, strips);
}

}  // namespace varrow_misc

#include "lib/varrow_misc/polygon_triangulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "lib/varrow_display/n_buffered_vertex_array.h"
#include "lib/varrow_display/point_welder.h"
#include "lib/varrow_misc/cell_grid.h"

namespace varrow_misc {

namespace {

f32 Cross(f32 ax, f32 ay, f32 bx, f32 by) { return ax * by - ay * bx; }

bool Finite(const PolygonVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The ring of an ear clip: the polygon's vertices in order, of which cut ears
// drop out. A vertex's place in the ring is the number of live vertices
// before it, found through a Fenwick tree of the live flags.
class Ring {
public:
    explicit Ring(i32 n) : m_next(size_t(n)), m_prev(size_t(n)), m_tree(size_t(n) + 1, 0), m_size(n) {
        for (i32 i = 0; i < n; ++i) {
            m_next[size_t(i)] = (i + 1) % n;
            m_prev[size_t(i)] = (i + n - 1) % n;
        }
        // Every vertex live: the tree of all ones, built in linear time.
        for (i32 i = 1; i <= n; ++i) {
            m_tree[size_t(i)] += 1;
            const i32 parent = i + (i & -i);
            if (parent <= n) m_tree[size_t(parent)] += m_tree[size_t(i)];
        }
        m_highBit = 1;
        while (m_highBit * 2 <= n) m_highBit *= 2;
    }

    i32 Size() const { return m_size; }
    i32 Next(i32 v) const { return m_next[size_t(v)]; }
    i32 Prev(i32 v) const { return m_prev[size_t(v)]; }

    // The vertex at place k (0-based) of the ring.
    i32 At(i32 k) const {
        i32 position = 0;
        for (i32 step = m_highBit; step > 0; step /= 2) {
            const i32 probe = position + step;
            if (probe < i32(m_tree.size()) && m_tree[size_t(probe)] <= k) {
                position = probe;
                k -= m_tree[size_t(probe)];
            }
        }
        return position;  // 1-based position + 1 is the vertex after it; 0-based this is the vertex
    }

    void Remove(i32 v) {
        const i32 p = m_prev[size_t(v)], n = m_next[size_t(v)];
        m_next[size_t(p)] = n;
        m_prev[size_t(n)] = p;
        for (i32 i = v + 1; i < i32(m_tree.size()); i += i & -i) m_tree[size_t(i)] -= 1;
        --m_size;
    }

private:
    std::vector<i32> m_next, m_prev;
    std::vector<i32> m_tree;
    i32 m_size;
    i32 m_highBit;
};

// A set of vertex numbers 0..n-1 that finds the first member at or after
// a number: a bit a number, and a bit a word of them telling whether it has
// any. The ear search walks the strictly convex corners by it, skipping runs
// of collinear or reflex ones (the long straight sides of a shape) in a step.
class IndexSet {
public:
    explicit IndexSet(i32 n) : m_bits((size_t(n) + 63) / 64, 0), m_words((m_bits.size() + 63) / 64, 0) {}

    void Set(i32 i, bool member) {
        u64& word = m_bits[size_t(i) / 64];
        const u64 bit = u64(1) << (u32(i) % 64);
        word = member ? word | bit : word & ~bit;
        const size_t w = size_t(i) / 64;
        const u64 wordBit = u64(1) << (w % 64);
        m_words[w / 64] = word ? m_words[w / 64] | wordBit : m_words[w / 64] & ~wordBit;
    }

    // The first member at or after i, -1 when none.
    i32 NextFrom(i32 i) const {
        size_t w = size_t(i) / 64;
        if (w >= m_bits.size()) return -1;
        const u64 here = m_bits[w] & (~u64(0) << (u32(i) % 64));
        if (here) return i32(w * 64 + size_t(__builtin_ctzll(here)));
        // The next word with a member.
        ++w;
        size_t g = w / 64;
        if (g >= m_words.size()) return -1;
        u64 words = (w % 64) ? m_words[g] & (~u64(0) << (w % 64)) : m_words[g];
        while (!words) {
            if (++g >= m_words.size()) return -1;
            words = m_words[g];
        }
        w = g * 64 + size_t(__builtin_ctzll(words));
        return i32(w * 64 + size_t(__builtin_ctzll(m_bits[w])));
    }

private:
    std::vector<u64> m_bits, m_words;
};

// Where the ear tests look for ring vertices inside a candidate triangle and
// ring edges that may cross its diagonal. What is tested is set by a grid of
// cells over the polygon's box: the live vertices in the cells of the
// triangle's box and the current edges that pass a cell the diagonal passes
// (both widened by a margin for the rounding of the single-precision tests).
// The tests themselves are the plain ones, so the ears found are those of a
// test against the whole ring wherever rounding does not reach past the
// margin.
//
// Each lookup goes one of two ways, whichever costs less; both give the
// grid's answer, so the ears do not depend on the way taken.
// - The cells themselves: the vertices filed by cell, and each current edge
//   filed in the cells it passes (an edge passing many cells is kept in a
//   list of long edges instead, so that filing it stays cheap). What this
//   costs is known before it starts: the cells and what is filed in them.
//   The edges are filed at the first edge lookup that would take the cells
//   (where the tree is built already, once its edge searches have cost a
//   part of what filing does), and filing stops once it costs more than
//   the lookups through the cells save. Round shapes, stars and most ears
//   of any shape take this way.
// - A tree over the ring order: each node holds the box of the live
//   vertices, and the box of the current edges, of a run of vertex numbers.
//   A long thin ear (a fan cut from a collinear side) has a box full of
//   vertices and edges that cannot pass its test; the tree drops whole runs
//   of them at once, where a bound on the rounding of the test shows it
//   fails for every point of a node's box, or where the node's box lies in
//   no cell the grid would look at. Only the rest are tested, one by one,
//   and a hit counts only if the grid would have tested it too. The tree is
//   built at the first lookup that takes it.
class EarIndex {
public:
    EarIndex(const PolygonVertex* v, i32 n, const Ring& ring, const CellGrid& grid, f64 margin, bool prune)
        : m_v(v),
          m_n(n),
          m_ring(ring),
          m_grid(grid),
          m_margin(margin),
          m_perCellX(1.0 / grid.CellWidth()),
          m_perCellY(1.0 / grid.CellHeight()),
          m_prune(prune),
          m_live(size_t(n), 1),
          m_mark(size_t(grid.CellCount()), 0),
          m_cellStart(size_t(grid.CellCount()) + 1, 0),
          m_cellPoints(size_t(n)),
          m_cellFirst(size_t(grid.CellCount()), -1),
          m_cellFiled(size_t(grid.CellCount()), 0),
          m_edgeVersion(size_t(n), 0),
          m_longEdge(size_t(n), 0) {
        // The vertices by cell.
        for (i32 i = 0; i < n; ++i) ++m_cellStart[size_t(CellOf(i)) + 1];
        for (size_t c = 1; c < m_cellStart.size(); ++c) m_cellStart[c] += m_cellStart[c - 1];
        std::vector<i32> fill(m_cellStart.begin(), m_cellStart.end() - 1);
        for (i32 i = 0; i < n; ++i) m_cellPoints[size_t(fill[size_t(CellOf(i))]++)] = i;
        // Until the tree has been searched, a search is taken to visit a few
        // nodes for each level of it.
        i32 depth = 1;
        while ((i64(1) << depth) < n) ++depth;
        m_pointSearch.prior = m_edgeSearch.prior = kNodesPerLevel * depth;
        m_pointSearch.Searched();
        m_edgeSearch.Searched();
    }

    // After the ring lost vi, whose corner's first vertex was u: vi is gone,
    // and u's edge now runs to the vertex after it.
    void Cut(i32 u, i32 vi) {
        m_live[size_t(vi)] = 0;
        if (m_filing && m_filedAll) {
            DropEdge(vi);
            DropEdge(u);
            FileEdge(u, m_ring.Next(u));
        }
        if (m_tree) {
            Stale(vi / kBucket);
            Stale(u / kBucket);
        }
    }

    // Whether test(p) holds for a live vertex p the grid would give for the
    // triangle a, b, c (counter-clockwise, as the inside test takes it).
    // Kept out of line: inlined, it burdens every ear test of a large ring.
    template <class Test>
    [[gnu::noinline]] bool AnyPoint(const PolygonVertex& a, const PolygonVertex& b, const PolygonVertex& c, Test test) {
        const f64 x0 = std::min({a.x, b.x, c.x}), y0 = std::min({a.y, b.y, c.y});
        const f64 x1 = std::max({a.x, b.x, c.x}), y1 = std::max({a.y, b.y, c.y});
        const Cells cells{m_grid.CellX(x0 - m_margin), m_grid.CellY(y0 - m_margin), m_grid.CellX(x1 + m_margin),
                          m_grid.CellY(y1 + m_margin)};
        const i64 cellCost = i64(cells.x1 - cells.x0 + 1) * (cells.y1 - cells.y0 + 1) + PointsIn(cells);
        if (cellCost <= m_pointSearch.budget) {
            for (i32 cy = cells.y0; cy <= cells.y1; ++cy)
                for (i32 cx = cells.x0; cx <= cells.x1; ++cx) {
                    const i32 cell = m_grid.Index(cx, cy);
                    for (i32 k = m_cellStart[size_t(cell)]; k < m_cellStart[size_t(cell) + 1]; ++k) {
                        const i32 p = m_cellPoints[size_t(k)];
                        if (m_live[size_t(p)] && test(p)) return true;
                    }
                }
            return false;
        }
        const Side sides[3] = {Side(a, b), Side(b, c), Side(c, a)};
        return Search(
                Tree().points, m_pointSearch, cells,
                [&](const Box& box) {
                    for (const Side& side : sides)
                        if (side.AllBelowZero(box)) return false;
                    return true;
                },
                [&](i32 p) {
                    if (!test(p)) return false;
                    const i32 cx = m_grid.CellX(m_v[p].x), cy = m_grid.CellY(m_v[p].y);
                    return cx >= cells.x0 && cx <= cells.x1 && cy >= cells.y0 && cy <= cells.y1;
                });
    }

    // Whether test(from) holds for a current ring edge the grid would give
    // for the segment a-b. An edge can pass test only when its ends lie
    // strictly apart of the line a-b.
    template <class Test>
    bool AnyEdge(const PolygonVertex& a, const PolygonVertex& b, Test test) {
        bool marked = false;
        // Whether the edge from p shares a cell with the segment.
        auto meets = [&](i32 p) {
            if (!marked) {
                marked = true;
                if (++m_stamp == 0) {
                    std::fill(m_mark.begin(), m_mark.end(), 0u);
                    m_stamp = 1;
                }
                m_grid.ForEachOnSegment(a.x, a.y, b.x, b.y, m_margin, [&](i32 cell) { m_mark[size_t(cell)] = m_stamp; });
            }
            const PolygonVertex &P = m_v[p], &R = m_v[m_ring.Next(p)];
            bool shared = false;
            m_grid.ForEachOnSegment(P.x, P.y, R.x, R.y, m_margin,
                                    [&](i32 cell) { shared = shared || m_mark[size_t(cell)] == m_stamp; });
            return shared;
        };
        // Through the cells, while that costs no more than the budget; what
        // it saves pays for filing the edges. While filing waits, the tree
        // takes the lookup, and its search is counted apart: the budget is
        // then what it would have been had the edges been filed at once.
        const i64 budget = m_edgeSearch.budget;
        i64 cost = i64(m_longEdges.size());
        const bool throughCells = m_filing && f64(cost) + CellsAcross(a, b) <= f64(budget);
        const bool waiting = throughCells && !FilingDue();
        if (throughCells && !waiting && FiledAll()) {
            cost = i64(m_longEdges.size());
            bool found = false, over = false;
            if (!m_longEdges.empty())
                Scan(m_longEdges, [&](const Entry& e) { return test(e.from) && meets(e.from); }, found);
            m_grid.ForEachOnSegment(a.x, a.y, b.x, b.y, m_margin, [&](i32 cell) {
                if (found || over) return;
                cost += 1 + i64(m_cellFiled[size_t(cell)]);
                over = cost > budget;
                if (!over) ScanCell(cell, test, found);
            });
            if (found) return true;
            if (!over) {
                m_filingLeft += (budget - cost) / kFileCost;
                return false;
            }
        }
        const f64 x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
        const Cells cells{m_grid.CellX(x0 - m_margin), m_grid.CellY(y0 - m_margin), m_grid.CellX(x1 + m_margin),
                          m_grid.CellY(y1 + m_margin)};
        const Side side(a, b);
        return Search(
                Tree().edges, waiting ? m_waitSearch : m_edgeSearch, cells,
                [&](const Box& box) { return !side.AllBelowZero(box) && !side.AllAboveZero(box); },
                [&](i32 p) { return test(p) && meets(p); });
    }

private:
    // Vertex numbers a leaf of the tree holds.
    static constexpr i32 kBucket = 8;
    // What a tree search is taken to cost, in nodes for each level of the
    // tree, before one was made.
    static constexpr i64 kNodesPerLevel = 6;
    // What a node visited costs, in cells or entries of a lookup through the
    // cells.
    static constexpr i64 kNodeCost = 4;
    // An edge passing more columns and rows than this is kept in the list
    // of long edges rather than filed in its cells.
    static constexpr i32 kLongEdge = 64;
    // What filing an edge in a cell costs, in cells or entries of a lookup
    // through the cells.
    static constexpr i64 kFileCost = 8;
    // What filing edges may cost beyond the savings of the lookups through
    // the cells, in cells for each vertex of the ring.
    static constexpr i64 kFilingAllowance = 1;
    // While filing waits, the tree's searches may cost one part in this of
    // what filing every edge would.
    static constexpr i64 kWaitShare = 32;
    // What filing the ring's edges at the start may cost, in cells for each
    // vertex, and what may be filed at most (a list's links are i32).
    static constexpr i64 kFirstFiling = 64;
    static constexpr i64 kMaxFiled = i64(1) << 30;
    // The edges sampled for the cost of a lookup along one, at most.
    static constexpr i32 kCostSample = 256;

    i32 CellOf(i32 i) const { return m_grid.Index(m_grid.CellX(m_v[i].x), m_grid.CellY(m_v[i].y)); }
    i32& PointSum(i32 cx, i32 cy) { return m_pointSums[size_t(cy) * size_t(m_grid.Side() + 1) + size_t(cx)]; }

    // A box of points; empty when x0 > x1.
    struct Box {
        f32 x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        void Add(const PolygonVertex& p) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        void Add(const Box& b) {
            x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0);
            x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
        }
        bool Empty() const { return x0 > x1; }
    };
    // A range of grid cells, first and last column and row.
    struct Cells {
        i32 x0, y0, x1, y1;
        bool Meets(const Cells& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    };
    // A run's box and the cells it reaches: those of its points, or those
    // its edges pass within the margin.
    struct Node {
        Box box;
        Cells cells{0, 0, -1, -1};
    };
    struct Trees {
        std::vector<Node> points, edges;
    };
    // The nodes the tree's searches of one kind visited: a lookup through
    // the cells is taken while it costs no more than the nodes a search
    // visits on average.
    struct SearchCost {
        i64 prior = 0, nodes = 0, searches = 0, budget = 0;
        void Searched() { budget = kNodeCost * (prior + nodes) / (1 + searches); }
    };
    // A filed edge: the edge from `from` to its next vertex, as it was when
    // filed; it is current while from is live and its edge has not changed.
    struct Entry {
        i32 from, version;
    };

    // The vertices (live or cut) filed in the cells, by the counts of
    // vertices in the cells below and left of each cell corner, made at the
    // first count.
    i64 PointsIn(const Cells& c) {
        if (m_pointSums.empty()) {
            const i32 side = m_grid.Side();
            m_pointSums.assign(size_t(side + 1) * size_t(side + 1), 0);
            for (i32 cy = 0; cy < side; ++cy)
                for (i32 cx = 0; cx < side; ++cx) {
                    const i32 cell = m_grid.Index(cx, cy);
                    PointSum(cx + 1, cy + 1) = PointSum(cx, cy + 1) + PointSum(cx + 1, cy) - PointSum(cx, cy) +
                                               m_cellStart[size_t(cell) + 1] - m_cellStart[size_t(cell)];
                }
        }
        return i64(PointSum(c.x1 + 1, c.y1 + 1)) - PointSum(c.x0, c.y1 + 1) - PointSum(c.x1 + 1, c.y0) +
               PointSum(c.x0, c.y0);
    }

    // About how many columns and rows the segment a-b crosses.
    f64 CellsAcross(const PolygonVertex& a, const PolygonVertex& b) const {
        return std::fabs(f64(b.x) - a.x) * m_perCellX + std::fabs(f64(b.y) - a.y) * m_perCellY;
    }

    // fn(i) for a sample of at most kCostSample vertex numbers, spread over
    // the ring by a hash of its order, so that a ring repeating a pattern is
    // not sampled at one place of it only.
    template <class Fn>
    void ForSample(Fn fn) const {
        for (i32 k = 0; k < std::min(m_n, kCostSample); ++k)
            fn(i32(((u64(k) * 0x9E3779B97F4A7C15ull) >> 32) % u64(m_n)));
    }

    // Whether the ring's edges are to be filed now, for a lookup that would
    // go through the cells. Filing every edge is an outlay that only the
    // lookups to come repay, and a ring may ask few (one whose corners
    // mostly fail their vertex test, as a ring of random points crossing
    // itself): so where the tree is built already, for the vertex lookups,
    // filing waits and edge lookups take the tree until its searches have
    // cost a part of what filing would. A ring whose tree is not built
    // files at its first edge lookup, as building the tree would cost about
    // what filing does.
    bool FilingDue() {
        if (m_filedAll || !m_tree) return true;
        if (m_filingCells < 0) {
            // The cells an edge is filed in: those its line passes, or one
            // place in the list of long edges.
            f64 cells = 0;
            i32 sampled = 0;
            ForSample([&](i32 i) {
                if (!m_live[size_t(i)]) return;
                const f64 across = CellsAcross(m_v[i], m_v[m_ring.Next(i)]);
                cells += across > kLongEdge ? 1 : across + 1 + 2 * m_margin * (m_perCellX + m_perCellY);
                ++sampled;
            });
            m_filingCells = sampled > 0 ? cells / sampled * m_n : 0;
        }
        return f64(kNodeCost * m_waitSearch.nodes * kWaitShare) >= f64(kFileCost) * m_filingCells;
    }

    // Files the ring's current edges, at the first edge lookup through the
    // cells; false when that cost too much and the tree takes the lookups.
    bool FiledAll() {
        if (!m_filedAll) {
            m_filedAll = true;
            // A lookup along one of the ring's edges would scan about the
            // cells the edge passes, each holding about the edges of as many
            // vertices as the edge's first cell: where that already costs
            // more than a tree search (a comb whose teeth pass many crowded
            // cells), filing would serve no lookup, and none is made.
            f64 cost = 0;
            i32 sampled = 0;
            ForSample([&](i32 i) {
                if (!m_live[size_t(i)]) return;
                const i32 cell = CellOf(i);
                cost += f64(m_cellStart[size_t(cell) + 1] - m_cellStart[size_t(cell)]) *
                        (CellsAcross(m_v[i], m_v[m_ring.Next(i)]) + 1 + 2 * m_margin * (m_perCellX + m_perCellY));
                ++sampled;
            });
            if (sampled > 0 && cost > f64(m_edgeSearch.budget) * sampled) {
                StopFiling();
                return false;
            }
            m_filingLeft = kFirstFiling * i64(m_n);
            for (i32 i = 0; i < m_n && m_filing; ++i)
                if (m_live[size_t(i)]) FileEdge(i, m_ring.Next(i));
            m_filingLeft = kFilingAllowance * i64(m_n);
        }
        return m_filing;
    }

    // Files the edge from `from` to `to` in the cells its line passes, or
    // among the long edges.
    void FileEdge(i32 from, i32 to) {
        if (!m_filing) return;
        const Entry entry{from, ++m_edgeVersion[size_t(from)]};
        const PolygonVertex &P = m_v[from], &R = m_v[to];
        if (CellsAcross(P, R) > kLongEdge) {
            m_longEdge[size_t(from)] = 1;
            ++m_longCount;
            // Dropped entries go once they outnumber the current ones.
            if (m_longEdges.size() >= 2 * size_t(m_longCount) + 16) {
                bool none = false;
                Scan(m_longEdges, [](const Entry&) { return false; }, none);
            }
            m_longEdges.push_back(entry);
            return;
        }
        i64 filed = 0;
        m_grid.ForEachOnSegment(P.x, P.y, R.x, R.y, m_margin, [&](i32 cell) {
            m_filed.push_back({entry, m_cellFirst[size_t(cell)]});
            m_cellFirst[size_t(cell)] = i32(m_filed.size() - 1);
            ++m_cellFiled[size_t(cell)];
            ++filed;
        });
        m_filingLeft -= filed;
        if (m_filingLeft < 0 || m_filed.size() > size_t(kMaxFiled)) {
            // Filing costs more than the lookups it serves save: the tree
            // takes every edge lookup from here on.
            StopFiling();
        }
    }
    void StopFiling() {
        m_filing = false;
        std::vector<Filed>().swap(m_filed);
        std::vector<i32>().swap(m_cellFirst);
        std::vector<i32>().swap(m_cellFiled);
        std::vector<Entry>().swap(m_longEdges);
    }
    // The edge from `from` is no longer current.
    void DropEdge(i32 from) {
        ++m_edgeVersion[size_t(from)];
        if (m_longEdge[size_t(from)]) {
            m_longEdge[size_t(from)] = 0;
            --m_longCount;
        }
    }
    // Tests the current edges filed in a cell (until one passes), dropping
    // the others from it.
    template <class Test>
    void ScanCell(i32 cell, Test test, bool& found) {
        i32* at = &m_cellFirst[size_t(cell)];
        while (*at >= 0) {
            Filed& f = m_filed[size_t(*at)];
            if (!m_live[size_t(f.entry.from)] || m_edgeVersion[size_t(f.entry.from)] != f.entry.version) {
                *at = f.next;
                --m_cellFiled[size_t(cell)];
                continue;
            }
            found = found || test(f.entry.from);
            at = &f.next;
        }
    }
    // Tests the current entries of a list (until one passes), dropping the
    // others from it.
    template <class Test>
    void Scan(std::vector<Entry>& list, Test test, bool& found) {
        size_t kept = 0;
        for (const Entry& e : list) {
            if (!m_live[size_t(e.from)] || m_edgeVersion[size_t(e.from)] != e.version) continue;
            list[kept++] = e;
            found = found || test(e);
        }
        list.resize(kept);
    }

    // Cross(b - a, p - a) as the ear tests work it out in single precision,
    // bounded over a box: what rounding can do to it is less than 4 units in
    // the last place of the sum of its two products' sizes (the differences,
    // the products and their difference each round once), taken here with a
    // wide allowance, and a little more for products too small to keep
    // their precision. Coordinates are small enough that nothing overflows.
    struct Side {
        f64 ax, ay, dx, dy, adx, ady;
        // The box's corner where the value is highest, and where lowest.
        f32 Box::*topX;
        f32 Box::*topY;
        f32 Box::*bottomX;
        f32 Box::*bottomY;
        Side(const PolygonVertex& a, const PolygonVertex& b)
            : ax(a.x),
              ay(a.y),
              dx(b.x - a.x),
              dy(b.y - a.y),
              adx(std::fabs(dx)),
              ady(std::fabs(dy)),
              topX(dy >= 0 ? &Box::x0 : &Box::x1),
              topY(dx >= 0 ? &Box::y1 : &Box::y0),
              bottomX(dy >= 0 ? &Box::x1 : &Box::x0),
              bottomY(dx >= 0 ? &Box::y0 : &Box::y1) {}
        f64 Slack(const Box& box) const {
            return 1e-6 * (adx * std::max(std::fabs(box.y0 - ay), std::fabs(box.y1 - ay)) +
                           ady * std::max(std::fabs(box.x0 - ax), std::fabs(box.x1 - ax))) +
                   1e-42;
        }
        // Whether the worked-out value is below zero (above zero) at every
        // point of the box: its exact extreme there clears the bound. The
        // slack is above zero, so only a value of that sign can clear it.
        bool AllBelowZero(const Box& box) const {
            const f64 top = dx * (box.*topY - ay) - dy * (box.*topX - ax);
            return top < 0.0 && top + Slack(box) < 0.0;
        }
        bool AllAboveZero(const Box& box) const {
            const f64 bottom = dx * (box.*bottomY - ay) - dy * (box.*bottomX - ax);
            return bottom > 0.0 && bottom - Slack(box) > 0.0;
        }
    };

    // The tree, built from the ring as it is now when first asked for, and
    // brought up to date with the cuts since it was last asked for: bucket
    // by bucket while they are few, else as a whole.
    Trees& Tree() {
        if (!m_tree) {
            m_tree = std::make_unique<Trees>();
            m_leaves = 1;
            while (m_leaves * kBucket < m_n) m_leaves *= 2;
            m_depth = 1;
            while ((1 << m_depth) < m_leaves) ++m_depth;
            m_tree->points.assign(size_t(2 * m_leaves), Node{});
            m_tree->edges.assign(size_t(2 * m_leaves), Node{});
            m_stale.assign(size_t(m_leaves), 0);
            for (i32 b = 0; b < m_leaves; ++b) SetBucket(b);
            JoinAll();
        } else if (!m_staleBuckets.empty()) {
            const bool whole = i64(m_staleBuckets.size()) * m_depth > m_leaves;
            for (i32 b : m_staleBuckets) {
                m_stale[size_t(b)] = 0;
                if (whole) SetBucket(b);
                else Update(b);
            }
            if (whole) JoinAll();
            m_staleBuckets.clear();
        }
        return *m_tree;
    }
    void Stale(i32 b) {
        if (m_stale[size_t(b)]) return;
        m_stale[size_t(b)] = 1;
        m_staleBuckets.push_back(b);
    }
    void JoinAll() {
        for (i32 k = m_leaves - 1; k >= 1; --k) {
            Join(m_tree->points[size_t(k)], m_tree->points[size_t(2 * k)], m_tree->points[size_t(2 * k + 1)]);
            Join(m_tree->edges[size_t(k)], m_tree->edges[size_t(2 * k)], m_tree->edges[size_t(2 * k + 1)]);
        }
    }
    void SetBucket(i32 b) {
        Node& point = m_tree->points[size_t(m_leaves + b)];
        Node& edge = m_tree->edges[size_t(m_leaves + b)];
        point = Node{};
        edge = Node{};
        for (i32 i = b * kBucket; i < std::min(m_n, (b + 1) * kBucket); ++i) {
            if (!m_live[size_t(i)]) continue;
            point.box.Add(m_v[i]);
            edge.box.Add(m_v[i]);
            edge.box.Add(m_v[m_ring.Next(i)]);
        }
        if (!point.box.Empty()) {
            point.cells = {m_grid.CellX(point.box.x0), m_grid.CellY(point.box.y0), m_grid.CellX(point.box.x1),
                           m_grid.CellY(point.box.y1)};
            edge.cells = {m_grid.CellX(edge.box.x0 - m_margin), m_grid.CellY(edge.box.y0 - m_margin),
                          m_grid.CellX(edge.box.x1 + m_margin), m_grid.CellY(edge.box.y1 + m_margin)};
        }
    }
    // Sets a node from its two children; false when it stays as it was.
    static bool Join(Node& to, const Node& a, const Node& b) {
        Node joined;
        joined.box = a.box;
        joined.box.Add(b.box);
        if (a.box.Empty()) joined.cells = b.cells;
        else if (b.box.Empty()) joined.cells = a.cells;
        else
            joined.cells = {std::min(a.cells.x0, b.cells.x0), std::min(a.cells.y0, b.cells.y0),
                            std::max(a.cells.x1, b.cells.x1), std::max(a.cells.y1, b.cells.y1)};
        if (std::memcmp(&joined, &to, sizeof(Node)) == 0) return false;
        to = joined;
        return true;
    }
    // A bucket's change carried up the tree, as far as it changes anything.
    void Update(i32 b) {
        SetBucket(b);
        for (std::vector<Node>* nodes : {&m_tree->points, &m_tree->edges}) {
            std::vector<Node>& t = *nodes;
            for (i32 k = (m_leaves + b) / 2; k >= 1; k /= 2)
                if (!Join(t[size_t(k)], t[size_t(2 * k)], t[size_t(2 * k + 1)])) break;
        }
    }

    // Whether hit(i) holds for a live vertex i under nodes that reach the
    // cells and whose boxes `keep` keeps (while the bounds hold).
    template <class Keep, class Hit>
    bool Search(const std::vector<Node>& nodes, SearchCost& cost, const Cells& cells, Keep keep, Hit hit) {
        i64 visited = 0;
        struct Done {
            SearchCost& cost;
            const i64& visited;
            ~Done() {
                ++cost.searches;
                cost.nodes += visited;
                cost.Searched();
            }
        } done{cost, visited};
        m_stack.clear();
        m_stack.push_back(1);
        while (!m_stack.empty()) {
            const i32 k = m_stack.back();
            m_stack.pop_back();
            ++visited;
            const Node& node = nodes[size_t(k)];
            if (node.box.Empty() || !node.cells.Meets(cells) || (m_prune && !keep(node.box))) continue;
            if (k >= m_leaves) {
                const i32 b = k - m_leaves;
                for (i32 i = b * kBucket; i < std::min(m_n, (b + 1) * kBucket); ++i)
                    if (m_live[size_t(i)] && hit(i)) return true;
                continue;
            }
            m_stack.push_back(2 * k + 1);
            m_stack.push_back(2 * k);
        }
        return false;
    }

    const PolygonVertex* m_v;
    i32 m_n;
    const Ring& m_ring;
    CellGrid m_grid;
    f64 m_margin;
    f64 m_perCellX, m_perCellY;
    bool m_prune;
    // The searches of each kind, and the edge searches made while filing waited.
    SearchCost m_pointSearch, m_edgeSearch, m_waitSearch;
    std::vector<u8> m_live;
    std::vector<u32> m_mark;
    u32 m_stamp = 0;
    // The cells: vertices, and the counts of them below and left of each
    // cell corner; filed edges, and the long ones.
    std::vector<i32> m_cellStart, m_cellPoints, m_pointSums;
    // The edges filed in a cell: a list through m_filed from m_cellFirst,
    // of m_cellFiled entries.
    struct Filed {
        Entry entry;
        i32 next;
    };
    std::vector<Filed> m_filed;
    std::vector<i32> m_cellFirst, m_cellFiled;
    std::vector<Entry> m_longEdges;
    std::vector<i32> m_edgeVersion;
    std::vector<u8> m_longEdge;
    i32 m_longCount = 0;
    // Whether edges are still filed, and what filing may cost before it
    // stops: an allowance, and what lookups through the cells saved.
    bool m_filing = true, m_filedAll = false;
    i64 m_filingLeft = 0;
    // The cells filing every edge is expected to take; below 0 until worked out.
    f64 m_filingCells = -1;
    // The tree, once built.
    std::unique_ptr<Trees> m_tree;
    i32 m_leaves = 0, m_depth = 0;
    std::vector<u8> m_stale;  // buckets cut since the tree was last brought up to date
    std::vector<i32> m_staleBuckets;
    std::vector<i32> m_stack;
};

// Rings smaller than this are searched whole.
constexpr i32 kGridFrom = 48;

}  // namespace

void PolygonTriangulator::Clear() {
    triangles.clear();
    vertices.clear();
    m_edges.clear();
    m_tail.clear();
    m_borderStale = false;
    m_borderOf = 0;
    m_vertexIndex.clear();
    Charge();
}

void PolygonTriangulator::Charge() const {
    m_charge.Set(common::CapacityBytes(triangles, vertices, m_edges, m_tail) + m_indexBytes);
}

i32 PolygonTriangulator::AddUniqueVertex(const PolygonVertex& slot) {
    // Exact equality: -0 equals 0, and NaN equals nothing.
    const bool comparable = !std::isnan(slot.x) && !std::isnan(slot.y);
    u64 key = 0;
    if (comparable) {
        const f32 x = slot.x == 0.0f ? 0.0f : slot.x, y = slot.y == 0.0f ? 0.0f : slot.y;
        u32 bx, by;
        std::memcpy(&bx, &x, 4);
        std::memcpy(&by, &y, 4);
        key = (u64(bx) << 32) | by;
        auto it = m_vertexIndex.find(key);
        if (it != m_vertexIndex.end()) return it->second;
    }
    const i32 index = i32(vertices.size());
    vertices.push_back(slot);
    if (comparable) m_vertexIndex.emplace(key, index);
    return index;
}

bool PolygonTriangulator::TriangulatePolygon(const PolygonVertex* v, i32 n) {
    if (n < 3) return true;
    Ring ring(n);
    bool useGrid = n >= kGridFrom;
    for (i32 i = 0; i < n && useGrid; ++i) useGrid = Finite(v[i]);
    std::unique_ptr<EarIndex> grid;
    if (useGrid) {
        f64 minX = v[0].x, maxX = minX, minY = v[0].y, maxY = minY, magnitude = 0;
        for (i32 i = 0; i < n; ++i) {
            minX = std::min<f64>(minX, v[i].x), maxX = std::max<f64>(maxX, v[i].x);
            minY = std::min<f64>(minY, v[i].y), maxY = std::max<f64>(maxY, v[i].y);
            magnitude = std::max({magnitude, std::fabs(f64(v[i].x)), std::fabs(f64(v[i].y))});
        }
        // The margin covers the rounding of the single-precision tests.
        const f64 margin = magnitude * 1e-5;
        // The tree leaves out runs it can bound only while no product of the
        // tests can overflow.
        grid = std::make_unique<EarIndex>(v, n, ring, CellGrid(minX, minY, maxX, maxY, i32(std::sqrt(f64(n))), margin),
                                          margin, magnitude < 1e15);
    }
    std::vector<Triangle> local;
    local.reserve(size_t(n - 2));
    // Whether the corner (u, its next, the one after) is strictly convex:
    // collinear and reflex corners are never ears.
    auto convexAt = [&](i32 u) {
        const PolygonVertex &U = v[u], &V = v[ring.Next(u)], &W = v[ring.Next(ring.Next(u))];
        return Cross(V.x - U.x, V.y - U.y, W.x - U.x, W.y - U.y) > 0.0f;
    };
    // A large ring keeps its strictly convex corners in a set, so that the
    // search passes over the others without a look; a small one is walked.
    const bool indexed = grid != nullptr;
    IndexSet convex(indexed ? n : 0);
    if (indexed)
        for (i32 i = 0; i < n; ++i) convex.Set(i, convexAt(i));
    // Cuts the ear at the strictly convex corner u if no ring vertex lies in
    // it and no ring edge crosses its diagonal: a large ring asks the index,
    // a small one is walked. Each has a form of its own, kept out of the
    // search loops, so that neither pays for the other's registers.
    auto cutEar = [&](i32 u, i32 m, auto large) __attribute__((noinline)) {
        const i32 vi = ring.Next(u), w = ring.Next(vi);
        const PolygonVertex &U = v[u], &V = v[vi], &W = v[w];
        if (m >= 4) {
            // A ring vertex inside or on the triangle (W itself aside).
            auto inside = [&](i32 p) {
                if (p == u || p == vi || p == w) return false;
                const PolygonVertex& P = v[p];
                return Cross(V.x - U.x, V.y - U.y, P.x - U.x, P.y - U.y) >= 0.0f &&
                       Cross(W.x - V.x, W.y - V.y, P.x - V.x, P.y - V.y) >= 0.0f &&
                       Cross(U.x - W.x, U.y - W.y, P.x - W.x, P.y - W.y) >= 0.0f;
            };
            // A ring edge P->R whose ends lie strictly apart of the line U-W
            // and that crosses the diagonal U->W.
            const f32 dx = W.x - U.x, dy = W.y - U.y;
            auto crosses = [&](i32 p) {
                if (p == u || p == vi) return false;  // the triangle's own sides
                const PolygonVertex &P = v[p], &R = v[ring.Next(p)];
                return Cross(dx, dy, R.x - U.x, R.y - U.y) * Cross(dx, dy, P.x - U.x, P.y - U.y) < 0.0f &&
                       SegmentsCross({U.x, U.y}, {W.x, W.y}, {P.x, P.y}, {R.x, R.y});
            };
            bool rejected;
            if constexpr (decltype(large)::value) {
                rejected = grid->AnyPoint(U, V, W, inside) || grid->AnyEdge(U, W, crosses);
            } else {
                rejected = false;
                i32 p = w;
                for (i32 i = 0; i <= m - 3 && !rejected; ++i, p = ring.Next(p))
                    rejected = (i > 0 && inside(p)) || crosses(p);
            }
            if (rejected) return false;
        }
        const i32 a = AddUniqueVertex(U), b = AddUniqueVertex(V), c = AddUniqueVertex(W);
        local.push_back({{a, b, c}});
        ring.Remove(vi);
        if constexpr (decltype(large)::value) {
            // The corners that had vi as their middle or last point.
            convex.Set(vi, false);
            convex.Set(u, convexAt(u));
            convex.Set(ring.Prev(u), convexAt(ring.Prev(u)));
            grid->Cut(u, vi);
        }
        return true;
    };
    i32 ears = 0;
    while (ring.Size() >= 3) {
        const i32 m = ring.Size();
        const i32 start = ring.At(ears % m);
        bool found = false;
        if (indexed) {
            // The corners in ring order from the start: the live vertices are
            // in ascending order round the ring, so they are the members from
            // the start up, then those before it.
            bool wrapped = false;
            for (i32 u = convex.NextFrom(start);; u = convex.NextFrom(u + 1)) {
                if (u < 0 && !wrapped) {
                    wrapped = true;
                    u = convex.NextFrom(0);
                }
                if (u < 0 || (wrapped && u >= start)) break;
                if ((found = cutEar(u, m, std::true_type{}))) break;
            }
        } else {
            i32 u = start;
            for (i32 e = 0; e < m && !found; ++e, u = ring.Next(u))
                found = convexAt(u) && cutEar(u, m, std::false_type{});
        }
        if (!found) return false;
        ++ears;
    }
    triangles.insert(triangles.end(), local.begin(), local.end());
    return true;
}

void PolygonTriangulator::AppendOutlineEdges(const Polygon2d& polygon) {
    // Grown as push_back grows it: room for just this ring would move every
    // earlier segment at each call.
    std::vector<PolygonVertex>& edges = m_borderStale ? m_tail : m_edges;
    const size_t n = polygon.vertices.size();
    for (size_t i = 0; i < n; ++i) {
        edges.push_back(polygon.vertices[i]);
        edges.push_back(polygon.vertices[(i + 1) % n]);
    }
}

const std::vector<PolygonVertex>& PolygonTriangulator::Edges() const {
    if (m_borderStale) {
        BuildBoundaryEdges(m_borderOf);
        m_edges.insert(m_edges.end(), m_tail.begin(), m_tail.end());
        std::vector<PolygonVertex>().swap(m_tail);
        m_borderStale = false;
        Charge();
    }
    return m_edges;
}

void PolygonTriangulator::BuildBoundaryEdges(size_t count) const {
    m_edges.clear();
    plexa2d::PointWelder welder(vertices.size());
    std::vector<PolygonVertex> first;  // the slot each id was recorded with
    // A corner's id is looked up once per vertex: asked again, the welder
    // gives the same id (points it takes in later come after it). Points
    // with an infinite or NaN coordinate weld to nothing, not even
    // themselves, and are asked each time.
    constexpr u32 kUnknown = 0xFFFFFFFFu;
    std::vector<u32> idOf(vertices.size(), kUnknown);
    std::vector<u64> keys;
    keys.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        const Triangle& t = triangles[i];
        u32 id[3];
        for (int k = 0; k < 3; ++k) {
            const PolygonVertex& slot = vertices[size_t(t.index[k])];
            u32& known = idOf[size_t(t.index[k])];
            if (known != kUnknown) {
                id[k] = known;
                continue;
            }
            id[k] = welder.IndexOf(slot.x, slot.y);
            if (id[k] == first.size()) first.push_back(slot);
            if (Finite(slot)) known = id[k];
        }
        for (int k = 0; k < 3; ++k) keys.push_back(plexa2d::EdgeKey(id[k], id[(k + 1) % 3]));
    }
    std::sort(keys.begin(), keys.end());
    for (size_t i = 0; i < keys.size();) {
        size_t j = i + 1;
        while (j < keys.size() && keys[j] == keys[i]) ++j;
        if (j - i == 1) {
            m_edges.push_back(first[size_t(u32(keys[i]))]);
            m_edges.push_back(first[size_t(keys[i] >> 32)]);
        }
        i = j;
    }
}

bool PolygonTriangulator::GenerateLatticeTriangles(Polygon2d& polygon) {
    polygon.RefreshBoundingBox();
    const f32 minX = polygon.boundsMin.x, minY = polygon.boundsMin.y;
    const f32 width = polygon.boundsMax.x - minX, height = polygon.boundsMax.y - minY;
    const f64 colsF = std::ceil(f64(width / splitLatticeSize)), rowsF = std::ceil(f64(height / splitLatticeSize));
    // A lattice of more cells than this, or of no size, is refused as a failed cut.
    constexpr f64 kMaxCells = 1 << 20;
    if (!(colsF >= 0 && rowsF >= 0 && std::max(colsF, 1.0) * std::max(rowsF, 1.0) <= kMaxCells)) return false;
    const i32 cols = i32(colsF), rows = i32(rowsF);
    const f32 cellW = width / f32(cols), cellH = height / f32(rows);
    // The pieces made here are owned by these lists; the pieces to cut or to
    // clip are views of them or of the polygon itself.
    std::vector<common::StrongHandle<Polygon2d>> madeColumns, madeCells;
    std::vector<Polygon2d*> columns, cells;
    // The bounds of the strips of one axis, made once for every piece cut
    // across it, and whether both rise with the strip.
    struct Strips {
        std::vector<f32> lo, hi;
        bool rising = true;
        Strips(f32 min, f32 cell, i32 count) : lo(static_cast<size_t>(count)), hi(static_cast<size_t>(count)) {
            for (i32 i = 0; i < count; ++i) {
                lo[size_t(i)] = min + f32(i) * cell;
                hi[size_t(i)] = min + f32(i + 1) * cell;
                if (i > 0) rising = rising && lo[size_t(i) - 1] <= lo[size_t(i)] && hi[size_t(i) - 1] <= hi[size_t(i)];
            }
        }
    };
    // Each piece is cut into all its strips in one go where the bounds rise,
    // which gives the pieces of cutting it to each strip in turn.
    auto split = [](std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& piece, bool acrossX,
                    const Strips& strips) {
        if (strips.rising) {
            SplitToRisingStrips(out, piece, acrossX, strips.lo.data(), strips.hi.data(), strips.lo.size());
            return;
        }
        for (size_t i = 0; i < strips.lo.size(); ++i) {
            if (acrossX) SplitToStripX(out, piece, strips.lo[i], strips.hi[i]);
            else SplitToStripY(out, piece, strips.lo[i], strips.hi[i]);
        }
    };
    if (cols < 2) {
        columns.push_back(&polygon);
    } else {
        split(madeColumns, polygon, true, Strips(minX, cellW, cols));
        for (const auto& piece : madeColumns) columns.push_back(piece.Get());
    }
    if (rows < 2) {
        cells = columns;
    } else {
        const Strips rowStrips(minY, cellH, rows);
        for (Polygon2d* piece : columns) split(madeCells, *piece, false, rowStrips);
        for (const auto& piece : madeCells) cells.push_back(piece.Get());
    }
    for (Polygon2d* cell : cells)
        if (!TriangulatePolygon(cell->vertices.data(), cell->Count())) return false;
    return true;
}

i32 PolygonTriangulator::GenerateVertices(Polygon2d& polygon) {
    polygon.FixClockwiseNess();
    if (polygon.Count() < 3) return 0;
    if (!allowSelfIntersection && polygon.IsSelfIntersecting()) return 0;
    bool made;
    if (splitLatticeSize > 0.0f) {
        made = GenerateLatticeTriangles(polygon);
        // The border of every triangle so far, welded when it is read.
        m_borderStale = true;
        m_borderOf = triangles.size();
        m_tail.clear();
    } else {
        made = TriangulatePolygon(polygon.vertices.data(), polygon.Count());
        AppendOutlineEdges(polygon);
    }
    Charge();
    return made ? 1 : 0;
}

namespace {

// Writes (x, y, depth, 1) and the colour for each point; the caller checked the room.
void WritePoint(plexa2d::NBufferedVertexArray& array, const PolygonVertex& p, f32 depth, const f32 colour[4]) {
    const f32 position[4] = {p.x, p.y, depth, 1.0f};
    array.PushPosHalfCol(position, colour);
}

}  // namespace

i32 PolygonTriangulator::WriteTriangles(plexa2d::NBufferedVertexArray& array, const f32 colour[4]) const {
    if (i64(array.Room()) < 3 * i64(triangles.size())) return -1;
    for (const Triangle& t : triangles)
        for (i32 k : t.index) WritePoint(array, vertices[size_t(k)], depth, colour);
    return i32(triangles.size());
}

i32 PolygonTriangulator::WriteEdgesLines(plexa2d::NBufferedVertexArray& array, const f32 colour[4]) const {
    const std::vector<PolygonVertex>& edges = Edges();
    const size_t segments = edges.size() / 2;
    if (i64(array.Room()) < 2 * i64(segments)) return -1;
    for (size_t s = 0; s < segments; ++s) {
        const PolygonVertex &a = edges[2 * s], &b = edges[2 * s + 1];
        if (std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f) continue;
        WritePoint(array, a, depth, colour);
        WritePoint(array, b, depth, colour);
    }
    return i32(segments);
}

}  // namespace varrow_misc

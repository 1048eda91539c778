// Generated shapes for the triangulator, its strip cut and the walker, and
// a digest of everything they put out for each: the triangles in order, the
// corner list, the outline, the strip pieces, the walker's positions and
// normals, bit for bit. polygon_order_test.cpp holds the digests the
// straightforward implementations gave (one pass over the whole ring for
// every corner, every strip and every point looked up), so that a faster one
// must give the same output in the same order.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/varrow_misc/polygon_triangulator.h"
#include "lib/varrow_misc/polygon_walker.h"

namespace polygon_order {

using varrow_misc::Point2;
using varrow_misc::Polygon2d;
using varrow_misc::Polygon2dWalker;
using varrow_misc::PolygonTriangulator;
using varrow_misc::PolygonVertex;
using Handle = common::StrongHandle<Polygon2d>;

// FNV-1a over 32-bit words.
struct Digest {
    u64 value = 1469598103934665603ull;
    void Word(u32 w) {
        for (int k = 0; k < 4; ++k) {
            value ^= (w >> (8 * k)) & 0xFF;
            value *= 1099511628211ull;
        }
    }
    void Float(f32 f) {
        u32 w;
        std::memcpy(&w, &f, 4);
        Word(w);
    }
    void Slot(const PolygonVertex& v) {
        Float(v.x);
        Float(v.y);
    }
};

struct Random {
    u32 seed;
    f32 Next() {
        seed = seed * 1664525u + 1013904223u;
        return f32(seed >> 8) / f32(1 << 24);
    }
};

// The shapes: 0 a strip 1 high whose long sides are runs of collinear
// points; 1 a circle; 2 n identical points; 3 a comb; 4 a star with jittered
// radii; 5 random points (self-crossing); 6 a zigzag of points on a coarse
// lattice (many collinear and repeated points); 7 the strip turned by 30
// degrees and moved far from the origin. Beyond the cases: 8 the comb turned
// by 90 degrees; 9 a spiral band, three turns 0.5 wide from radius 5 out to
// 50, out along its outer side and back along its inner one; 10 a circle of
// n / 4 points with three round holes of n / 4 points, each joined to it by
// a slit (n + 3 points).
inline std::vector<PolygonVertex> Shape(int shape, int n, u32 seed) {
    std::vector<PolygonVertex> v;
    Random random{seed};
    auto add = [&](double x, double y) {
        PolygonVertex p;
        p.x = f32(x);
        p.y = f32(y);
        v.push_back(p);
    };
    switch (shape) {
        case 0:
        case 7: {
            const double c = shape == 7 ? std::cos(0.5236) : 1.0, s = shape == 7 ? std::sin(0.5236) : 0.0;
            const double ox = shape == 7 ? 12345.0 : 0.0, oy = shape == 7 ? -4321.0 : 0.0;
            auto put = [&](double x, double y) { add(ox + c * x - s * y, oy + s * x + c * y); };
            for (int i = 0; i < n / 2; ++i) put(i, 0);
            for (int i = n / 2 - 1; i >= 0; --i) put(i, 1);
            break;
        }
        case 1:
            for (int i = 0; i < n; ++i) add(100.0 * std::cos(i * 2.0 * M_PI / n), 100.0 * std::sin(i * 2.0 * M_PI / n));
            break;
        case 2:
            for (int i = 0; i < n; ++i) add(5, 5);
            break;
        case 3: {
            const int teeth = std::max(n / 4, 1);
            add(0, 0);
            add(2 * teeth, 0);
            for (int i = teeth - 1; i >= 0; --i) {
                add(2 * i + 1, 10);
                add(2 * i, 10);
                if (i > 0) {
                    add(2 * i, 1);
                    add(2 * i - 1, 1);
                }
            }
            break;
        }
        case 4:
            for (int i = 0; i < n; ++i) {
                const double angle = (i + 0.5 * random.Next()) * 2.0 * M_PI / n, radius = 1.0 + 9.0 * random.Next();
                add(radius * std::cos(angle), radius * std::sin(angle));
            }
            break;
        case 5:
            for (int i = 0; i < n; ++i) add(10.0 * random.Next(), 10.0 * random.Next());
            break;
        case 8:
            // (x, y) to (-y, x): exact in single precision.
            for (const PolygonVertex& p : Shape(3, n, seed)) add(-p.y, p.x);
            break;
        case 9: {
            const int side = std::max(n / 2, 2);
            for (int i = 0; i < side; ++i) {
                const double t = 3.0 * i / (side - 1), r = 5.5 + 15.0 * t;
                add(r * std::cos(2.0 * M_PI * t), r * std::sin(2.0 * M_PI * t));
            }
            for (int i = side - 1; i >= 0; --i) {
                const double t = 3.0 * i / (side - 1), r = 5.0 + 15.0 * t;
                add(r * std::cos(2.0 * M_PI * t), r * std::sin(2.0 * M_PI * t));
            }
            break;
        }
        case 10: {
            // Holes of radius 20 whose centres lie 50 from the circle's. A
            // hole's slit leaves the circle at the point in line with its
            // centre, runs clockwise round the hole from its point nearest
            // that one, and comes back to the circle halfway to its next
            // point.
            const int quarter = std::max(n / 4, 3);
            for (int i = 0; i < quarter; ++i) {
                const double a = 2.0 * M_PI * i / quarter;
                add(100.0 * std::cos(a), 100.0 * std::sin(a));
                if (i % (quarter / 3) != 0 || i / (quarter / 3) >= 3) continue;
                const double cx = 50.0 * std::cos(a), cy = 50.0 * std::sin(a);
                for (int j = 0; j < quarter; ++j) {
                    const double b = a - 2.0 * M_PI * j / quarter;
                    add(cx + 20.0 * std::cos(b), cy + 20.0 * std::sin(b));
                }
                add(100.0 * std::cos(a + M_PI / quarter), 100.0 * std::sin(a + M_PI / quarter));
            }
            break;
        }
        default:
            for (int i = 0; i < n; ++i) add(std::floor(4.0 * random.Next()), i % 2 == 0 ? std::floor(3.0 * random.Next()) : i / 8);
            break;
    }
    return v;
}

struct Case {
    int shape, n;
    u32 seed;
    f32 lattice;
};

inline std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (int n : {8, 47, 48, 64, 130, 400, 1000})
        for (int shape = 0; shape < 8; ++shape)
            for (f32 lattice : {0.0f, 0.75f, 3.0f}) {
                if (shape == 2 && n > 400) continue;  // the old self-crossing test took cubic time on them
                cases.push_back({shape, n, u32(n * 31 + shape), lattice});
            }
    return cases;
}

inline void AddTriangulator(Digest& d, const PolygonTriangulator& t) {
    d.Word(u32(t.triangles.size()));
    for (const auto& tri : t.triangles)
        for (i32 k : tri.index) d.Word(u32(k));
    d.Word(u32(t.vertices.size()));
    for (const PolygonVertex& v : t.vertices) d.Slot(v);
    d.Word(u32(t.Edges().size()));
    for (const PolygonVertex& v : t.Edges()) d.Slot(v);
}

// What the triangulator makes of the case's polygon (twice over, so the
// second call meets the first one's corners), self-crossing allowed; the
// polygon as the triangulator left it; and its pieces in a few strips of
// either axis. The answers of GenerateVertices are left out.
inline u64 TriangulatorDigest(const Case& c) {
    Digest d;
    Handle polygon(new Polygon2d());
    polygon->vertices = Shape(c.shape, c.n, c.seed);
    polygon->boundsDirty = true;
    PolygonTriangulator t;
    t.allowSelfIntersection = true;
    t.splitLatticeSize = c.lattice;
    t.GenerateVertices(*polygon);
    t.GenerateVertices(*polygon);
    AddTriangulator(d, t);
    d.Word(polygon->IsSelfIntersecting() ? 1 : 0);
    for (const PolygonVertex& v : polygon->vertices) d.Slot(v);
    polygon->RefreshBoundingBox();
    for (int axis = 0; axis < 2; ++axis) {
        const f32 lo = axis ? polygon->boundsMin.y : polygon->boundsMin.x;
        const f32 hi = axis ? polygon->boundsMax.y : polygon->boundsMax.x;
        for (int k = 0; k < 5; ++k) {
            const f32 a = lo + (hi - lo) * f32(k) / 5.0f, b = lo + (hi - lo) * f32(k + 1) / 4.0f;
            std::vector<Handle> pieces;
            if (axis) PolygonTriangulator::SplitToStripY(pieces, *polygon, a, b);
            else PolygonTriangulator::SplitToStripX(pieces, *polygon, a, b);
            d.Word(u32(pieces.size()));
            for (const Handle& piece : pieces) {
                d.Word(u32(piece->vertices.size()));
                for (const PolygonVertex& v : piece->vertices) d.Slot(v);
            }
        }
    }
    return d.value;
}

inline void AddWalker(Digest& d, const Polygon2dWalker& w) {
    d.Float(w.time);
    d.Float(w.position.x);
    d.Float(w.position.y);
    d.Float(w.normal.x);
    d.Float(w.normal.y);
    d.Float(w.smoothedNormal.x);
    d.Float(w.smoothedNormal.y);
    d.Float(w.totalLength);
    d.Word(u32(w.pointCount));
    d.Word(u32(w.loopedCount));
}

// A walker over a chain built from pieces of the case's shape pushed at
// both ends (some pushed twice, one empty), read at many times, with the
// chain's polygons edited in between: the points it reads follow the edits.
inline u64 WalkerDigest(const Case& c) {
    Digest d;
    const std::vector<PolygonVertex> shape = Shape(c.shape, c.n, c.seed);
    std::vector<Handle> pieces;
    for (size_t at = 0; at < shape.size();) {
        const size_t size = std::min(shape.size() - at, size_t(1 + (at * 7 + c.seed) % 9));
        Handle p(new Polygon2d());
        for (size_t k = 0; k < size; ++k) p->AddVertex(shape[at + k]);
        p->closed = (at % 3) != 0;
        pieces.push_back(p);
        at += size;
    }
    pieces.push_back(Handle(new Polygon2d()));
    for (int loop = 0; loop < 2; ++loop) {
        Polygon2dWalker w(loop != 0);
        for (size_t k = 0; k < pieces.size(); ++k) {
            if (k % 4 == 3) w.PushPolygonFront(pieces[k].Get());
            else w.PushPolygonBack(pieces[k].Get());
            if (k % 5 == 2) w.PushPolygonBack(pieces[k / 2].Get());
            AddWalker(d, w);
        }
        Random random{c.seed + 7};
        for (int step = 0; step < 60; ++step) {
            const f32 top = w.TimeMax();
            switch (step % 6) {
                case 0:
                    w.SeekTime(random.Next() * top);
                    break;
                case 1:
                    w.WalkDistance((random.Next() - 0.4f) * 25.0f);
                    break;
                case 2:
                    w.WalkTime(random.Next() * 3.0f - 1.0f);
                    break;
                case 3: {
                    // Edit a polygon of the chain: its points show through at once.
                    Polygon2d& p = *pieces[size_t(random.Next() * f32(pieces.size())) % pieces.size()];
                    switch (step % 4) {
                        case 0:
                            p.AddVertex(random.Next() * 10.0f, random.Next() * 10.0f);
                            break;
                        case 1:
                            p.PopVertex();
                            break;
                        case 2:
                            p.Smooth(1);
                            break;
                        default:
                            p.FixDuplicatePoints(0.5f);
                            break;
                    }
                    w.SeekTime(w.time);
                    break;
                }
                case 4:
                    w.SeekTime(0.0f);
                    break;
                default:
                    w.SeekTime(top);
                    break;
            }
            AddWalker(d, w);
            const Point2 p = w.GetPoint(i32(random.Next() * f32(w.pointCount + 3)) - 1);
            d.Float(p.x);
            d.Float(p.y);
        }
        if (loop == 0) {
            w.ClearPolygons();
            w.PushPolygonBack(pieces[0].Get());
            AddWalker(d, w);
        }
    }
    return d.value;
}

}  // namespace polygon_order

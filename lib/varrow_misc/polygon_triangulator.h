// Filled 2-D polygons for drawing: ear clipping into triangles over shared
// corner vertices, optionally after cutting the polygon along a square
// lattice, the outline segments, and the writers into POSITION_4F_COLOR_4H
// vertex arrays. Results accumulate over several polygons until Clear.
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "lib/varrow_misc/polygon.h"

namespace plexa2d {
class NBufferedVertexArray;
}

namespace varrow_misc {

class PolygonTriangulator : public common::StrongHandledObject<PolygonTriangulator, true, false> {
public:
    struct Triangle {
        i32 index[3];
    };

    bool allowSelfIntersection = false;
    f32 depth = 0.0f;             // z of every vertex written
    f32 splitLatticeSize = 0.0f;  // cell size of the lattice cut; 0 or less: none
    std::vector<Triangle> triangles;
    std::vector<PolygonVertex> vertices;  // distinct corners (exact x and y)

    PolygonTriangulator() = default;
    ~PolygonTriangulator() override = default;
    // The vertex index counts its bytes into its own object's tally.
    PolygonTriangulator(const PolygonTriangulator&) = delete;
    PolygonTriangulator& operator=(const PolygonTriangulator&) = delete;

    void Clear();
    // Makes the polygon counter-clockwise in place, then triangulates it and
    // adds its outline. 1 when every triangle was made; 0 for fewer than three
    // vertices, a self-crossing polygon (unless allowed), or an ear clip that
    // failed (what it added before failing stays).
    i32 GenerateVertices(Polygon2d& polygon);
    // Triangles (three vertices each, in index order) or outline segments (two
    // vertices each; segments shorter than 1e-6 in x and in y skipped but
    // counted) as (x, y, depth, 1) with the colour in half floats. -1 and
    // nothing written when the array lacks room.
    i32 WriteTriangles(plexa2d::NBufferedVertexArray& array, const f32 colour[4]) const;
    i32 WriteEdgesLines(plexa2d::NBufferedVertexArray& array, const f32 colour[4]) const;
    // The outline segments, start and end: the rings of the polygons made
    // without a lattice, in order; a lattice cut replaces all before it with
    // the welded border of every triangle made so far.
    const std::vector<PolygonVertex>& Edges() const;

    // Ear clipping of one counter-clockwise ring; false (its triangles
    // dropped) when no ear is left to cut.
    bool TriangulatePolygon(const PolygonVertex* ring, i32 n);
    // The index of the first vertex with exactly these x and y, appended when none.
    i32 AddUniqueVertex(const PolygonVertex& slot);
    // Cuts the polygon into lattice cells and clips each; false at the first
    // cell that fails.
    bool GenerateLatticeTriangles(Polygon2d& polygon);
    void AppendOutlineEdges(const Polygon2d& polygon);

    // Appends the separate pieces of the polygon inside the strip lo <= x <= hi
    // (or y), each a new closed counter-clockwise polygon.
    static void SplitToStripX(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon, f32 lo, f32 hi);
    static void SplitToStripY(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon, f32 lo, f32 hi);
    // The pieces of SplitToStripX (acrossX) or SplitToStripY for each strip
    // lo[k]..hi[k] in turn, in the time of one pass over the polygon plus its
    // pieces. False, and nothing appended, unless both bounds rise with k.
    static bool SplitToStrips(std::vector<common::StrongHandle<Polygon2d>>& out, const Polygon2d& polygon,
                              bool acrossX, const std::vector<f32>& lo, const std::vector<f32>& hi);

private:
    // SplitToStrips for bounds known to rise with k.
    static void SplitToRisingStrips(std::vector<common::StrongHandle<Polygon2d>>& out, const Polygon2d& polygon,
                                    bool acrossX, const f32* lo, const f32* hi, size_t strips);
    // The outline of the union of the first `count` triangles, corners welded
    // within 0.01, into m_edges.
    void BuildBoundaryEdges(size_t count) const;
    // Charges what the object holds (native_memory.h).
    void Charge() const;

    // The border a lattice cut asks for is welded when the outline is read,
    // not at each cut: a cut's cost then stays its own, however many
    // triangles earlier calls left. Until then m_edges is stale, and the
    // border is that of the first m_borderOf triangles, followed by the rings
    // of m_tail.
    mutable std::vector<PolygonVertex> m_edges;
    mutable std::vector<PolygonVertex> m_tail;
    mutable bool m_borderStale = false;
    size_t m_borderOf = 0;

    u64 m_indexBytes = 0;  // what m_vertexIndex holds
    std::unordered_map<u64, i32, std::hash<u64>, std::equal_to<u64>,
                       common::TallyAllocator<std::pair<const u64, i32>>>
        m_vertexIndex{0, std::hash<u64>(), std::equal_to<u64>(),
                      common::TallyAllocator<std::pair<const u64, i32>>(m_indexBytes)};  // exact (x, y) -> first index
    mutable common::NativeCharge m_charge;
};

}  // namespace varrow_misc

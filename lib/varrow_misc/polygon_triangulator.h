// Filled 2-D polygons for drawing: ear clipping into triangles over shared
// corner vertices, optionally after cutting the polygon along a square
// lattice, the outline segments, and the writers into POSITION_4F_COLOR_4H
// vertex arrays. Results accumulate over several polygons until Clear.
#pragma once
#include <unordered_map>
#include <vector>

#include "engine/common/handle.h"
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
    std::vector<PolygonVertex> edges;     // outline segments, start and end

    PolygonTriangulator() = default;
    ~PolygonTriangulator() override = default;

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

    // Ear clipping of one counter-clockwise ring; false (its triangles
    // dropped) when no ear is left to cut.
    bool TriangulatePolygon(const PolygonVertex* ring, i32 n);
    // The index of the first vertex with exactly these x and y, appended when none.
    i32 AddUniqueVertex(const PolygonVertex& slot);
    // Cuts the polygon into lattice cells and clips each; false at the first
    // cell that fails.
    bool GenerateLatticeTriangles(Polygon2d& polygon);
    void AppendOutlineEdges(const Polygon2d& polygon);
    // The outline of the union of all triangles, corners welded within 0.01.
    void BuildBoundaryEdges();

    // Appends the separate pieces of the polygon inside the strip lo <= x <= hi
    // (or y), each a new closed counter-clockwise polygon.
    static void SplitToStripX(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon, f32 lo, f32 hi);
    static void SplitToStripY(std::vector<common::StrongHandle<Polygon2d>>& out, Polygon2d& polygon, f32 lo, f32 hi);

private:
    std::unordered_map<u64, i32> m_vertexIndex;  // exact (x, y) -> first index in vertices
};

}  // namespace varrow_misc

// Immediate 2D drawing: a handful of vertices built on the stack and handed to
// the render layer at once, through the calling thread's render state with its
// current colour, matrices and states. The shape helpers draw positions only
// (four floats, z 0 and w 1) between Begin and End of the default shader set.
#pragma once
#include "engine/core/types.h"

namespace plexa2d {

struct Point2f {
    f32 x = 0, y = 0;
};

// Circles take at most this many rim points.
constexpr i32 kMaxCirclePoints = 64;

// A segment, drawn as a line list.
void DrawLine2D(Point2f a, Point2f b);
// Four corners: a quad when flag is 0, else the segments p0-p1 and p2-p3
// (any other value, NaN included).
void DrawQuad2D(Point2f p0, Point2f p1, Point2f p2, Point2f p3, f32 flag);
// min(count, 64) rim points, the last equal to the first, as a line strip;
// nothing for a radius of 0 or a count below 2.
void DrawCircleOutline2D(Point2f centre, f32 radius, i32 count);
// The centre and the same rim points as a triangle fan; the same limits.
void DrawFilledDisk2D(Point2f centre, f32 radius, i32 count);
// A shaft (a line when scale x radius is 0, else a quad of that half width)
// and a triangular head of half width scale x base and length scale x
// headLength. An arrow of zero length draws nothing.
void DrawArrow2D(Point2f from, Point2f to, f32 scale, f32 radius, f32 base, f32 headLength);
// The unit axes: x in red, y in green; the current colour stays green.
void DrawUnitAxes2D();

// The vertices of a circle's rim (count points); what both circle helpers draw.
// False (nothing written) for a radius of 0 or a count below 2.
bool MakeCircleRim(Point2f centre, f32 radius, i32 count, f32 (*out)[4], i32* written);

// Four corners of format 28 (position, texture coordinate) as a quad list or
// a line list, with whatever program is bound.
void DrawQuadTextured(const f32 vertices[4][8], bool lines);
// Four corners of format 17 (position, colour). With `ownProgram` they are
// drawn through the vertex-colour programs under the current matrices, else
// with whatever program is bound.
void DrawQuadVertexColours(const f32 vertices[4][8], bool ownProgram);

// The shape helpers' vertices carry positions only: the textured pair of the
// default shader set (its state at start) cannot draw them, and the device
// skips such draws. Called by a script draw before it draws; while the set is
// textured it says, once a run, which draw is skipped and which call selects
// the untextured pair.
void NotePositionOnlyDraw(const char* scriptName);

// Drops the vertex-colour programs (at render-layer shutdown).
void ReleaseImmediateDrawing();

}  // namespace plexa2d

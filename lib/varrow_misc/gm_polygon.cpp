/*
 * Binds a 2D polygon type to the script machine: each gmPolygon2d function unpacks its arguments
 * from the calling thread, calls the matching Polygon2d operation on the object the method was
 * called on, and pushes the result. POLYGON_CALL opens every method by binding the call site and
 * fetching that object, and ends the call with an exception when there is none. kRecords maps
 * script method names to these functions, kClass files them as the "Polygon2d" type under "K", and
 * RegisterPolygon2dLibrary registers the type and adds the NewPolygon2dDummy function. Points go
 * in as raw payload words and come back as 3-vectors with z set to zero. The doc tables at the end
 * describe the same methods for the script documentation.
 */
#include "lib/varrow_misc/gm_polygon.h"

#include <cstring>

#include "lib/varrow_misc/maths/spline.h"
#include "lib/varrow_misc/polygon.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace varrow_misc {

namespace {

// Most corner-cutting passes one Smooth call may make (one vertex each).
constexpr i32 kMaxSmoothPasses = 16384;

// Arguments are read as raw payloads, as the polygon functions always took
// them: a point is payload words 0 and 1 as floats, whatever the type.
Point2 ArgPoint(gmThread* thread, int i) {
    // A point asked for past the last argument comes back as a default-constructed Point2 rather
    // than an error, so a missing argument is not reported.
    if (i >= thread->GetNumParams()) return {};
    const gmVariable* v = thread->Param(i);
    // The two words are copied out first and their bits moved into the floats with memcpy, which
    // reinterprets each 32-bit word as a float without a pointer cast; the type tag of the
    // argument is not looked at.
    const u32 w[2] = {v->Word(0), v->Word(1)};
    Point2 p;
    std::memcpy(&p.x, &w[0], 4);
    std::memcpy(&p.y, &w[1], 4);
    return p;
}

// Scripts get polygon points as 3-vectors, so a vertex (2, 5) comes back as (2, 5, 0).
void PushPoint(gmThread* thread, const Point2& p) { thread->PushVector3(p.x, p.y, 0.0f); }
// Script truth values are ints, so true and false are pushed as 1 and 0.
void PushBool(gmThread* thread, bool b) { thread->PushInt(b ? 1 : 0); }

// Declares args and self in the calling function's scope so the body can use both; the last
// statement has no semicolon because the call site supplies it.
#define POLYGON_CALL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Polygon2d* self = args.Self<Polygon2d>();         \
    if (!self) return GM_EXCEPTION

// The new polygon is held by a StrongHandle while Push hands it to the script as the constructor's
// result.
int gmNewPolygon2d(gmThread* thread) {
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    StrongWrapper<Polygon2d>::Push(thread, polygon.Get());
    return GM_OK;
}

int gmPolygon2dGetVertex(gmThread* thread) {
    POLYGON_CALL("GetVertex( index )");
    // The index is read as a raw word; the check rejects both negatives and the count itself, so
    // with 3 vertices index 3 gives "vertex index 3 outside the 3 vertices".
    const i32 index = ArgWord(thread, 0);
    if (index < 0 || index >= self->Count())
        return args.Error("vertex index %d outside the %d vertices", index, self->Count());
    PushPoint(thread, self->At(index));
    return GM_OK;
}

int gmPolygon2dGetLastVertex(gmThread* thread) {
    POLYGON_CALL("GetLastVertex()");
    // Without this guard Count() - 1 would be -1 and At would be asked for a vertex before the
    // first.
    if (self->Count() == 0) return args.Error("the polygon has no vertices");
    PushPoint(thread, self->At(self->Count() - 1));
    return GM_OK;
}

int gmPolygon2dAddVertex(gmThread* thread) {
    POLYGON_CALL("AddVertex( point )");
    // The point's z, if any, is dropped; only payload words 0 and 1 are used.
    const Point2 p = ArgPoint(thread, 0);
    self->AddVertex(p.x, p.y);
    return GM_OK;
}

int gmPolygon2dPopVertex(gmThread* thread) {
    POLYGON_CALL("PopVertex()");
    self->PopVertex();  // nothing to do on an empty polygon
    return GM_OK;
}

int gmPolygon2dClear(gmThread* thread) {
    POLYGON_CALL("Clear()");
    self->Clear();
    return GM_OK;
}

int gmPolygon2dSize(gmThread* thread) {
    POLYGON_CALL("Size()");
    thread->PushInt(self->Count());
    return GM_OK;
}

int gmPolygon2dGetBoundingBoxMin(gmThread* thread) {
    POLYGON_CALL("GetBoundingBoxMin()");
    // The bounds are recomputed on every call so that vertices added, moved or removed since the
    // last call are reflected.
    self->RefreshBoundingBox();
    PushPoint(thread, {self->boundsMin.x, self->boundsMin.y});
    return GM_OK;
}

int gmPolygon2dGetBoundingBoxMax(gmThread* thread) {
    POLYGON_CALL("GetBoundingBoxMax()");
    self->RefreshBoundingBox();
    PushPoint(thread, {self->boundsMax.x, self->boundsMax.y});
    return GM_OK;
}

int gmPolygon2dGetClosed(gmThread* thread) {
    POLYGON_CALL("GetClosed()");
    PushBool(thread, self->closed);
    return GM_OK;
}

int gmPolygon2dSetClosed(gmThread* thread) {
    POLYGON_CALL("SetClosed( closed )");
    // Any non-zero word closes the polygon, so 1, 2 or -1 all set closed to true.
    self->closed = ArgWord(thread, 0) != 0;
    return GM_OK;
}

int gmPolygon2dIsInside(gmThread* thread) {
    POLYGON_CALL("IsInside( point )");
    PushBool(thread, self->IsInside(ArgPoint(thread, 0)));
    return GM_OK;
}

int gmPolygon2dIsOverlapBounds(gmThread* thread) {
    POLYGON_CALL("IsOverlapBounds( min, max )");
    // The two points are passed in argument order, min then max; nothing here swaps them if given
    // the other way round.
    PushBool(thread, self->IsOverlapBounds(ArgPoint(thread, 0), ArgPoint(thread, 1)));
    return GM_OK;
}

int gmPolygon2dIsIntersectPolygon(gmThread* thread) {
    POLYGON_CALL("IsIntersectPolygon( polygon )");
    Polygon2d* other = nullptr;
    // args.Object reports the error itself and leaves other unset when argument 0 is not a
    // Polygon2d, so the dereference below only runs on success.
    if (!args.Object(0, "polygon", other)) return GM_EXCEPTION;
    PushBool(thread, self->IsIntersectPolygon(*other));
    return GM_OK;
}

int gmPolygon2dIsClockwise(gmThread* thread) {
    POLYGON_CALL("IsClockwise()");
    PushBool(thread, self->IsClockwise());
    return GM_OK;
}

int gmPolygon2dFixClockwiseNess(gmThread* thread) {
    POLYGON_CALL("FixClockwiseNess()");
    PushBool(thread, self->FixClockwiseNess());
    return GM_OK;
}

int gmPolygon2dFixDuplicatePoints(gmThread* thread) {
    POLYGON_CALL("FixDuplicatePoints()");
    // The distance tolerance is fixed at 0.0001 here; scripts cannot choose it, and the count of
    // removed vertices is what they get back.
    thread->PushInt(self->FixDuplicatePoints(0.0001f));
    return GM_OK;
}

int gmPolygon2dTranslate(gmThread* thread) {
    POLYGON_CALL("Translate( offset )");
    self->Translate(ArgPoint(thread, 0));
    return GM_OK;
}

int gmPolygon2dScale(gmThread* thread) {
    POLYGON_CALL("Scale( scale, centre )");
    // The first argument holds the per-axis factors and the second the fixed centre, matching the
    // order in the signature string.
    self->Scale(ArgPoint(thread, 0), ArgPoint(thread, 1));
    return GM_OK;
}

int gmPolygon2dFindClosestPoint(gmThread* thread) {
    POLYGON_CALL("FindClosestPoint( point )");
    // FindClosestPointIndex answers -1 for an empty polygon, which must be caught before At is
    // given it.
    const i32 index = self->FindClosestPointIndex(ArgPoint(thread, 0));
    if (index < 0) return args.Error("the polygon has no vertices");
    PushPoint(thread, self->At(index));
    return GM_OK;
}

int gmPolygon2dFindClosestPointIndex(gmThread* thread) {
    POLYGON_CALL("FindClosestPointIndex( point )");
    thread->PushInt(self->FindClosestPointIndex(ArgPoint(thread, 0)));
    return GM_OK;
}

int gmPolygon2dFindClosestPointAngularInfo(gmThread* thread) {
    POLYGON_CALL("FindClosestPointAngularInfo( point, direction, side, angleWeight, turnWeight )");
    // Both are out parameters, filled in by the call below.
    i32 index;
    f32 score;
    self->FindClosestPointAngularInfo(ArgPoint(thread, 0), ArgPoint(thread, 1), ArgFloat(thread, 2),
                                      ArgFloat(thread, 3), ArgFloat(thread, 4), index, score);
    // Both results travel in one vector: the index as a float in x and the score in y, so index 5
    // with score 2.5 comes back as (5, 2.5, 0).
    thread->PushVector3(f32(index), score, 0.0f);
    return GM_OK;
}

int gmPolygon2dFindClosestEdgeDistance(gmThread* thread) {
    POLYGON_CALL("FindClosestEdgeDistance( point )");
    thread->PushFloat(self->FindClosestEdgeDistance(ArgPoint(thread, 0)));
    return GM_OK;
}

int gmPolygon2dComputeAverageCenter(gmThread* thread) {
    POLYGON_CALL("ComputeAverageCenter()");
    PushPoint(thread, self->ComputeAverageCenter());
    return GM_OK;
}

int gmPolygon2dComputeCircumference(gmThread* thread) {
    POLYGON_CALL("ComputeCircumference( from, to )");
    // Both indices are read as raw words.
    const i32 from = ArgWord(thread, 0), to = ArgWord(thread, 1);
    const i32 n = self->Count();
    // An empty polygon answers 0 before the range check, so calling it with indices 0 and 0 on an
    // empty polygon is not an error.
    if (n == 0) {
        thread->PushFloat(0.0f);
        return GM_OK;
    }
    // Both indices must name existing vertices: with 4 vertices, to = 4 fails with "vertex indices
    // 0 and 4 outside the 4 vertices".
    if (from < 0 || from >= n || to < 0 || to >= n)
        return args.Error("vertex indices %d and %d outside the %d vertices", from, to, n);
    thread->PushFloat(self->ComputeCircumference(from, to));
    return GM_OK;
}

int gmPolygon2dComputeSurface(gmThread* thread) {
    POLYGON_CALL("ComputeSurface()");
    thread->PushFloat(self->ComputeSurface());
    return GM_OK;
}

int gmPolygon2dClipIntersectingParts(gmThread* thread) {
    POLYGON_CALL("ClipIntersectingParts( keepLonger )");
    // A non-zero word keeps the longer loop at each crossing, zero the shorter; the number of cuts
    // made is returned.
    thread->PushInt(self->ClipIntersectingParts(ArgWord(thread, 0) != 0));
    return GM_OK;
}

int gmPolygon2dSmooth(gmThread* thread) {
    POLYGON_CALL("Smooth( iterations )");
    i32 iterations;
    // Unlike the other arguments here, iterations goes through args.Int, so a value that is not an
    // int raises an exception instead of being read raw.
    if (!args.Int(0, "iterations", iterations)) return GM_EXCEPTION;
    // Each pass adds one vertex, so the cap bounds how much one call can grow the polygon; asking
    // for 20000 passes fails with "20000 passes, at most 16384".
    if (iterations > kMaxSmoothPasses) return args.Error("%d passes, at most %d", iterations, kMaxSmoothPasses);
    self->Smooth(iterations);
    return GM_OK;
}

// Both accept any arguments and return GM_OK without pushing anything, so a script calling them
// gets no result and no error.
int gmPolygon2dDebugDraw(gmThread*) { return GM_OK; }
int gmPolygon2dDebugPrint(gmThread*) { return GM_OK; }

// A spline through the vertices at (x, y, 0), built; it does not loop.
template <class Node>
void PushSpline(gmThread* thread, const Polygon2d& polygon) {
    // The spline is created with room for the vertex count, and each vertex becomes a node at (x,
    // y, 0, 0).
    common::StrongHandle<Spline<Node>> spline(new Spline<Node>(polygon.Count()));
    for (const PolygonVertex& v : polygon.vertices) spline->AddNode(math::v4{v.x, v.y, 0.0f, 0.0f});
    // Init runs only after every node is added, so it sees the complete node list before the
    // spline is pushed.
    spline->Init();
    StrongWrapper<Spline<Node>>::Push(thread, spline.Get());
}

int gmPolygon2dLinearSpline(gmThread* thread) {
    POLYGON_CALL("LinearSpline()");
    // The node type chosen here decides which spline type the script receives; the Catmull-Rom
    // version below differs only in that.
    PushSpline<LinearSplineNode>(thread, *self);
    return GM_OK;
}

int gmPolygon2dCatmullSpline(gmThread* thread) {
    POLYGON_CALL("CatmullSpline()");
    PushSpline<CatmullSplineNode>(thread, *self);
    return GM_OK;
}

#undef POLYGON_CALL

// K.NewPolygon2dDummy (centre, size, closed).
int gmNewPolygon2dDummy(gmThread* thread) {
    // Built like gmNewPolygon2d, but filled by MakeDummy before it is pushed.
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    // Arguments are centre, size and closed in that order; any non-zero third word closes it.
    polygon->MakeDummy(ArgPoint(thread, 0), ArgFloat(thread, 1), ArgWord(thread, 2) != 0);
    StrongWrapper<Polygon2d>::Push(thread, polygon.Get());
    return GM_OK;
}

// Stringizes the name for the script and pastes it onto the gmPolygon2d prefix, so each script
// method name must equal the suffix of its function.
#define POLYGON_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmPolygon2d##name)

// Each entry exposes one function as a script method of that name; a function left out of this
// table cannot be called from scripts.
const gmBindingRecord kRecords[] = {
    POLYGON_METHOD(GetVertex),
    POLYGON_METHOD(GetLastVertex),
    POLYGON_METHOD(AddVertex),
    POLYGON_METHOD(PopVertex),
    POLYGON_METHOD(Clear),
    POLYGON_METHOD(Size),
    POLYGON_METHOD(GetBoundingBoxMin),
    POLYGON_METHOD(GetBoundingBoxMax),
    POLYGON_METHOD(GetClosed),
    POLYGON_METHOD(SetClosed),
    POLYGON_METHOD(IsInside),
    POLYGON_METHOD(IsOverlapBounds),
    POLYGON_METHOD(IsIntersectPolygon),
    POLYGON_METHOD(IsClockwise),
    POLYGON_METHOD(FixClockwiseNess),
    POLYGON_METHOD(FixDuplicatePoints),
    POLYGON_METHOD(Translate),
    POLYGON_METHOD(Scale),
    POLYGON_METHOD(FindClosestPoint),
    POLYGON_METHOD(FindClosestPointIndex),
    POLYGON_METHOD(FindClosestPointAngularInfo),
    POLYGON_METHOD(FindClosestEdgeDistance),
    POLYGON_METHOD(ComputeAverageCenter),
    POLYGON_METHOD(ComputeCircumference),
    POLYGON_METHOD(ComputeSurface),
    POLYGON_METHOD(ClipIntersectingParts),
    POLYGON_METHOD(Smooth),
    POLYGON_METHOD(DebugDraw),
    POLYGON_METHOD(DebugPrint),
    POLYGON_METHOD(LinearSpline),
    POLYGON_METHOD(CatmullSpline),
};
// The record count is taken from the array size, so adding or removing a record needs no other
// change.
const gmBindingClass kClass = {"Polygon2d", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterPolygon2dLibrary(gmMachine* machine) {
    // gmNewPolygon2d is handed over as the type's constructor, which is how K.NewPolygon2d()
    // reaches it.
    StrongWrapper<Polygon2d>::Register(machine, kClass, &gmNewPolygon2d);
    // Being static const, the entry lives for the whole program; AddFunctionTable is given a count
    // of 1 and the "K" table name.
    static const gmFunctionEntry kDummy = {"NewPolygon2dDummy", &gmNewPolygon2dDummy, nullptr};
    machine->AddFunctionTable(&kDummy, 1, "K");
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// The page arguments are the type name, a category, a description, a note on creation and
// lifetime, and a reference page.
GM_DOC_TYPE_PAGE("Polygon2d", "geometry",
                 "An editable 2D polygon: an ordered list of points (x, y; z is ignored) with a closed flag, for "
                 "containment, overlap and intersection tests, nearest points, perimeter and area, and as the input "
                 "of the triangulator and the walker. Points are in whatever space the script builds it in (usually "
                 "world units, +y up). Points are read as they stand, without a type check; an int where a float is read counts as its value.",
                 "Made by `K.NewPolygon2d()` (empty, closed) or `K.NewPolygon2dDummy( centre, size, closed )`; it "
                 "goes when the last value holding it is collected.",
                 "geometry-and-effects.md");
// Each row gives a method name, its arguments, its result and a description, and should stay in
// step with kRecords and with the checks in the functions above.
const gmDocRow kPolygonDocs[] = {
    {"GetVertex", "index: int -- 0 to Size() - 1", "vector -- (x, y, 0)",
     "The vertex at the index. An index outside the polygon is an error and the call fails."},
    {"GetLastVertex", "", "vector -- (x, y, 0)", "The last vertex. An empty polygon is an error and the call fails."},
    {"AddVertex", "point: vector -- (x, y)", "nothing", "Appends a vertex."},
    {"PopVertex", "", "nothing", "Removes the last vertex (nothing on an empty polygon)."},
    {"Clear", "", "nothing", "Removes every vertex and makes the polygon closed again."},
    {"Size", "", "int -- vertices", "The number of vertices."},
    {"GetBoundingBoxMin", "", "vector -- (x, y, 0)", "The lower corner of the bounding box ((0, 0) when empty)."},
    {"GetBoundingBoxMax", "", "vector -- (x, y, 0)", "The upper corner of the bounding box ((0, 0) when empty)."},
    {"GetClosed", "", "int -- 1 or 0", "Whether the polygon is closed (its last vertex joins the first)."},
    {"SetClosed", "closed: int -- non-zero closes", "nothing", "Sets whether the polygon is closed."},
    {"IsInside", "point: vector -- (x, y)", "int -- 1 or 0",
     "Whether the point lies inside (even-odd rule); 0 with fewer than three vertices."},
    {"IsOverlapBounds", "min: vector -- the rectangle's lower corner; max: vector -- its upper corner",
     "int -- 1 or 0", "Whether the polygon and the rectangle overlap (touching counts)."},
    {"IsIntersectPolygon", "polygon: Polygon2d -- the other polygon", "int -- 1 or 0",
     "Whether an edge of this polygon crosses an edge of the other (both taken as closed). A value of another kind "
     "is an error and the call fails."},
    {"IsClockwise", "", "int -- 1 or 0", "Whether the vertices run clockwise (with +y up)."},
    {"FixClockwiseNess", "", "int -- 1 when it reversed", "Reverses a clockwise polygon, so that it runs counter-clockwise."},
    {"FixDuplicatePoints", "", "int -- vertices removed",
     "Removes vertices within 0.0001 of the vertex before them (and a last vertex on top of the first, not "
     "counted)."},
    {"Translate", "offset: vector -- (x, y)", "nothing", "Moves every vertex by the offset."},
    {"Scale", "scale: vector -- factors along x and y; centre: vector -- the fixed point", "nothing",
     "Scales every vertex about the centre, per axis."},
    {"FindClosestPoint", "point: vector -- (x, y)", "vector -- (x, y, 0)",
     "The vertex nearest to the point. An empty polygon is an error and the call fails."},
    {"FindClosestPointIndex", "point: vector -- (x, y)", "int -- the index, -1 when empty",
     "The index of the vertex nearest to the point (the first of equals)."},
    {"FindClosestPointAngularInfo",
     "point: vector -- (x, y); direction: vector -- the heading; side: float -- above 0 follows the next edge, else "
     "the previous one; angleWeight: float -- weight of the angle to the heading, per radian; turnWeight: float -- "
     "weight of the turn onto the edge, per radian",
     "vector -- (best index, best score, 0), (-1, largest float, 0) when empty",
     "Scores every vertex by its distance plus the weighted angles and answers the lowest. Floats are read without "
     "a type check (an int counts as its value)."},
    {"FindClosestEdgeDistance", "point: vector -- (x, y)", "float -- the distance, 1e9 without edges",
     "The distance from the point to the nearest edge (the closing edge only when closed)."},
    {"ComputeAverageCenter", "", "vector -- (x, y, 0)", "The mean of the vertices (not a number when empty)."},
    {"ComputeCircumference", "from: int = 0 -- a vertex index; to: int = 0 -- a vertex index",
     "float -- the length, 0 when empty",
     "The length of the path from vertex from to vertex to along the ring; the whole perimeter (closing edge "
     "included) when both are equal. An index outside the polygon is an error and the call fails."},
    {"ComputeSurface", "", "float -- twice the area", "Twice the enclosed area (a unit square gives 2)."},
    {"ClipIntersectingParts", "keepLonger: int -- 1 keeps the longer loop at each crossing, 0 the shorter",
     "int -- cuts made", "Removes the loops that self-crossings make, one crossing at a time."},
    {"Smooth", "iterations: int -- passes, at most 16384", "nothing",
     "Cuts the corners: each pass replaces the inner vertices by the midpoints of the edges, keeping both ends, and "
     "adds one vertex (nothing with fewer than three vertices). More passes than 16384, or passes that are not "
     "an int, is an error and the call fails."},
    {"DebugDraw", "...: any (ignored)", "nothing", "Does nothing."},
    {"DebugPrint", "...: any (ignored)", "nothing", "Does nothing."},
    {"LinearSpline", "", "LinearSplineV3", "A new built straight-line spline through the vertices at (x, y, 0); it does not loop."},
    {"CatmullSpline", "", "CatmullSplineV3", "A new built Catmull-Rom spline through the vertices at (x, y, 0); it does not loop."},
};
// Ties the method rows to the Polygon2d type page.
GM_DOC_TYPE("Polygon2d", kPolygonDocs);

// Rows for the two constructors, which are functions in the K table rather than methods of the
// type.
const gmDocRow kPolygonConstructorDocs[] = {
    {"NewPolygon2d", "", "Polygon2d", "A new empty closed polygon."},
    {"NewPolygon2dDummy",
     "centre: vector -- (x, y); size: float -- the cross's width (an int counts as its value); closed: int -- non-zero "
     "closes",
     "Polygon2d", "A new 12-vertex diagonal cross of that size around the centre, as a placeholder shape."},
};
// Files the constructor rows under the K table, where RegisterPolygon2dLibrary puts
// NewPolygon2dDummy.
GM_DOC_TABLE("K", kPolygonConstructorDocs);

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
    if (i >= thread->GetNumParams()) return {};
    const gmVariable* v = thread->Param(i);
    const u32 w[2] = {v->Word(0), v->Word(1)};
    Point2 p;
    std::memcpy(&p.x, &w[0], 4);
    std::memcpy(&p.y, &w[1], 4);
    return p;
}

void PushPoint(gmThread* thread, const Point2& p) { thread->PushVector3(p.x, p.y, 0.0f); }
void PushBool(gmThread* thread, bool b) { thread->PushInt(b ? 1 : 0); }

#define POLYGON_CALL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Polygon2d* self = args.Self<Polygon2d>();         \
    if (!self) return GM_EXCEPTION

int gmNewPolygon2d(gmThread* thread) {
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    StrongWrapper<Polygon2d>::Push(thread, polygon.Get());
    return GM_OK;
}

int gmPolygon2dGetVertex(gmThread* thread) {
    POLYGON_CALL("GetVertex( index )");
    const i32 index = ArgWord(thread, 0);
    if (index < 0 || index >= self->Count())
        return args.Error("vertex index %d outside the %d vertices", index, self->Count());
    PushPoint(thread, self->At(index));
    return GM_OK;
}

int gmPolygon2dGetLastVertex(gmThread* thread) {
    POLYGON_CALL("GetLastVertex()");
    if (self->Count() == 0) return args.Error("the polygon has no vertices");
    PushPoint(thread, self->At(self->Count() - 1));
    return GM_OK;
}

int gmPolygon2dAddVertex(gmThread* thread) {
    POLYGON_CALL("AddVertex( point )");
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
    PushBool(thread, self->IsOverlapBounds(ArgPoint(thread, 0), ArgPoint(thread, 1)));
    return GM_OK;
}

int gmPolygon2dIsIntersectPolygon(gmThread* thread) {
    POLYGON_CALL("IsIntersectPolygon( polygon )");
    Polygon2d* other = nullptr;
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
    self->Scale(ArgPoint(thread, 0), ArgPoint(thread, 1));
    return GM_OK;
}

int gmPolygon2dFindClosestPoint(gmThread* thread) {
    POLYGON_CALL("FindClosestPoint( point )");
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
    i32 index;
    f32 score;
    self->FindClosestPointAngularInfo(ArgPoint(thread, 0), ArgPoint(thread, 1), ArgFloatBits(thread, 2),
                                      ArgFloatBits(thread, 3), ArgFloatBits(thread, 4), index, score);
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
    const i32 from = ArgWord(thread, 0), to = ArgWord(thread, 1);
    const i32 n = self->Count();
    if (n == 0) {
        thread->PushFloat(0.0f);
        return GM_OK;
    }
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
    thread->PushInt(self->ClipIntersectingParts(ArgWord(thread, 0) != 0));
    return GM_OK;
}

int gmPolygon2dSmooth(gmThread* thread) {
    POLYGON_CALL("Smooth( iterations )");
    const i32 iterations = ArgWord(thread, 0);
    if (iterations > kMaxSmoothPasses) return args.Error("%d passes, at most %d", iterations, kMaxSmoothPasses);
    self->Smooth(iterations);
    return GM_OK;
}

int gmPolygon2dDebugDraw(gmThread*) { return GM_OK; }
int gmPolygon2dDebugPrint(gmThread*) { return GM_OK; }

// A spline through the vertices at (x, y, 0), built; it does not loop.
template <class Node>
void PushSpline(gmThread* thread, const Polygon2d& polygon) {
    common::StrongHandle<Spline<Node>> spline(new Spline<Node>(polygon.Count()));
    for (const PolygonVertex& v : polygon.vertices) spline->AddNode(math::v4{v.x, v.y, 0.0f, 0.0f});
    spline->Init();
    StrongWrapper<Spline<Node>>::Push(thread, spline.Get());
}

int gmPolygon2dLinearSpline(gmThread* thread) {
    POLYGON_CALL("LinearSpline()");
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
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    polygon->MakeDummy(ArgPoint(thread, 0), ArgFloatBits(thread, 1), ArgWord(thread, 2) != 0);
    StrongWrapper<Polygon2d>::Push(thread, polygon.Get());
    return GM_OK;
}

#define POLYGON_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmPolygon2d##name)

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
const gmBindingClass kClass = {"Polygon2d", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterPolygon2dLibrary(gmMachine* machine) {
    StrongWrapper<Polygon2d>::Register(machine, kClass, &gmNewPolygon2d);
    static const gmFunctionEntry kDummy = {"NewPolygon2dDummy", &gmNewPolygon2dDummy, nullptr};
    machine->AddFunctionTable(&kDummy, 1, "K");
}

}  // namespace varrow_misc

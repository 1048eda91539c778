#include "lib/varrow_misc/gm_polygon_walker.h"

#include "lib/varrow_misc/polygon_walker.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

// A vector3 or vector4 argument's x and y; (0, 0) for anything else.
Point2 ArgVector(const gmBindArgs& args, int i, bool* isVector = nullptr) {
    const gmVariable v = args.Arg(i);
    if (isVector) *isVector = true;
    if (v.m_type == GM_VEC3) {
        f32 x, y, z;
        v.GetVector(x, y, z);
        return {x, y};
    }
    f32 c[4];
    if (gmGetVector4(v, c)) return {c[0], c[1]};
    if (isVector) *isVector = false;
    return {};
}

void PushPoint(gmThread* thread, const Point2& p) { thread->PushVector3(p.x, p.y, 0.0f); }

int gmNewPolygon2dWalker(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewPolygon2dWalker( [polygon], [loop] )"));
    const gmVariable loop = args.Arg(1);
    common::StrongHandle<Polygon2dWalker> walker(new Polygon2dWalker(loop.IsInt() ? loop.m_int != 0 : true));
    if (Polygon2d* polygon = StrongWrapper<Polygon2d>::FromVariable(thread->GetMachine(), args.Arg(0)))
        walker->PushPolygonBack(polygon);
    StrongWrapper<Polygon2dWalker>::Push(thread, walker.Get());
    return GM_OK;
}

#define WALKER_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    auto* self = args.Self<Polygon2dWalker>();        \
    if (!self) return GM_EXCEPTION

// Functions of one "val" argument that give a float.
#define WALKER_VAL_FUNCTION(name, expression)    \
    int gmPolygon2dWalker##name(gmThread* thread) { \
        WALKER_CALL(#name "( val )");               \
        f32 val;                                     \
        if (!args.FloatOrInt(0, "val", val)) return GM_EXCEPTION; \
        thread->PushFloat(expression);               \
        return GM_OK;                                \
    }

WALKER_VAL_FUNCTION(WalkDistance, self->WalkDistance(val))
WALKER_VAL_FUNCTION(WalkTime, self->WalkTime(val))
WALKER_VAL_FUNCTION(SeekTime, self->SeekTime(val))
WALKER_VAL_FUNCTION(GetTimeWrapped, self->GetTimeWrapped(val))
WALKER_VAL_FUNCTION(GetTimeForStart, val > 0.0f ? 0.0f : self->TimeMax())

#undef WALKER_VAL_FUNCTION

// Setters of one "val" argument.
#define WALKER_VAL_SETTER(name, field)              \
    int gmPolygon2dWalker##name(gmThread* thread) { \
        WALKER_CALL(#name "( val )");               \
        f32 val;                                     \
        if (!args.FloatOrInt(0, "val", val)) return GM_EXCEPTION; \
        self->field = val;                           \
        return GM_OK;                                \
    }

WALKER_VAL_SETTER(SetNormalSmoothSpeed, normalSmoothSpeed)
WALKER_VAL_SETTER(SetOffsetAngle, offsetAngle)

#undef WALKER_VAL_SETTER

// Functions without arguments.
#define WALKER_GETTER(name, push)                   \
    int gmPolygon2dWalker##name(gmThread* thread) { \
        WALKER_CALL(#name "()");                    \
        push;                                        \
        return GM_OK;                                \
    }

WALKER_GETTER(GetTotalWalkLength, thread->PushFloat(self->totalLength))
WALKER_GETTER(GetTime, thread->PushFloat(self->time))
WALKER_GETTER(GetTimeMax, thread->PushFloat(self->TimeMax()))
WALKER_GETTER(GetPos, PushPoint(thread, self->position))
WALKER_GETTER(GetNormal, PushPoint(thread, self->normal))
WALKER_GETTER(GetNormalSmooth, PushPoint(thread, self->smoothedNormal))
WALKER_GETTER(GetUnoffsettedStartPos, PushPoint(thread, self->GetPoint(0)))
WALKER_GETTER(ClearPolygons, self->ClearPolygons())
WALKER_GETTER(GetPolygonsCount, thread->PushInt(i32(self->polygons.size())))
WALKER_GETTER(GetLoop, thread->PushInt(self->loop ? 1 : 0))
WALKER_GETTER(GetLoopedCount, thread->PushInt(self->loopedCount))

#undef WALKER_GETTER

// Functions of one vector argument.
#define WALKER_VECTOR_FUNCTION(name, body)          \
    int gmPolygon2dWalker##name(gmThread* thread) { \
        WALKER_CALL(#name "( vector )");            \
        const Point2 v = ArgVector(args, 0);         \
        body;                                        \
        return GM_OK;                                \
    }

WALKER_VECTOR_FUNCTION(SetOffsetPos, self->offsetPos = v)
WALKER_VECTOR_FUNCTION(ConvertPosLocalToWorld, PushPoint(thread, self->ConvertPosLocalToWorld(v)))
WALKER_VECTOR_FUNCTION(ConvertPosWorldToLocal, PushPoint(thread, self->ConvertPosWorldToLocal(v)))
WALKER_VECTOR_FUNCTION(ConvertNormalLocalToWorld, PushPoint(thread, self->ConvertNormalLocalToWorld(v)))
WALKER_VECTOR_FUNCTION(ConvertNormalWorldToLocal, PushPoint(thread, self->ConvertNormalWorldToLocal(v)))

#undef WALKER_VECTOR_FUNCTION

// The polygon pushes.
#define WALKER_POLYGON_FUNCTION(name, body)                             \
    int gmPolygon2dWalker##name(gmThread* thread) {                     \
        WALKER_CALL(#name "( polygon )");                               \
        Polygon2d* polygon = nullptr;                                    \
        if (!args.Object(0, "polygon", polygon)) return GM_EXCEPTION;   \
        body;                                                            \
        return GM_OK;                                                    \
    }

WALKER_POLYGON_FUNCTION(PushPolygonBack, self->PushPolygonBack(polygon))
WALKER_POLYGON_FUNCTION(PushPolygonFront, self->PushPolygonFront(polygon))
WALKER_POLYGON_FUNCTION(SetPolygon, self->ClearPolygons(); self->PushPolygonBack(polygon))

#undef WALKER_POLYGON_FUNCTION

int gmPolygon2dWalkerGetPolygon(gmThread* thread) {
    WALKER_CALL("GetPolygon( index )");
    i32 index = 0;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    if (index < 0 || index >= i32(self->polygons.size()))
        return args.Error("polygon index %d outside the %d polygons", index, i32(self->polygons.size()));
    StrongWrapper<Polygon2d>::Push(thread, self->polygons[size_t(index)].Get());
    return GM_OK;
}

// The offset that puts the chain's start on the vector.
int gmPolygon2dWalkerSetStartPos(gmThread* thread) {
    WALKER_CALL("SetStartPos( vector )");
    bool isVector;
    const Point2 v = ArgVector(args, 0, &isVector);
    const Point2 s = self->GetPoint(0);
    self->offsetPos = isVector ? Point2{v.x - s.x, v.y - s.y} : Point2{};
    return GM_OK;
}

int gmPolygon2dWalkerSetLoop(gmThread* thread) {
    WALKER_CALL("SetLoop( loop )");
    self->loop = args.Arg(0).m_int != 0;
    return GM_OK;
}

int gmPolygon2dWalkerSetLoopedCount(gmThread* thread) {
    WALKER_CALL("SetLoopedCount( count )");
    self->loopedCount = args.Arg(0).m_int;
    return GM_OK;
}

int gmPolygon2dWalkerSetLoopTimeStart(gmThread* thread) {
    WALKER_CALL("SetLoopTimeStart( time )");
    return GM_OK;
}

int gmPolygon2dWalkerSetLoopTimeEnd(gmThread* thread) {
    WALKER_CALL("SetLoopTimeEnd( time )");
    return GM_OK;
}

#undef WALKER_CALL

#define WALKER_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmPolygon2dWalker##name)

const gmBindingRecord kRecords[] = {
    WALKER_METHOD(WalkDistance),
    WALKER_METHOD(WalkTime),
    WALKER_METHOD(SeekTime),
    WALKER_METHOD(GetTotalWalkLength),
    WALKER_METHOD(GetTime),
    WALKER_METHOD(GetTimeMax),
    WALKER_METHOD(GetTimeWrapped),
    WALKER_METHOD(GetTimeForStart),
    WALKER_METHOD(GetPos),
    WALKER_METHOD(GetNormal),
    WALKER_METHOD(GetNormalSmooth),
    WALKER_METHOD(SetNormalSmoothSpeed),
    WALKER_METHOD(SetOffsetPos),
    WALKER_METHOD(SetStartPos),
    WALKER_METHOD(SetOffsetAngle),
    WALKER_METHOD(GetUnoffsettedStartPos),
    WALKER_METHOD(ConvertPosLocalToWorld),
    WALKER_METHOD(ConvertPosWorldToLocal),
    WALKER_METHOD(ConvertNormalLocalToWorld),
    WALKER_METHOD(ConvertNormalWorldToLocal),
    WALKER_METHOD(ClearPolygons),
    WALKER_METHOD(PushPolygonBack),
    WALKER_METHOD(PushPolygonFront),
    WALKER_METHOD(SetPolygon),
    WALKER_METHOD(GetPolygon),
    WALKER_METHOD(GetPolygonsCount),
    WALKER_METHOD(GetLoop),
    WALKER_METHOD(SetLoop),
    WALKER_METHOD(SetLoopTimeStart),
    WALKER_METHOD(SetLoopTimeEnd),
    WALKER_METHOD(GetLoopedCount),
    WALKER_METHOD(SetLoopedCount),
};
#undef WALKER_METHOD

const gmBindingClass kClass = {"Polygon2dWalker", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterPolygon2dWalkerLibrary(gmMachine* machine) {
    StrongWrapper<Polygon2dWalker>::Register(machine, kClass, &gmNewPolygon2dWalker);
}

}  // namespace varrow_misc

/*
 * Exposes Polygon2dWalker to the script machine as the type "Polygon2dWalker", with the
 * constructor K.NewPolygon2dWalker. Most bound functions are stamped out by macros grouped by
 * argument shape: one number, none, one vector or one polygon. All of them go through WALKER_CALL,
 * which parses the arguments and fetches the walker. Vectors come in as the x and y of a vector3
 * or vector4 through ArgVector, and go out through PushPoint as a vector3 with z 0. The functions
 * read or set the walker's time, position, normals, offset, rotation and chain of polygons.
 */
#include "lib/varrow_misc/gm_polygon_walker.h"

#include "lib/varrow_misc/polygon_walker.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace varrow_misc {

namespace {

// A vector3 or vector4 argument's x and y; (0, 0) for anything else.
Point2 ArgVector(const gmBindArgs& args, int i, bool* isVector = nullptr) {
    // isVector is set true up front and cleared only when neither a vector3 nor a vector4 matches.
    // This lets a caller tell a real (0, 0) from a non-vector argument. A vector3 is checked first
    // and its z is dropped. gmGetVector4 then covers the vector4 case, keeping c[0] and c[1].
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

// Every point leaves as a vector3 (x, y, 0), whichever vector kind came in.
void PushPoint(gmThread* thread, const Point2& p) { thread->PushVector3(p.x, p.y, 0.0f); }

int gmNewPolygon2dWalker(gmThread* thread) {
    // Both arguments are optional, so a bare NewPolygon2dWalker() is valid and gives an empty
    // looping chain.
    gmBindArgs args(thread, GM_BIND_SITE("NewPolygon2dWalker( [polygon], [loop] )"));
    // loop defaults to true unless arg 1 is an int. NewPolygon2dWalker(p) loops,
    // NewPolygon2dWalker(p, 0) does not, and a float 0.0 still loops.
    const gmVariable loop = args.Arg(1);
    common::StrongHandle<Polygon2dWalker> walker(new Polygon2dWalker(loop.IsInt() ? loop.m_int != 0 : true));
    // Only a wrapped Polygon2d is pushed. A null, a missing argument or any other value leaves the
    // chain empty rather than raising an error.
    if (Polygon2d* polygon = StrongWrapper<Polygon2d>::FromVariable(thread->GetMachine(), args.Arg(0)))
        walker->PushPolygonBack(polygon);
    StrongWrapper<Polygon2dWalker>::Push(thread, walker.Get());
    return GM_OK;
}

// Declares args and self in the calling function's scope for the code after it. When the object is
// not a Polygon2dWalker, it returns GM_EXCEPTION before any member is touched.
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

// Each line expands to a gmPolygon2dWalker<name> function in which val is a float, with an int
// argument converted. GetTimeForStart does not ask the walker for positive directions: val 3 gives
// 0, while val 0 or -1 gives TimeMax(). For example, that is 4 for a looping chain of four points,
// or 3 for the same chain open.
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
    // A float or any other non-int value fails the call before the range check.
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    // The index must lie between 0 and the polygon count - 1. With 3 polygons, both 3 and -1 raise
    // an error that names both numbers. An empty chain rejects every index.
    if (index < 0 || index >= i32(self->polygons.size()))
        return args.Error("polygon index %d outside the %d polygons", index, i32(self->polygons.size()));
    // The size_t cast comes after the range check, so the index is known to be non-negative here.
    StrongWrapper<Polygon2d>::Push(thread, self->polygons[size_t(index)].Get());
    return GM_OK;
}

// The offset that puts the chain's start on the vector.
int gmPolygon2dWalkerSetStartPos(gmThread* thread) {
    WALKER_CALL("SetStartPos( vector )");
    bool isVector;
    // isVector separates a real target from the (0, 0) that ArgVector returns for other values.
    const Point2 v = ArgVector(args, 0, &isVector);
    // GetPoint(0) is the chain's first point in local coordinates, the same value
    // GetUnoffsettedStartPos returns.
    const Point2 s = self->GetPoint(0);
    // The offset is the target minus the unoffset start: a start of (2, 3) and a vector of (10,
    // 10) give an offset of (8, 7). A non-vector argument resets the offset to (0, 0) instead of
    // treating (0, 0) as the target.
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

// Binds each script name to the gmPolygon2dWalker function with the same suffix, including the
// macro-generated ones.
#define WALKER_METHOD(name) GM_BIND_METHOD_RECORD(#name, gmPolygon2dWalker##name)

// Each of the 32 functions defined above has exactly one entry here. Because the functions sit in
// an unnamed namespace, a function left out of this table cannot be reached from scripts.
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

// The record count follows kRecords through sizeof. "K" is the table that receives the
// constructor.
const gmBindingClass kClass = {"Polygon2dWalker", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

}  // namespace

void RegisterPolygon2dWalkerLibrary(gmMachine* machine) {
    // Must run on the machine before scripts can call K.NewPolygon2dWalker. gmNewPolygon2dWalker
    // becomes that constructor.
    StrongWrapper<Polygon2dWalker>::Register(machine, kClass, &gmNewPolygon2dWalker);
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

// This is documentation data only and does not affect the binding. Update it by hand when the
// behaviour above changes.
GM_DOC_TYPE_PAGE("Polygon2dWalker", "geometry",
                 "Moves a point along a chain of Polygon2d outlines, for things that crawl along a shape. Its time "
                 "counts chain points (1 is one segment; 0 to the point count - 1, or to the point count when "
                 "looping); it gives the position, the outward normal and a normal smoothed round corners, and maps "
                 "the chain's own (local) coordinates to world ones by an offset and a rotation about the chain's "
                 "start.",
                 "Made by `K.NewPolygon2dWalker( [polygon [, loop]] )`; it goes (and lets go of its polygons) when "
                 "the last value holding it is collected.",
                 "geometry-and-effects.md");
// String-literal concatenation appends this to the rows of the number-taking functions, whose
// FloatOrInt check fails the call on any other value.
#define WALKER_VAL_ERROR " A value that is no number is an error and the call fails."
// Rows follow the order of kRecords, one per bound method: name, arguments, return value and
// description.
const gmDocRow kWalkerDocs[] = {
    {"WalkDistance", "val: float or int -- a path length in the chain's units, negative walks back",
     "float -- the distance left unwalked (0 unless an open chain's end was reached)",
     "Walks along the segments by path length; a looping chain wraps (counting the wraps), an open one stops at "
     "its end." WALKER_VAL_ERROR},
    {"WalkTime", "val: float or int -- points to move", "float -- the new time",
     "Adds to the time, clamped to 0 to the maximum (never wraps)." WALKER_VAL_ERROR},
    {"SeekTime", "val: float or int -- a time in points", "float -- the new time",
     "Sets the time, clamped to 0 to the maximum (never wraps)." WALKER_VAL_ERROR},
    {"GetTotalWalkLength", "", "float -- the chain's length in its units",
     "The summed path length of the polygons (closed ones with their closing edge)."},
    {"GetTime", "", "float -- points", "The walker's time."},
    {"GetTimeMax", "", "float -- points", "The largest time: the point count - 1, or the point count when looping."},
    {"GetTimeWrapped", "val: float or int -- a time in points", "float -- points",
     "The time wrapped into 0 to the maximum." WALKER_VAL_ERROR},
    {"GetTimeForStart", "val: float or int -- the walking direction", "float -- points",
     "Where to start walking in that direction: 0 for a positive value, else the maximum time." WALKER_VAL_ERROR},
    {"GetPos", "", "vector -- (x, y, 0), world", "The position at the current time."},
    {"GetNormal", "", "vector -- (x, y, 0), length 1, world",
     "The outward normal of the current segment (to the right of the walking direction)."},
    {"GetNormalSmooth", "", "vector -- (x, y, 0), world", "The normal, blended round the corners."},
    {"SetNormalSmoothSpeed", "val: float or int -- the blend zone's size (0.02 at first), 0 for none", "nothing",
     "Sets how far round a corner the smoothed normal blends; takes effect at the next walk." WALKER_VAL_ERROR},
    {"SetOffsetPos", "vector: vector or vector4 -- (x, y)", "nothing",
     "Sets the offset from local to world coordinates; any other value sets (0, 0). Takes effect at the next walk."},
    {"SetStartPos", "vector: vector or vector4 -- (x, y), world", "nothing",
     "Sets the offset so that the chain's start lands on the point; any other value sets (0, 0)."},
    {"SetOffsetAngle", "val: float or int -- radians, counter-clockwise", "nothing",
     "Sets the rotation from local to world coordinates about the chain's start." WALKER_VAL_ERROR},
    {"GetUnoffsettedStartPos", "", "vector -- (x, y, 0), local", "The chain's first point."},
    {"ConvertPosLocalToWorld", "vector: vector or vector4 -- (x, y), local", "vector -- (x, y, 0), world",
     "A position turned into world coordinates (anything else counts as (0, 0))."},
    {"ConvertPosWorldToLocal", "vector: vector or vector4 -- (x, y), world", "vector -- (x, y, 0), local",
     "A position turned into the chain's coordinates (anything else counts as (0, 0))."},
    {"ConvertNormalLocalToWorld", "vector: vector or vector4 -- a direction, local", "vector -- (x, y, 0), world",
     "A direction rotated by the offset angle (anything else counts as (0, 0))."},
    {"ConvertNormalWorldToLocal", "vector: vector or vector4 -- a direction, world", "vector -- (x, y, 0), local",
     "A direction rotated back by the offset angle (anything else counts as (0, 0))."},
    {"ClearPolygons", "", "nothing", "Lets go of every polygon; length and time become 0."},
    {"PushPolygonBack", "polygon: Polygon2d -- the polygon to add", "nothing",
     "Adds the polygon at the end of the chain. A value of another kind is an error and the call fails."},
    {"PushPolygonFront", "polygon: Polygon2d -- the polygon to add", "nothing",
     "Adds the polygon at the start of the chain; the time moves on by its vertex count so the walker stays on its "
     "point. A value of another kind is an error and the call fails."},
    {"SetPolygon", "polygon: Polygon2d -- the polygon to walk", "nothing",
     "Makes the polygon the whole chain. A value of another kind is an error and the call fails."},
    {"GetPolygon", "index: int -- 0 to GetPolygonsCount() - 1", "Polygon2d -- the same object",
     "The chain's polygon at that position. An index outside the chain, or one that is no int, is an error and the "
     "call fails."},
    {"GetPolygonsCount", "", "int -- polygons", "The number of polygons in the chain."},
    {"GetLoop", "", "int -- 1 or 0", "Whether the chain wraps from its last point to its first."},
    {"SetLoop", "loop: int -- non-zero loops (read as it stands)", "nothing", "Sets whether the chain wraps."},
    {"SetLoopTimeStart", "time: any (ignored) -- not read", "nothing", "Does nothing."},
    {"SetLoopTimeEnd", "time: any (ignored) -- not read", "nothing", "Does nothing."},
    {"GetLoopedCount", "", "int -- wraps",
     "How often `WalkDistance` wrapped (1 once an open chain's end was reached)."},
    {"SetLoopedCount", "count: int -- read as it stands", "nothing", "Sets the wrap count."},
};
#undef WALKER_VAL_ERROR
GM_DOC_TYPE("Polygon2dWalker", kWalkerDocs);

// The constructor is documented in the K table, where it is registered, rather than on the type's
// own page.
const gmDocRow kWalkerConstructorDocs[] = {
    {"NewPolygon2dWalker",
     "polygon: Polygon2d or null = null -- the first polygon of the chain; loop: int = 1 -- 0 for an open chain",
     "Polygon2dWalker", "A new walker at time 0; a first value that is no polygon gives an empty chain."},
};
GM_DOC_TABLE("K", kWalkerConstructorDocs);

/*
 * Native functions registered into the script table K. Thin handlers read positional arguments,
 * call the Vec2 kernels or compute the result directly, and push one result. The rest cover
 * perspective projection, clock-style time splitting, wildcard matching, bit counting, array
 * filling, data packs, the real-time clock, and the cursor and user name. Argument errors go
 * through the gmlib helpers or LogFormat and end the call with GM_EXCEPTION, while several
 * handlers return GM_OK having pushed nothing. kFunctions and kGlobalDocs list the same names in
 * the same order, and RegisterGlobalScriptLibrary hands kFunctions to the machine under K.
 */
#include "app/main/global_script_lib.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstring>
#include <vector>

#include "app/main/geometry_kernels.h"
#include "engine/core/matrix.h"
#include "engine/core/std_string.h"
#include "engine/framework/app_services.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/data_pack.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"
#include "script/lib/gmLibHelpers.h"

namespace {

// A vector argument's x and y; any other value's payload is read as they are.
Vec2 V(gmThread* t, int i) {
    // A missing argument reads as (0, 0), so a short call tests against the origin instead of
    // failing.
    if (i >= t->GetNumParams()) return {};
    f32 x, y, z;
    t->Param(i)->GetVector(x, y, z);
    return {x, y};
}

int PushVec(gmThread* t, Vec2 v) {
    // Results always leave with z set to 0. Returning GM_OK lets handlers end with return
    // PushVec(...).
    t->PushVector3(v.x, v.y, 0.0f);
    return GM_OK;
}

// Declares out in the handler's scope and accepts a float or an int. Anything else makes the
// enclosing handler return the gmlib error, so the macro needs t in scope and an int return type.
#define FLOAT_ARG(index, name, out)                                                  \
    f32 out;                                                                         \
    if (!gmlib::FloatOrIntParam(t, index, out)) return gmlib::FloatOrIntError(t, index, name)

int CalcSepPointCapsule(gmThread* t) {
    // The radius is checked before any vector is read, so a bad radius fails the call before the
    // geometry runs.
    FLOAT_ARG(3, "r", r);
    return PushVec(t, SeparatePointFromCapsule(V(t, 0), V(t, 1), V(t, 2), r));
}

int CalcSegmentSegment(gmThread* t) {
    Vec2 hit;
    // A crossing goes to the script as (x, y, 0); a miss or a parallel pair goes as null.
    if (SegmentIntersectsSegment(V(t, 0), V(t, 1), V(t, 2), V(t, 3), &hit)) return PushVec(t, hit);
    t->PushNull();
    return GM_OK;
}

int CalcPointInPolygon(gmThread* t) {
    // Only a plain GM_ARRAY is taken as the polygon. Other array kinds and non-arrays fail with
    // the message below.
    gmUserArrayBase* array = t->GetNumParams() > 1 ? gmGetUserArray(*t->Param(1), GM_ARRAY) : nullptr;
    if (!array) {
        t->LogFormat("expecting param %d (%s) as array", 1, "polygon");
        return GM_EXCEPTION;
    }
    // Corners are copied into a contiguous buffer because the kernel takes a raw pointer. Each
    // element's payload is read as a vector whatever its type, and an empty array gives a count of
    // 0 and so the answer 0.
    std::vector<Vec2> points(size_t(array->GetSize()));
    for (i32 i = 0; i < array->GetSize(); ++i) {
        f32 x, y, z;
        array->GetAt(i).GetVector(x, y, z);
        points[size_t(i)] = {x, y};
    }
    t->PushInt(PointInPolygon(V(t, 0), points.data(), i32(points.size())) ? 1 : 0);
    return GM_OK;
}

int CalcMovingPointCircle(gmThread* t) {
    // Argument 3 is the radius. The result is pushed as a float, where -1 means no contact.
    FLOAT_ARG(3, "Radius", r);
    t->PushFloat(MovingPointCircleTime(V(t, 0), V(t, 1), V(t, 2), r));
    return GM_OK;
}

int AABBOXContainsPoint(gmThread* t) {
    const Vec2 mn = V(t, 0), mx = V(t, 1), p = V(t, 2);
    // Edges count as inside. If min and max are swapped on an axis, no point passes.
    t->PushInt(mn.x <= p.x && p.x <= mx.x && mn.y <= p.y && p.y <= mx.y ? 1 : 0);
    return GM_OK;
}

int AABBOXCircle(gmThread* t) {
    FLOAT_ARG(3, "_Radius", r);
    const Vec2 mn = V(t, 0), mx = V(t, 1), c = V(t, 2);
    // On each axis, the distance from the circle's centre to the box centre, less the half-extent,
    // must be at most r. Example: box (0,0)-(10,10), centre (12,12) and r 2 give 7 - 5 = 2 on both
    // axes, so the answer is 1, although the corner lies about 2.83 away.
    const bool x = r >= std::fabs(c.x - (mn.x + mx.x) / 2) - (mx.x - mn.x) / 2;
    const bool y = r >= std::fabs(c.y - (mn.y + mx.y) / 2) - (mx.y - mn.y) / 2;
    t->PushInt(x && y ? 1 : 0);
    return GM_OK;
}

int AABBOXSegment(gmThread* t) {
    Vec2 hit;
    // The two corners may be either opposite pair, since the kernel takes the edge lines from both
    // corners and gates each by the segment's own span.
    if (SegmentIntersectsAabb(V(t, 0), V(t, 1), V(t, 2), V(t, 3), &hit)) return PushVec(t, hit);
    t->PushNull();
    return GM_OK;
}

int AABBOXBox(gmThread* t) {
    const Vec2 mn1 = V(t, 0), mx1 = V(t, 1), mn2 = V(t, 2), mx2 = V(t, 3);
    // Overlap is tested on both axes with <= and >=, so boxes that share only an edge or a corner
    // give 1.
    t->PushInt(mx2.x >= mn1.x && mx1.x >= mn2.x && mn1.y <= mx2.y && mn2.y <= mx1.y ? 1 : 0);
    return GM_OK;
}

int FrontBackSegment(gmThread* t) {
    const Vec2 a = V(t, 0), b = V(t, 1), n = V(t, 2), d = V(t, 3);
    const Vec2 da{d.x - a.x, d.y - a.y}, ba{b.x - a.x, b.y - a.y}, db{d.x - b.x, d.y - b.y};
    // Front means d lies on the normal's side of a, and d's projection on the segment falls
    // between a (inclusive) and b (exclusive). Example: a (0,0), b (10,0), n (0,1) and d (10,1)
    // give (d - b)·(b - a) = 0, which is not below 0, so the answer is 0.
    const bool front = da.x * n.x + da.y * n.y >= 0 && da.x * ba.x + da.y * ba.y >= 0 && db.x * ba.x + db.y * ba.y < 0;
    t->PushInt(front ? 1 : 0);
    return GM_OK;
}

// A point past either end gets that end, because the kernel clamps to the segment.
int CalcClosestLinePoint(gmThread* t) { return PushVec(t, ClosestSegmentPoint(V(t, 0), V(t, 1), V(t, 2))); }

int SegmentCircle(gmThread* t) {
    FLOAT_ARG(3, "_Radius", r);
    t->PushInt(SegmentIntersectsCircle(V(t, 0), V(t, 1), V(t, 2), r) ? 1 : 0);
    return GM_OK;
}

// The perspective frustum of the projection functions; the four floats are
// read without a type check (an int counts as its value).
math::matrix Frustum(gmThread* t) {
    // Arguments 0 to 3 are fov, aspect, near and far; any that are missing stay 0.
    f32 f[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < t->GetNumParams(); ++i)
        f[i] = t->Param(i)->IsInt() ? static_cast<f32>(t->Param(i)->m_int) : t->Param(i)->m_float;
    // h and w are the half-height and half-width of the near plane. Example: fov pi/2, aspect 2
    // and near 1 give h 1 and w 2, so the frustum spans -2..2 by -1..1 at the near plane.
    const f32 h = std::tan(f[0] / 2) * f[2];
    const f32 w = f[1] * h;
    math::matrix m;
    MakeFrustumMatrix(m.m, -w, w, -h, h, f[2], f[3]);
    return m;
}

void Transform(const math::matrix& m, const f32 in[4], f32 out[4]) {
    // Computes out = m · in, with in as a column vector and m(r, c) as row r, column c.
    for (int r = 0; r < 4; ++r) out[r] = m(r, 0) * in[0] + m(r, 1) * in[1] + m(r, 2) * in[2] + m(r, 3) * in[3];
}

int PushVector4(gmThread* t, const f32 v[4]) {
    // Each call creates a new vector4 object on the thread's machine.
    gmUserObject* object = NewVector4ObjectOnThread(t, v[0], v[1], v[2], v[3]);
    t->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(object)));
    return GM_OK;
}

int ProjectPoint(gmThread* t) {
    f32 p[4] = {0, 0, 0, 1}, out[4];
    // The point is argument 4, read as a vector with w set to 1; without it the origin is
    // projected. The result stays in clip space, with no divide by w.
    if (t->GetNumParams() > 4) t->Param(4)->GetVector(p[0], p[1], p[2]);
    Transform(Frustum(t), p, out);
    return PushVector4(t, out);
}

int InverseProjectPoint(gmThread* t) {
    f32 p[4] = {0, 0, 0, 1}, out[4];
    if (t->GetNumParams() > 4) t->Param(4)->GetVector(p[0], p[1], p[2]);
    math::matrix inverse = Frustum(t);
    // The matrix is inverted in place, with input and output in the same storage. The result is
    // not divided by w either.
    InvertMatrix4x4(inverse.m, inverse.m);
    Transform(inverse, p, out);
    return PushVector4(t, out);
}

int ProjectPointV4(gmThread* t) {
    f32 p[4], out[4];
    // Unlike ProjectPoint, this function requires the point to be a vector4. Its four floats are
    // copied into p before the transform, so overwriting the object afterwards is in order.
    if (t->GetNumParams() < 5 || !gmGetVector4(*t->Param(4), p)) {
        t->LogFormat("expecting param %d (%s) as vector4", 4, "point");
        return GM_EXCEPTION;
    }
    Transform(Frustum(t), p, out);
    // The result is written back into the argument's own storage, so the caller's vector4 itself
    // changes. Nothing is pushed.
    gmUserObject* object = reinterpret_cast<gmUserObject*>(t->Param(4)->m_ref);
    std::memcpy(object->m_user, out, sizeof(out));
    return GM_OK;
}

// The target's colour texture as the shared unit quad, the default programs
// textured, under the current matrices.
int OffscreenToOnscreen(gmThread* t) {
    gmBindArgs args(t, GM_BIND_SITE("OffscreenToOnscreen( offscreen )"));
    plexa2d::GmOffscreen* target = nullptr;
    // gmBindArgs fails the call when argument 0 is not an Offscreen.
    if (!args.Object(0, "offscreen", target)) return GM_EXCEPTION;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    tyx::DefaultShaderSet* set = wrap ? wrap->GetDefaultShaderSet() : nullptr;
    const common::StrongHandle<tyx::TextureObject> texture = target->GetTexture();
    // A missing wrapper, shader set, texture or textured fragment returns GM_OK with nothing
    // drawn.
    if (!set || !texture || !set->GetTexturedFragment()) return GM_OK;
    // The set's textured flag is saved here and restored after End, so later drawing keeps the
    // caller's mode.
    const bool textured = set->IsTextured();
    set->SetTextured(true);
    // The texture is bound to the fragment program's first argument before Begin applies the set.
    set->GetTexturedFragment()->Arg<0>().SetTexture(texture.Get());
    set->Begin();
    tyx::DrawUnitQuad();
    set->End();
    set->SetTextured(textured);
    return GM_OK;
}

int SplitTime(gmThread* t) {
    FLOAT_ARG(0, "a_time", time);
    FLOAT_ARG(1, "a_ratio", ratio);
    // The hours flag counts only when it is an int; any other argument leaves it at 1.
    const i32 hours = t->GetNumParams() > 3 && t->Param(3)->m_type == GM_INT ? t->Param(3)->m_int : 1;
    gmUserArrayBase* array = t->GetNumParams() > 2 ? gmGetUserArray(*t->Param(2), GM_ARRAY) : nullptr;
    // Without a given array, a new four-element array is made. A given array is filled in place
    // and returned, and any elements past the fourth are left as they were.
    if (!array) array = NewVariableArray(t->GetMachine(), 4);
    // A given array shorter than four elements grows to four.
    if (!array || (array->GetSize() < 4 && !array->Resize(t->GetMachine(), 4))) return GM_EXCEPTION;
    // Caps the milliseconds at 3.6e8, which is 100 hours. With a ratio of 0 the quotient is
    // infinite, so fmin keeps time and the product is 0.
    const f32 capped = ratio * std::fmin(time, 3.6e8f / ratio);
    // Saturates at the top of the u32 range. Negative values, and NaN (which fails capped > 0),
    // become 0.
    const u32 ms = capped >= 4294967295.0f ? 0xFFFFFFFFu : capped > 0 ? u32(capped) : 0u;
    i32 parts[4];
    // rest is the milliseconds past the hour and sub the milliseconds past the minute. Example:
    // time 3725.5 with ratio 1000 gives ms 3725500 and so [1, 2, 5, 50]. Without hours, the
    // minutes come to 62, so the cap [0, 59, 59, 99] applies.
    const u32 rest = ms % 3600000, sub = rest % 60000;
    if (hours) {
        const u32 h = ms / 3600000;
        // At 100 hours or more, the display shows the cap 99:59:59.99.
        if (h < 100) {
            parts[0] = i32(h), parts[1] = i32(rest / 60000), parts[2] = i32(sub / 1000), parts[3] = i32(sub % 1000 / 10);
        } else {
            parts[0] = 99, parts[1] = 59, parts[2] = 59, parts[3] = 99;
        }
    } else {
        const u32 m = rest / 60000 + (ms / 3600000) * 60;
        if (m < 60) {
            parts[0] = 0, parts[1] = i32(m), parts[2] = i32(sub / 1000), parts[3] = i32(sub % 1000 / 10);
        } else {
            parts[0] = 0, parts[1] = 59, parts[2] = 59, parts[3] = 99;
        }
    }
    // Only the first four elements are written, each as an int.
    for (i32 i = 0; i < 4; ++i) array->SetAt(t->GetMachine(), i, gmVariable::Int(parts[i]));
    t->Push(array->AsVariable());
    return GM_OK;
}

int PatternMatch(gmThread* t) {
    const gmStringObject* text = t->GetNumParams() > 0 ? t->Param(0)->GetStringObjectSafe() : nullptr;
    const gmStringObject* pattern = t->GetNumParams() > 1 ? t->Param(1)->GetStringObjectSafe() : nullptr;
    // A missing argument gives null here, which becomes the error that names the argument.
    if (!text) return gmlib::StringError(t, 0, "text");
    if (!pattern) return gmlib::StringError(t, 1, "pattern");
    t->PushInt(WildcardMatch(text->GetString(), pattern->GetString(), true) ? 1 : 0);
    return GM_OK;
}

int CountBits1(gmThread* t) {
    i32 v;
    if (!gmlib::IntParam(t, 0, "value", v)) return GM_EXCEPTION;
    // The int is reinterpreted as 32 unsigned bits, so -1 gives 32.
    t->PushInt(std::popcount(u32(v)));
    return GM_OK;
}

int Iota(gmThread* t) {
    // Fewer than two arguments fail the call without a message.
    if (t->GetNumParams() < 2) return GM_EXCEPTION;
    gmMachine* m = t->GetMachine();
    if (gmUserArrayBase* a = gmGetUserArray(*t->Param(0), GM_ARRAY_INT)) {
        if (t->Param(1)->m_type != GM_INT) return gmlib::IntError(t, 1, "start");
        // The sum is done in unsigned arithmetic and cast back, so it wraps: a start of 2147483647
        // makes element 1 equal to -2147483648.
        const u32 start = u32(t->Param(1)->m_int);
        for (i32 i = 0; i < a->GetSize(); ++i) a->SetAt(m, i, gmVariable::Int(i32(start + u32(i))));
        return GM_OK;
    }
    if (gmUserArrayBase* a = gmGetUserArray(*t->Param(0), GM_ARRAY_INT64)) {
        const gmVariable& s = *t->Param(1);
        if (s.m_type != GM_INT64 && s.m_type != GM_INT) {
            t->LogFormat("expecting param %d (%s) as int64", 1, "start");
            return GM_EXCEPTION;
        }
        // An int start is sign-extended, so a start of -1 fills -1, 0, 1 and so on.
        const u64 start = s.m_type == GM_INT ? u64(i64(s.m_int)) : u64(s.m_int64);
        for (i32 i = 0; i < a->GetSize(); ++i) a->SetAt(m, i, gmVariable::Int64(i64(start + u64(i))));
        return GM_OK;
    }
    // Any other first argument fails the call with no message.
    return GM_EXCEPTION;
}

// GmDataBinaryEncryptedPack(value) -> a memory streamer holding the pack
// (empty when the value is too large to pack).
int GmDataBinaryEncryptedPack(gmThread* t) {
    gmBindArgs args(t, GM_BIND_SITE("GmDataBinaryEncryptedPack( value )"));
    std::string error;
    // error collects the description of the values that could not be packed; an empty error means
    // every value was written.
    common::StrongHandle<varrow_misc::BinaryStreamer> pack(
        varrow_misc::PackScriptValue(args.Machine(), args.Arg(0), &error));
    // The streamer is pushed before the error check, so the pack is already on the stack when the
    // call then fails.
    StrongWrapper<varrow_misc::BinaryStreamer>::Push(t, pack.Get());
    // The pack is whole, with null in place of what could not be written.
    if (!error.empty()) return args.Error("%s; written as null", error.c_str());
    return GM_OK;
}

// GmDataBinaryEncryptedUnpack(streamer) -> {data, checksum}, or nothing.
int GmDataBinaryEncryptedUnpack(gmThread* t) {
    varrow_misc::BinaryStreamer* streamer =
        t->GetNumParams() > 0 ? StrongWrapper<varrow_misc::BinaryStreamer>::FromVariable(t->GetMachine(), *t->Param(0))
                              : nullptr;
    // Anything but a memory streamer returns nothing, with no error. The static_cast below relies
    // on this IsMemory check.
    if (!streamer || !streamer->IsMemory()) return GM_OK;
    gmVariable result;
    // Only a kUnpackOk status pushes the result; any other status returns with nothing pushed.
    if (varrow_misc::UnpackScriptValue(t->GetMachine(), static_cast<varrow_misc::BinaryStreamerMemory&>(*streamer),
                                       result) == varrow_misc::kUnpackOk)
        t->Push(result);
    return GM_OK;
}

int GetElapsedSecondsOfRealtime(gmThread* t) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // Whole seconds from system_clock, truncated toward zero. They are returned as int64 so that
    // values past the 32-bit range stay exact.
    t->Push(gmVariable::Int64(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
    return GM_OK;
}

// GetUtcDateTime(seconds) -> {year, month, day, hour, minute, second}; null
// for a time the calendar cannot hold.
int GetUtcDateTime(gmThread* t) {
    const gmVariable* v = t->GetNumParams() > 0 ? t->Param(0) : nullptr;
    if (!v || (v->m_type != GM_INT64 && v->m_type != GM_INT)) {
        t->LogFormat("expecting param %d (%s) as int64", 0, "seconds");
        return GM_EXCEPTION;
    }
    // An int argument is widened with its sign.
    const i64 seconds = v->m_type == GM_INT ? i64(v->m_int) : v->m_int64;
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // when != seconds catches a time_t too narrow for the value, and gmtime_r fails for times it
    // cannot convert. Both cases give null.
    if (when != seconds || !gmtime_r(&when, &utc)) {
        t->PushNull();
        return GM_OK;
    }
    gmMachine* m = t->GetMachine();
    gmTableObject* table = m->NewTable();
    // tm_year counts from 1900 and tm_mon from 0, hence the offsets; the other fields are passed
    // through unchanged.
    const std::pair<const char*, i32> fields[] = {{"year", utc.tm_year + 1900}, {"month", utc.tm_mon + 1},
                                                   {"day", utc.tm_mday},        {"hour", utc.tm_hour},
                                                   {"minute", utc.tm_min},      {"second", utc.tm_sec}};
    for (const auto& [name, value] : fields) table->SetByName(m, name, gmVariable::Int(value));
    t->Push(gmVariable::Table(table));
    return GM_OK;
}

int ReturnInt1(gmThread* t) {
    // Registered as IsAppWindowFocused, so scripts always see the window as focused.
    t->PushInt(1);
    return GM_OK;
}

int SetCursorVisible(gmThread* t) {
    // m_int is read without a type check. With no argument, the cursor is hidden.
    framework::SetCursorVisible(t->GetNumParams() > 0 && t->Param(0)->m_int != 0);
    return GM_OK;
}

int IsCursorVisible(gmThread* t) {
    t->PushInt(framework::IsCursorVisible() ? 1 : 0);
    return GM_OK;
}

int PlatformUserName(gmThread* t) {
    // Serves both GetComputerName and GetUserName.
    t->PushNewString(framework::GetPlatformUserName().c_str());
    return GM_OK;
}

// Backs the four HeavySyncScript names. Arguments are ignored and nothing is pushed.
int Nothing(gmThread*) { return GM_OK; }

#undef FLOAT_ARG

// Positions of the geometry helpers are 2D (x and y; z is not read), all in one
// space of the caller's choice (world units as a rule).
const gmDocRow kGlobalDocs[] = {
    {"CalcSepPointCapsule",
     "start: vector -- capsule axis start; end: vector -- capsule axis end; point: vector -- the point to push out; "
     "r: float or int -- "
     "capsule radius, same units",
     "vector -- (x, y, 0) push, (0, 0, 0) when apart",
     "The move that pushes the point out to the capsule's surface. A radius that is not a number is an error and "
     "the call fails."},
    {"CalcSegmentSegment",
     "start1: vector -- first segment start; end1: vector -- first segment end; "
     "start2: vector -- second segment start; "
     "end2: vector -- second segment end", "vector or null -- (x, y, 0) crossing point",
     "Where two segments cross; null when they do not or are parallel."},
    {"CalcPointInPolygon", "point: vector -- the point to test; "
     "polygon: array -- array of vectors, the corners in order",
     "int -- 1 or 0",
     "1 when the point lies inside the polygon (0 for fewer than three corners). A polygon that is not an array "
     "is an error and the call fails."},
    {"CalcMovingPointCircle",
     "point: vector -- start; motion: vector -- the move this step; centre: vector -- circle centre; "
     "Radius: float or int -- circle radius, same units",
     "float -- 0-1 fraction of the move, 0 when inside, -1 when no contact",
     "How far along its move a point first touches the circle (stopping just short of it). A radius that is not "
     "a number is an error and the call fails."},
    {"AABBOXContainsPoint", "min: vector -- box corner with the smaller x and y; "
     "max: vector -- box corner with the larger x and y; point: vector -- the point to test",
     "int -- 1 or 0", "1 when the point lies in the box, edges included."},
    {"AABBOXCircle", "min: vector -- box corner with the smaller x and y; "
     "max: vector -- box corner with the larger x and y; centre: vector -- circle centre; "
     "_Radius: float or int -- circle radius, same units",
     "int -- 1 or 0",
     "1 when the circle touches the box in both x and y (a quick test: near corners it may answer 1). A radius "
     "that is not a number is an error and the call fails."},
    {"AABBOXSegment", "corner1: vector -- one box corner; corner2: vector -- the opposite box corner; "
     "start: vector -- segment start; end: vector -- segment end",
     "vector or null -- (x, y, 0)",
     "Where the segment crosses a box edge, testing the vertical edges first; null when no edge is crossed (also "
     "for a segment wholly inside)."},
    {"AABBOXBox", "min1: vector -- first box, corner with the smaller x and y; "
     "max1: vector -- first box, corner with the larger x and y; min2: vector -- second box, smaller corner; "
     "max2: vector -- second box, larger corner", "int -- 1 or 0",
     "1 when the two boxes overlap, touching edges included."},
    {"FrontBackSegment", "a: vector -- segment start; b: vector -- segment end; normal: vector -- its front side; "
     "point: vector -- the point to test",
     "int -- 1 or 0", "1 when the point lies on the segment's front side and within its length."},
    {"CalcClosestLinePoint", "a: vector -- segment start; b: vector -- segment end; "
     "point: vector -- the point to match",
     "vector -- (x, y, 0)", "The point of the segment nearest to the point."},
    {"SegmentCircle", "start: vector -- segment start; end: vector -- segment end; centre: vector -- circle centre; "
     "_Radius: float or int -- circle radius, same units", "int -- 1 or 0",
     "1 when the segment touches the circle. A radius that is not a number is an error and the call fails."},
    {"ProjectPoint",
     "fov: float -- vertical field of view, radians; aspect: float -- width / height; near: float -- near plane "
     "distance; far: float -- far plane distance; point: vector -- camera space",
     "vector4 -- clip space (x, y, z, w)",
     "Projects a point through a perspective frustum. An int counts as its value."},
    {"ProjectPointV4",
     "fov: float -- radians; aspect: float -- width / height; near: float -- near plane distance; "
     "far: float -- far plane distance; point: vector4 -- replaced by its projection",
     "nothing",
     "Projects a vector4 through a perspective frustum in place. A point that is not a vector4 is an error and the "
     "call fails."},
    {"InverseProjectPoint",
     "fov: float -- radians; aspect: float -- width / height; near: float -- near plane distance; "
     "far: float -- far plane distance; point: vector -- clip space",
     "vector4 -- camera space (x, y, z, w)", "Takes a point back through the inverse of a perspective frustum."},
    {"OffscreenToOnscreen", "offscreen: Offscreen -- the target whose colour texture is drawn", "nothing",
     "Draws the offscreen target's colour picture as the unit quad under the current transform. Another kind is "
     "an error and the call fails."},
    {"SplitTime",
     "a_time: float or int -- the duration; a_ratio: float or int -- milliseconds per unit of a_time (1000 for "
     "seconds); array: array = new -- receives the result; hours: int = 1 -- 0 folds hours into minutes",
     "array -- [hours, minutes, seconds, hundredths]",
     "Splits a duration for a clock display, capped at 99:59:59.99 (59:59.99 without hours). Numbers of another "
     "kind are an error and the call fails."},
    {"PatternMatch", "text: string -- the text to test; pattern: string -- * and ? wildcards", "int -- 1 or 0",
     "1 when the text matches the pattern, case-sensitive. A non-string is an error and the call fails."},
    {"CountBits1", "value: int -- read as 32 unsigned bits", "int -- 0-32",
     "The number of set bits. A non-int is an error and the call fails."},
    {"Iota", "array: array_int or array_int64 -- filled in place; start: int or int64 -- value of element 0", "nothing",
     "Sets element i of the array to start + i. A start of the wrong kind is an error and the call fails; another "
     "array kind fails the call without a message."},
    {"GmDataBinaryEncryptedPack", "value: any -- the value to pack, tables and arrays included",
     "BinaryStreamer -- a memory streamer holding the pack",
     "Packs a script value into a data pack. Values that cannot be packed (functions, native objects ...) are "
     "written as null, and the call then fails with an error naming them."},
    {"GmDataBinaryEncryptedUnpack", "streamer: BinaryStreamer -- a memory streamer",
     "table or null -- {data, checksum (CRC-32 int)}",
     "Unpacks a data pack; nothing when the argument is not a memory streamer or the pack does not unpack."},
    {"GetElapsedSecondsOfRealtime", "", "int64 -- seconds since 1 January 1970", "The system clock's time."},
    {"GetUtcDateTime", "seconds: int64 or int -- since 1 January 1970",
     "table or null -- {year, month 1-12, day, hour, minute, second}",
     "The UTC calendar date and time of a moment; null for a time the calendar cannot hold. Another kind is an "
     "error and the call fails."},
    {"IsAppWindowFocused", "", "int -- always 1", "Whether the window has the focus; always 1."},
    {"SetCursorVisible", "visible: int -- non-zero shows", "nothing", "Shows or hides the mouse cursor."},
    {"IsCursorVisible", "", "int -- 1 or 0", "1 while the mouse cursor is shown."},
    {"GetComputerName", "", "string -- empty on this platform", "The platform user name."},
    {"GetUserName", "", "string -- empty on this platform", "The platform user name."},
    {"HeavySyncScriptFloat", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"HeavySyncScriptVector", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"HeavySyncScriptCallStack", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
    {"HeavySyncScriptSpew", "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."},
};
// Binds these rows to table K, the name the functions are registered under below. The rows follow
// kFunctions name for name.
GM_DOC_TABLE("K", kGlobalDocs);

}  // namespace

void RegisterGlobalScriptLibrary(gmMachine* machine) {
    // In the table's order (after Exit, which the master registration makes
    // first).
    static const gmFunctionEntry kFunctions[] = {
        {"CalcSepPointCapsule", &CalcSepPointCapsule, nullptr},
        {"CalcSegmentSegment", &CalcSegmentSegment, nullptr},
        {"CalcPointInPolygon", &CalcPointInPolygon, nullptr},
        {"CalcMovingPointCircle", &CalcMovingPointCircle, nullptr},
        {"AABBOXContainsPoint", &AABBOXContainsPoint, nullptr},
        {"AABBOXCircle", &AABBOXCircle, nullptr},
        {"AABBOXSegment", &AABBOXSegment, nullptr},
        {"AABBOXBox", &AABBOXBox, nullptr},
        {"FrontBackSegment", &FrontBackSegment, nullptr},
        {"CalcClosestLinePoint", &CalcClosestLinePoint, nullptr},
        {"SegmentCircle", &SegmentCircle, nullptr},
        {"ProjectPoint", &ProjectPoint, nullptr},
        {"ProjectPointV4", &ProjectPointV4, nullptr},
        {"InverseProjectPoint", &InverseProjectPoint, nullptr},
        {"OffscreenToOnscreen", &OffscreenToOnscreen, nullptr},
        {"SplitTime", &SplitTime, nullptr},
        {"PatternMatch", &PatternMatch, nullptr},
        {"CountBits1", &CountBits1, nullptr},
        {"Iota", &Iota, nullptr},
        {"GmDataBinaryEncryptedPack", &GmDataBinaryEncryptedPack, nullptr},
        {"GmDataBinaryEncryptedUnpack", &GmDataBinaryEncryptedUnpack, nullptr},
        {"GetElapsedSecondsOfRealtime", &GetElapsedSecondsOfRealtime, nullptr},
        {"GetUtcDateTime", &GetUtcDateTime, nullptr},
        {"IsAppWindowFocused", &ReturnInt1, nullptr},
        {"SetCursorVisible", &SetCursorVisible, nullptr},
        {"IsCursorVisible", &IsCursorVisible, nullptr},
        {"GetComputerName", &PlatformUserName, nullptr},
        {"GetUserName", &PlatformUserName, nullptr},
        {"HeavySyncScriptFloat", &Nothing, nullptr},
        {"HeavySyncScriptVector", &Nothing, nullptr},
        {"HeavySyncScriptCallStack", &Nothing, nullptr},
        {"HeavySyncScriptSpew", &Nothing, nullptr},
    };
    // The count comes from the array's size, so adding an entry needs no separate count edit.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
}

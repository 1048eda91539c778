/*
 * Implements the native functions behind script table K, plus two global ones. They cover angle,
 * wrapping, interpolation and stepping math, text conversion, a value-size estimator, screen
 * queries, frame-rate and console switches, and no-op entries still accepted from old scripts.
 * Arguments are read one of two ways. gmBindArgs reports a typed error naming the parameter, and
 * the function then fails the call with GM_EXCEPTION. Arg and RawFloat never fail and read
 * whatever word is there. Every angle and wrap helper goes through Wrap and AngleDiff.
 * RegisterSystemScriptFunctions installs kFunctions into K and kGlobalFunctions without a table
 * name, and the doc tables describe both.
 */
#include "app/main/system_script_functions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/Kiln/cpp/effects/effect_wrap.h"
#include "app/main/varrow_app.h"
#include "engine/framework/orm_app.h"
#include "lib/varrow_misc/md5.h"
#include "script/compiler/gmScanner.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

namespace sysscript {

// Maps x into the window that begins at start and is period long. AngleDiff and every wrap
// function below rely on it.
f32 Wrap(f32 x, f32 start, f32 period) { return kiln::WrapIntoWindow(x, start, period); }

f32 AngleDiff(f32 a, f32 b) {
    const f32 d = b - a;
    // Wrapping b - a into the window from -pi of length 2 pi picks the shortest signed turn. For a
    // = 0.1 and b = 6.2, d = 6.1, which wraps to about -0.183.
    return kiln::WrapIntoWindow(d, -kPi, kTwoPi);
}

}  // namespace sysscript

namespace {

using sysscript::AngleDiff;
using sysscript::kPi;
using sysscript::kTwoPi;
using sysscript::Wrap;

// A missing argument reads as a default gmVariable, so the raw readers never index past the
// thread's parameters.
gmVariable Arg(gmThread* t, int i) { return i < t->GetNumParams() ? *t->Param(i) : gmVariable(); }
// A float read without a type check: an int counts as its value, anything
// else's word is read as a float.
f32 RawFloat(gmThread* t, int i) {
    const gmVariable v = Arg(t, i);
    return v.IsInt() ? static_cast<f32>(v.m_int) : v.m_float;
}

// Declares a gmBindArgs named args for the enclosing function's thread, carrying the signature
// text for error messages. Each reader that fails is followed here by returning GM_EXCEPTION.
#define ARGS(signature) gmBindArgs args(thread, GM_BIND_SITE(signature))

// Shared body of the no-op entries in kFunctions: it ignores every argument and pushes nothing.
int Nothing(gmThread*) { return GM_OK; }
// Returning GM_EXCEPTION ends the calling thread with a script error.
int Debugger(gmThread*) { return GM_EXCEPTION; }

struct DumpFlags {
    bool noAddresses = false, noStats = false, noFunctions = false;
} g_dumpFlags;

// Each key is read on every call, so a flag set by an earlier call is cleared when the new table
// does not hold that key as true.
int DumpOptions(gmThread* thread) {
    ARGS("DumpOptions( options )");
    gmTableObject* table = Arg(thread, 0).GetTableObjectSafe();
    if (!table) return args.Error("expecting param 0 (options) as table");
    gmMachine* m = thread->GetMachine();
    g_dumpFlags.noAddresses = table->GetByName(m, "no_addr").IsTrue();
    g_dumpFlags.noStats = table->GetByName(m, "no_stats").IsTrue();
    g_dumpFlags.noFunctions = table->GetByName(m, "no_funcs").IsTrue();
    return GM_OK;
}

// --- CalcGmVariableSize ---------------------------------------------------------

// Sizes in bytes as the game's tools report them. Deep values are walked with
// an explicit stack, so no nesting depth can exhaust the native one.
class SizeEstimate {
public:
    SizeEstimate(bool countOnce, bool capacity) : m_countOnce(countOnce), m_capacity(capacity) {}

    // Returns the root's size. When the root has contents, it drives an explicit depth-first walk.
    // Each pass either enters the top frame's next child, folding a leaf's size straight into that
    // frame, or, once all children are done, pops the frame and folds its total into its parent.
    // For a table of three entries (two ints and a string) with capacity off: 3 * 32 + 36 = 132,
    // plus 0, 0 and 28, gives 160.
    i64 Of(const gmVariable& root, i32 depth) {
        i64 size = 0;
        if (!Enter(root, depth, &size)) return size;
        while (!m_stack.empty()) {
            Frame& top = m_stack.back();
            if (top.next < top.children.size()) {
                const gmVariable child = top.children[top.next++];
                // Each level down takes one from the depth. Depth 1 counts the root's children
                // only by their own size. The default -1 goes to -2, -3 and so on and never
                // reaches 0, so every level is walked.
                const i32 childDepth = top.depth - 1;
                if (!Enter(child, childDepth, &size)) Fold(m_stack.back(), size);
                continue;
            }
            // A poisoned frame reports -1 whatever it had summed.
            size = top.poisoned ? -1 : top.total;
            m_stack.pop_back();
            // The root frame is popped last, and its size is the result.
            if (m_stack.empty()) return size;
            Fold(m_stack.back(), size);
        }
        return size;
    }

private:
    // One container on the walk: its running total, its own depth (children are entered with one
    // less), whether array folding rules apply, its children copied out, and the index of the next
    // child to visit.
    struct Frame {
        i64 total;
        i32 depth;
        bool isArray;
        bool poisoned = false;
        std::vector<gmVariable> children;
        size_t next = 0;
    };

    // A table's value below -1, or any negative element of an array, makes
    // the container's size -1.
    static void Fold(Frame& parent, i64 child) {
        // An array holding an int64 receives -1 from that child, so the array reports -1, and its
        // parent then receives that -1.
        if (parent.isArray ? child < 0 : child < -1)
            parent.poisoned = true;
        else
            parent.total += child;
    }

    // The value's own size in *size, or a frame pushed for its contents (true).
    bool Enter(const gmVariable& v, i32 depth, i64* size) {
        // Ints, floats, 3-vectors and null cost nothing beyond their slot. Int64 and colour give
        // -1, which CalcGmVariableSize passes on as is.
        switch (v.m_type) {
            case GM_NULL:
            case GM_INT:
            case GM_FLOAT:
            case GM_VEC3:
                *size = 0;
                return false;
            case GM_INT64:
            case GM_COLOR:
                *size = -1;
                return false;
            default:
                break;
        }
        // Every other value is keyed by its object word, so two references to one object share an
        // entry in m_seen.
        const void* key = reinterpret_cast<const void*>(v.m_bits);
        const auto seen = m_seen.find(key);
        if (seen != m_seen.end()) {
            *size = m_countOnce ? 0 : seen->second;
            return false;
        }
        Frame frame;
        frame.total = 0;
        frame.depth = depth;
        frame.isArray = false;
        if (v.m_type == GM_STRING) {
            // A string costs a fixed 28 bytes whatever its length, and a function costs 60.
            frame.total = 28;
        } else if (v.m_type == GM_FUNCTION) {
            frame.total = 60;
        } else if (v.m_type == GM_TABLE) {
            const gmTableObject* t = v.m_table;
            // The entry count, or the node count when capacity is on, at 32 bytes each plus 36: a
            // table of 5 entries counts 196.
            frame.total = i64(m_capacity ? t->NodeCount() : t->Count()) * 32 + 36;
            // At depth 0 the contents are not collected, so the table counts only its own size.
            if (depth != 0) {
                i32 it = -2;
                gmVariable k, value;
                while (t->NextEntry(it, k, value)) frame.children.push_back(value);
            }
        } else if (gmUserArrayBase* a = gmGetUserArray(v)) {
            // The array's byte size: its header and its whole capacity.
            frame.total = i64(a->GetMemorySize()) + 24;
            frame.isArray = true;
            if (depth != 0)
                for (i32 i = 0; i < a->GetSize(); ++i) frame.children.push_back(a->GetAt(i));
        } else {
            // Any other object costs 40 for a vector4 and 25 otherwise.
            frame.total = v.m_type == GM_VEC4 ? 40 : 25;
        }
        // A container met again counts its own size, as first measured.
        m_seen.emplace(key, frame.total);
        // A container with nothing to walk, whether empty or at depth 0, needs no frame, and its
        // own size is returned directly.
        if (frame.children.empty()) {
            *size = frame.total;
            return false;
        }
        m_stack.push_back(std::move(frame));
        return true;
    }

    // m_seen maps each object already met to its own size. m_stack holds the containers being
    // walked, innermost last.
    bool m_countOnce, m_capacity;
    std::unordered_map<const void*, i64> m_seen;
    std::vector<Frame> m_stack;
};

int CalcGmVariableSize(gmThread* thread) {
    ARGS("CalcGmVariableSize( value, [depth], [count_once], [capacity] )");
    // Defaults are depth -1 (all levels), count_once 1 and capacity 0. An option that is present
    // but not an int fails the call.
    i32 depth = -1, once = 1, capacity = 0;
    if ((args.Has(1) && !args.Int(1, "depth", depth)) || (args.Has(2) && !args.Int(2, "count_once", once)) ||
        (args.Has(3) && !args.Int(3, "capacity", capacity)))
        return GM_EXCEPTION;
    SizeEstimate estimate(once != 0, capacity != 0);
    const i64 size = estimate.Of(Arg(thread, 0), depth);
    // Any negative size becomes -1, and a size above the i32 range is held at 2147483647.
    thread->PushInt(size < 0 ? -1 : static_cast<i32>(std::min<i64>(size, 2147483647)));
    return GM_OK;
}

// --- switches -------------------------------------------------------------------

int SetDebugCommentLevel(gmThread* thread) {
    // Reads the raw int word without a type check.
    gmScannerSetDebugCommentLevel(Arg(thread, 0).m_int);
    return GM_OK;
}
int GetDebugCommentLevel(gmThread* thread) {
    thread->PushInt(gmScannerGetDebugCommentLevel());
    return GM_OK;
}

// Without an application (the tools) the switches are kept here.
bool g_framerateTrack = false, g_debugGui = false;

// The switch goes to the current application when there is one and is also stored here every time.
// IsFramerateTrack therefore answers from the application when present and from this copy
// otherwise.
int SetFramerateTrack(gmThread* thread) {
    // Reads the int word without a type check, and any non-zero word switches the display on.
    const bool on = Arg(thread, 0).m_int != 0;
    if (VarrowApp* app = VarrowApp::GetCurrent()) app->SetFramerateTrack(on);
    g_framerateTrack = on;
    return GM_OK;
}
int SetGMConsole(gmThread* thread) {
    const bool on = Arg(thread, 0).m_int != 0;
    if (VarrowApp* app = VarrowApp::GetCurrent()) app->SetDebugGui(on);
    g_debugGui = on;
    return GM_OK;
}
int IsFramerateTrack(gmThread* thread) {
    VarrowApp* app = VarrowApp::GetCurrent();
    // Reads the application's state when one is current, and g_framerateTrack only when none is.
    thread->PushInt((app ? app->IsFramerateTrack() : g_framerateTrack) ? 1 : 0);
    return GM_OK;
}

// --- text -----------------------------------------------------------------------

int AsString(gmThread* thread) {
    const int n = thread->GetNumParams();
    // A single string argument is pushed back as the same object, and no new string is made. Any
    // other call builds a new string from all its arguments.
    if (n == 1 && Arg(thread, 0).IsString()) {
        thread->Push(Arg(thread, 0));
        return GM_OK;
    }
    std::string text;
    char buffer[256];
    // Each value is formatted into the shared buffer and appended at once, before the next
    // iteration reuses the buffer.
    for (int i = 0; i < n; ++i) text += Arg(thread, i).FormatText(thread->GetMachine(), buffer, sizeof buffer);
    thread->PushNewString(text.c_str(), static_cast<int>(text.size()));
    return GM_OK;
}

int CompareAsString(gmThread* thread) {
    char a[256], b[256];
    Arg(thread, 0).FormatText(thread->GetMachine(), a, sizeof a);
    Arg(thread, 1).FormatText(thread->GetMachine(), b, sizeof b);
    const int c = std::strcmp(a, b);  // unsigned byte order
    // strcmp's sign reduced to -1, 0 or 1. This is text order, not numeric order: 10 against 9
    // compares '1' with '9' and gives -1.
    thread->PushInt(c < 0 ? -1 : c > 0 ? 1 : 0);
    return GM_OK;
}

// A value counts as true when its first data word is non-zero. A vector counts as true whatever
// its components, (0, 0, 0) included.
bool Chooses(const gmVariable& v) { return v.m_word0 != 0 || v.m_type == GM_VEC3; }

int Select(gmThread* thread) {
    thread->Push(Chooses(Arg(thread, 0)) ? Arg(thread, 1) : Arg(thread, 2));
    return GM_OK;
}
int Select2(gmThread* thread) {
    // Returns the tested value itself when it holds, like a logical or that keeps the value.
    thread->Push(Chooses(Arg(thread, 0)) ? Arg(thread, 0) : Arg(thread, 1));
    return GM_OK;
}

// --- vectors --------------------------------------------------------------------

template <bool ThreeD, bool ZeroInsteadOfNull>
int SafeUnit(gmThread* thread) {
    ARGS("SafeUnit( vector )");
    f32 x, y, z;
    if (!args.Vector(0, "vector", x, y, z)) return GM_EXCEPTION;
    // The 2D forms clear z before taking the length, so (3, 4, 7) gives (0.6, 0.8, 0).
    if (!ThreeD) z = 0.0f;
    const f32 length = std::sqrt(x * x + y * y + z * z);
    // Lengths of 1e-6 or less are not divided by. They give null, or (0, 0, 0) in the Zero forms.
    if (length > 1e-6f)
        thread->PushVector3(x / length, y / length, z / length);
    else if (ZeroInsteadOfNull)
        thread->PushVector3(0, 0, 0);
    else
        thread->PushNull();
    return GM_OK;
}

int SafeV2Length(gmThread* thread) {
    ARGS("SafeV2Length( vector )");
    f32 x, y, z;
    if (!args.Vector(0, "vector", x, y, z)) return GM_EXCEPTION;
    // z is read but left out of the length, and lengths of 1e-6 or less report 0.
    const f32 length = std::sqrt(x * x + y * y);
    thread->PushFloat(length > 1e-6f ? length : 0.0f);
    return GM_OK;
}

int Log2(gmThread* thread) {
    // The int becomes a float, and its exponent field minus the bias 127 is the floor of the
    // base-2 logarithm. 8.0 and 9.0 share exponent 130, so both give 3.
    const f32 f = static_cast<f32>(Arg(thread, 0).m_int);
    i32 bits;
    std::memcpy(&bits, &f, 4);
    thread->PushInt((bits >> 23) - 127);
    return GM_OK;
}

int IsPowerOf2(gmThread* thread) {
    const u32 a = static_cast<u32>(Arg(thread, 0).m_int);
    // Setting the top bit before testing a & (a - 1): 8 gives 0x80000008 & 7 = 0, so 1; 6 gives
    // 0x80000006 & 5 = 4, so 0.
    thread->PushInt(((a | 0x80000000u) & (a - 1u)) == 0 ? 1 : 0);
    return GM_OK;
}

int AngleDiffFn(gmThread* thread) {
    ARGS("AngleDiff( first, second )");
    f32 a, b;
    if (!args.FloatOrInt(0, "first", a) || !args.FloatOrInt(1, "second", b)) return GM_EXCEPTION;
    thread->PushFloat(AngleDiff(a, b));
    return GM_OK;
}
int AngleDiffAbs(gmThread* thread) {
    ARGS("AngleDiffAbs( first, second )");
    f32 a, b;
    if (!args.FloatOrInt(0, "first", a) || !args.FloatOrInt(1, "second", b)) return GM_EXCEPTION;
    thread->PushFloat(std::fabs(AngleDiff(a, b)));
    return GM_OK;
}
int AngleLerp(gmThread* thread) {
    ARGS("AngleLerp( first, second, time )");
    f32 a, b, t;
    if (!args.FloatOrInt(0, "first", a) || !args.FloatOrInt(1, "second", b) || !args.FloatOrInt(2, "time", t))
        return GM_EXCEPTION;
    // The result is a plus a fraction of the shortest turn, and it is not wrapped. a = 6.2, b =
    // 0.1, t = 0.5 turns by about +0.183 to about 6.29, past 2 pi.
    thread->PushFloat(a + AngleDiff(a, b) * t);
    return GM_OK;
}

// One step of s from c toward t along the signed difference f.
f32 StepAngle(f32 c, f32 t, f32 s, f32 f) {
    // A step at least as large as the remaining turn lands on t exactly as given, not on c + f.
    // Otherwise the step's size is added or subtracted according to f's sign.
    if (std::fabs(s) >= std::fabs(f)) return t;
    return f > 0.0f ? c + s : c - s;
}

int AngleTendsTo(gmThread* thread) {
    const f32 c = RawFloat(thread, 0), t = RawFloat(thread, 1), s = RawFloat(thread, 2);
    // Only a float direction counts. An int or a missing direction leaves r at 0, meaning the
    // shortest way.
    const f32 r = Arg(thread, 3).IsFloat() ? Arg(thread, 3).m_float : 0.0f;
    f32 f = AngleDiff(c, t);
    // A forced direction goes the long way round when the shortest turn runs the other way. c =
    // 0.2, t = 0.1 and r = 1 give f = -0.1 + 2 pi, about 6.18, so the step is added.
    if (r > 0.0f && f < 0.0f) f += kTwoPi;
    if (r < 0.0f && f > 0.0f) f -= kTwoPi;
    thread->PushFloat(StepAngle(c, t, s, f));
    return GM_OK;
}

int AngleTendsToWithLimits(gmThread* thread) {
    const f32 c = RawFloat(thread, 0), t = RawFloat(thread, 1), s = RawFloat(thread, 2), l = RawFloat(thread, 3);
    // e and g are the current and target angles measured from the limit, each wrapped into 0 to 2
    // pi. When e <= g, the target lies ahead in the positive sense before the limit comes round,
    // so turning positive never crosses the limit.
    const f32 e = Wrap(c - l, 0.0f, kTwoPi), g = Wrap(t - l, 0.0f, kTwoPi);
    f32 f = AngleDiff(c, t);
    const bool positive = e <= g;
    // Example: limit 0, c = 0.5, t = 5.0 give e = 0.5 and g = 5.0, so the turn is positive. The
    // shortest turn, 4.5 - 2 pi (about -1.78), gets 2 pi added back to make 4.5.
    if (positive && f < 0.0f) f += kTwoPi;
    if (!positive && f > 0.0f) f -= kTwoPi;
    thread->PushFloat(StepAngle(c, t, s, f));
    return GM_OK;
}

int VectorFromAngle(gmThread* thread) {
    ARGS("VectorFromAngle( angle )");
    f32 a;
    if (!args.FloatOrInt(0, "angle", a)) return GM_EXCEPTION;
    // Angle 0 gives (1, 0) here and (0, -1) in VectorFromAngleUp, which is straight up when y
    // grows downward.
    thread->PushVector3(std::cos(a), std::sin(a), 0.0f);
    return GM_OK;
}
int VectorFromAngleUp(gmThread* thread) {
    ARGS("VectorFromAngleUp( angle )");
    f32 a;
    if (!args.FloatOrInt(0, "angle", a)) return GM_EXCEPTION;
    thread->PushVector3(std::sin(a), -std::cos(a), 0.0f);
    return GM_OK;
}

int Sign(gmThread* thread) {
    ARGS("Sign( value )");
    f32 v;
    if (!args.FloatOrInt(0, "value", v)) return GM_EXCEPTION;
    // A NaN fails both tests and gives 0.
    thread->PushInt(v > 0.0f ? 1 : v < 0.0f ? -1 : 0);
    return GM_OK;
}

int VectorMaxAdd(gmThread* thread) {
    ARGS("VectorMaxAdd( a, b )");
    f32 a[3], b[3];
    if (!args.Vector(0, "a", a[0], a[1], a[2]) || !args.Vector(1, "b", b[0], b[1], b[2]))
        return GM_EXCEPTION;
    f32 r[2];
    // Only x and y are combined; z is taken from a. Values of the same sign keep the one of larger
    // size, and anything else is added: a = (3, -2) and b = (5, 4) give (5, 2).
    for (int i = 0; i < 2; ++i) {
        if (a[i] > 0.0f && b[i] > 0.0f)
            r[i] = std::max(a[i], b[i]);
        else if (a[i] < 0.0f && b[i] < 0.0f)
            r[i] = std::min(a[i], b[i]);
        else
            r[i] = a[i] + b[i];
    }
    thread->PushVector3(r[0], r[1], a[2]);
    return GM_OK;
}

// a + (b - a) t for numbers, vectors and vector4s; anything else pushes nothing.
int LerpWith(gmThread* thread, const gmBindArgs& args, f32 t) {
    // The kind of a picks the branch. b is then checked against that kind through args, so an
    // error names parameter 1.
    const gmVariable a = Arg(thread, 0);
    if (a.IsNumber()) {
        f32 av, bv;
        if (!args.FloatOrInt(0, "a", av) || !args.FloatOrInt(1, "b", bv)) return GM_EXCEPTION;
        // Numbers always give a float, even when both are ints.
        thread->PushFloat(av + (bv - av) * t);
    } else if (a.m_type == GM_VEC3) {
        f32 ax, ay, az, bx, by, bz;
        a.GetVector(ax, ay, az);
        if (!args.Vector(1, "b", bx, by, bz)) return GM_EXCEPTION;
        thread->PushVector3(ax + (bx - ax) * t, ay + (by - ay) * t, az + (bz - az) * t);
    } else {
        f32 av[4], bv[4];
        // An a of no handled kind returns GM_OK with nothing pushed.
        if (!gmGetVector4(a, av)) return GM_OK;
        if (!gmGetVector4(Arg(thread, 1), bv)) return args.Error("expecting param 1 (b) as vector4");
        gmUserObject* r = NewVector4ObjectOnThread(thread, av[0] + (bv[0] - av[0]) * t, av[1] + (bv[1] - av[1]) * t,
                                                   av[2] + (bv[2] - av[2]) * t, av[3] + (bv[3] - av[3]) * t);
        // When the vector4 object cannot be made, nothing is pushed.
        if (r) thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(r)));
    }
    return GM_OK;
}

int Lerp(gmThread* thread) {
    ARGS("Lerp( a, b, t )");
    // t is read raw: an int counts as its value, with no type check.
    return LerpWith(thread, args, RawFloat(thread, 2));
}

int LerpOutV4(gmThread* thread) {
    ARGS("LerpOutV4( out, a, b, t )");
    f32 out[4], a[4], b[4];
    const gmVariable o = Arg(thread, 0);
    if (!gmGetVector4(o, out) || !gmGetVector4(Arg(thread, 1), a) || !gmGetVector4(Arg(thread, 2), b))
        return args.Error("expecting params 0 to 2 (out, a, b) as vector4");
    const f32 t = RawFloat(thread, 3);
    // a and b were copied into locals first, so out may be the same object as a or b. The write
    // goes into out's own storage, so every holder of that object sees the new value.
    f32* target = static_cast<f32*>(o.m_user->m_user);
    for (int i = 0; i < 4; ++i) target[i] = a[i] + (b[i] - a[i]) * t;
    return GM_OK;
}

template <bool Clamp>
int LerpRange(gmThread* thread) {
    ARGS("LerpRange( a, b, src, src_a, src_b )");
    f32 src, sa, sb;
    if (!args.FloatOrInt(2, "src", src) || !args.FloatOrInt(3, "src_a", sa) || !args.FloatOrInt(4, "src_b", sb))
        return GM_EXCEPTION;
    // src = 15 with src_a = 10 and src_b = 20 gives t = 0.5. A src of 25 gives 1.5, which lands
    // beyond b unless the clamp below applies. LerpWith then reads a and b at positions 0 and 1.
    f32 t = (src - sa) / (sb - sa);
    if (Clamp) t = std::clamp(t, 0.0f, 1.0f);
    return LerpWith(thread, args, t);
}

int TendsTo(gmThread* thread) {
    // The type of current picks the branch. A vector moves in a straight line; a float or an int
    // moves by separate up and down steps. Every argument is read raw, without failing.
    const gmVariable current = Arg(thread, 0), target = Arg(thread, 1), step = Arg(thread, 2), down = Arg(thread, 3);
    if (current.m_type == GM_VEC3) {
        f32 cx, cy, cz, tx, ty, tz;
        current.GetVector(cx, cy, cz);
        target.AsVector3(tx, ty, tz);
        const f32 s = step.IsInt() ? static_cast<f32>(step.m_int) : step.m_float;
        const f32 dx = tx - cx, dy = ty - cy, dz = tz - cz;
        const f32 d2 = dx * dx + dy * dy + dz * dz;
        // Lands on the target when the step squared exceeds the squared distance. Otherwise it
        // moves s along the unit direction: from (0, 0, 0) toward (3, 4, 0) by 2 gives (1.2, 1.6,
        // 0).
        if (s * s > d2) {
            thread->PushVector3(tx, ty, tz);
        } else {
            const f32 d = std::sqrt(d2);
            thread->PushVector3(cx + dx / d * s, cy + dy / d * s, cz + dz / d * s);
        }
        return GM_OK;
    }
    if (current.IsFloat()) {
        const f32 c = current.m_float, t = target.IsInt() ? static_cast<f32>(target.m_int) : target.m_float;
        const f32 up = step.IsInt() ? static_cast<f32>(step.m_int) : step.m_float;
        // The down step is used only when given as a float. Otherwise the up step serves both
        // ways.
        const f32 dn = down.IsFloat() ? down.m_float : up;
        thread->PushFloat(c < t ? std::min(c + up, t) : c > t ? std::max(c - dn, t) : c);
        return GM_OK;
    }
    // Ints are widened to i64, so c + up and c - dn cannot overflow before min and max clamp them
    // to the target. c = 5, t = 2 with down 2 gives max(3, 2) = 3.
    const i64 c = current.m_int, t = target.m_int, up = step.m_int, dn = down.IsInt() ? down.m_int : up;
    thread->PushInt(static_cast<i32>(c < t ? std::min(c + up, t) : c > t ? std::max(c - dn, t) : c));
    return GM_OK;
}

int SmoothStep(gmThread* thread) {
    const f32 e0 = RawFloat(thread, 0), e1 = RawFloat(thread, 1), x = RawFloat(thread, 2);
    f32 r;
    // The x <= e0 test runs first, so it wins when the two edges are equal.
    if (x <= e0)
        r = 0.0f;
    else if (x >= e1)
        r = 1.0f;
    else {
        const f32 t = (x - e0) / (e1 - e0);
        // The cubic 3t^2 - 2t^3: e0 = 0, e1 = 2 and x = 1 give t = 0.5 and a result of 0.5.
        r = 3.0f * t * t - 2.0f * t * t * t;
    }
    thread->PushFloat(r);
    return GM_OK;
}

int IntBitsToFloat(gmThread* thread) {
    // The argument's word is read as a float, so an int's bits are reinterpreted and a float comes
    // back unchanged.
    thread->PushFloat(Arg(thread, 0).m_float);
    return GM_OK;
}
// An int given counts as its value, as for every float argument: 3 gives the
// bits of 3.0.
int FloatToIntBits(gmThread* thread) {
    const gmVariable v = Arg(thread, 0);
    thread->PushInt(v.IsInt() ? std::bit_cast<i32>(RawFloat(thread, 0)) : v.m_int);
    return GM_OK;
}

int MD5String(gmThread* thread) {
    ARGS("MD5String( text )");
    const char* text;
    if (!args.String(0, "text", text)) return GM_EXCEPTION;
    const gmStringObject* s = Arg(thread, 0).GetStringObjectSafe();
    u8 digest[16];
    // The length comes from the string object, so bytes after an embedded zero are hashed too.
    varrow_misc::Md5(text, static_cast<u64>(s->GetLength()), digest);
    gmUserArrayBase* array = NewVariableArray(thread->GetMachine(), 4);
    if (!array) return GM_EXCEPTION;
    for (int i = 0; i < 4; ++i) {
        // Each group of four digest bytes becomes one int with the first byte lowest. Bytes 0 to 3
        // form element 0, and so on up to bytes 12 to 15 in element 3.
        const u32 w = u32(digest[4 * i]) | u32(digest[4 * i + 1]) << 8 | u32(digest[4 * i + 2]) << 16 |
                      u32(digest[4 * i + 3]) << 24;
        array->SetAt(thread->GetMachine(), i, gmVariable::Int(static_cast<i32>(w)));
    }
    thread->Push(array->AsVariable());
    return GM_OK;
}

// --- screen ---------------------------------------------------------------------

int GetScreenSize(gmThread* thread) {
    framework::orm_App* app = framework::orm_App::GetInstance();
    // Zeros are returned when there is no application instance.
    thread->PushVector3(app ? static_cast<f32>(app->GetScreenWidth()) : 0.0f,
                        app ? static_cast<f32>(app->GetScreenHeight()) : 0.0f, 0.0f);
    return GM_OK;
}
int GetWindowOffset(gmThread* thread) {
    framework::orm_App* app = framework::orm_App::GetInstance();
    thread->PushVector3(app ? static_cast<f32>(app->GetWindowOffsetX()) : 0.0f,
                        app ? static_cast<f32>(app->GetWindowOffsetY()) : 0.0f, 0.0f);
    return GM_OK;
}
int GetFullscreenSize(gmThread* thread) {
    framework::orm_App* app = framework::orm_App::GetInstance();
    thread->PushVector3(app ? static_cast<f32>(app->GetFullscreenWidth()) : 0.0f,
                        app ? static_cast<f32>(app->GetFullscreenHeight()) : 0.0f, 0.0f);
    return GM_OK;
}
int GetRenderingResolution(gmThread* thread) {
    // Fixed at 1920 by 1080, whatever the window's size.
    thread->PushVector3(1920.0f, 1080.0f, 0.0f);
    return GM_OK;
}

// --- wrapping -------------------------------------------------------------------

int WrapFn(gmThread* thread) {
    ARGS("Wrap( value, start, period )");
    f32 v, s, p;
    if (!args.FloatOrInt(0, "value", v) || !args.FloatOrInt(1, "start", s) || !args.FloatOrInt(2, "period", p))
        return GM_EXCEPTION;
    thread->PushFloat(Wrap(v, s, p));
    return GM_OK;
}
int WrapTWICEPI(gmThread* thread) {
    ARGS("WrapTWICEPI( value )");
    f32 v;
    if (!args.FloatOrInt(0, "value", v)) return GM_EXCEPTION;
    thread->PushFloat(Wrap(v, 0.0f, kTwoPi));
    return GM_OK;
}
int WrapTestCrossThruTarget(gmThread* thread) {
    ARGS("WrapTestCrossThruTarget( pos_0, pos_max, pos_target, vel )");
    f32 p0, max, target, vel;
    if (!args.FloatOrInt(0, "pos_0", p0) || !args.FloatOrInt(1, "pos_max", max) ||
        !args.FloatOrInt(2, "pos_target", target) || !args.FloatOrInt(3, "vel", vel))
        return GM_EXCEPTION;
    // l is the unwrapped position after the move and o the wrapped one. Moving forward, the target
    // is crossed when it lies in [o - vel, o), the span just travelled, or in [p0, l) before any
    // wrap. For max = 10, p0 = 9, vel = 2 and target 0.5: l = 11 and o = 1, and 0.5 lies in [-1,
    // 1), so the result is 1. A backward move mirrors this, and a zero move crosses nothing.
    const f32 l = p0 + vel;
    const f32 o = Wrap(l, 0.0f, max);
    bool crosses = false;
    if (vel > 0.0f)
        crosses = (target < o && target >= o - vel) || (target < l && p0 <= target);
    else if (vel < 0.0f)
        crosses = (target > o && target <= o - vel) || (target > l && p0 >= target);
    thread->PushInt(crosses ? 1 : 0);
    return GM_OK;
}
int WrapCalcVelocityFromPositions(gmThread* thread) {
    ARGS("WrapCalcVelocityFromPositions( pos_0, pos_1, pos_max, vel_sign )");
    f32 p0, p1, max, sign;
    if (!args.FloatOrInt(0, "pos_0", p0) || !args.FloatOrInt(1, "pos_1", p1) || !args.FloatOrInt(2, "pos_max", max) ||
        !args.FloatOrInt(3, "vel_sign", sign))
        return GM_EXCEPTION;
    // Forward wraps the difference into 0 to max, and backward into -max to 0. max = 10, p0 = 9
    // and p1 = 1 give 2 forward and -8 backward.
    thread->PushFloat(Wrap(p1 - p0, sign >= 0.0f ? 0.0f : -max, max));
    return GM_OK;
}

// The names scripts call through K. The Nothing entries accept any call and do nothing, so old
// scripts that still call them keep running.
const gmFunctionEntry kFunctions[] = {
    {"AttachFlip", Nothing, nullptr},
    {"DetachFlip", Nothing, nullptr},
    {"ConsoleText", Nothing, nullptr},
    {"SetTimerCheckPointMemory", Nothing, nullptr},
    {"TimerCheckPoint", Nothing, nullptr},
    {"DEBUGUseMostOfHeap", Nothing, nullptr},
    {"DumpGlobals", Nothing, nullptr},
    {"DumpVar", Nothing, nullptr},
    {"DumpCallstack", Nothing, nullptr},
    {"DumpCurrentThread", Nothing, nullptr},
    {"Debugger", Debugger, nullptr},
    {"DumpOptions", DumpOptions, nullptr},
    {"CalcGmVariableSize", CalcGmVariableSize, nullptr},
    {"SetDebugCommentLevel", SetDebugCommentLevel, nullptr},
    {"GetDebugCommentLevel", GetDebugCommentLevel, nullptr},
    {"SetFramerateTrack", SetFramerateTrack, nullptr},
    {"SetGMConsole", SetGMConsole, nullptr},
    {"IsFramerateTrack", IsFramerateTrack, nullptr},
    {"AsString", AsString, nullptr},
    {"CompareAsString", CompareAsString, nullptr},
    {"SafeV2Length", SafeV2Length, nullptr},
    {"SafeV2Unit", SafeUnit<false, false>, nullptr},
    {"SafeV2UnitZero", SafeUnit<false, true>, nullptr},
    {"SafeV3Unit", SafeUnit<true, false>, nullptr},
    {"SafeV3UnitZero", SafeUnit<true, true>, nullptr},
    {"Log2", Log2, nullptr},
    {"IsPowerOf2", IsPowerOf2, nullptr},
    {"AngleDiff", AngleDiffFn, nullptr},
    {"AngleDiffAbs", AngleDiffAbs, nullptr},
    {"AngleLerp", AngleLerp, nullptr},
    {"AngleTendsTo", AngleTendsTo, nullptr},
    {"AngleTendsToWithLimits", AngleTendsToWithLimits, nullptr},
    {"VectorFromAngle", VectorFromAngle, nullptr},
    {"VectorFromAngleUp", VectorFromAngleUp, nullptr},
    {"Sign", Sign, nullptr},
    {"VectorMaxAdd", VectorMaxAdd, nullptr},
    {"Lerp", Lerp, nullptr},
    {"LerpOutV4", LerpOutV4, nullptr},
    {"LerpRange", LerpRange<false>, nullptr},
    {"LerpRangeClamp", LerpRange<true>, nullptr},
    {"TendsTo", TendsTo, nullptr},
    {"SmoothStep", SmoothStep, nullptr},
    {"IntBitsToFloat", IntBitsToFloat, nullptr},
    {"FloatToIntBits", FloatToIntBits, nullptr},
    {"MD5String", MD5String, nullptr},
    {"GetScreenSize", GetScreenSize, nullptr},
    {"GetWindowOffset", GetWindowOffset, nullptr},
    {"GetFullscreenSize", GetFullscreenSize, nullptr},
    {"GetRenderingResolution", GetRenderingResolution, nullptr},
    {"Wrap", WrapFn, nullptr},
    {"WrapTWICEPI", WrapTWICEPI, nullptr},
    {"WrapTestCrossThruTarget", WrapTestCrossThruTarget, nullptr},
    {"WrapCalcVelocityFromPositions", WrapCalcVelocityFromPositions, nullptr},
};

// Registered without a table name, so scripts call Select and Select2 directly, not through K.
const gmFunctionEntry kGlobalFunctions[] = {
    {"Select", Select, nullptr},
    {"Select2", Select2, nullptr},
};

// Angles are radians throughout; positions and vectors are in the caller's own space.
#define IGNORED_DOC(name) {name, "...: any (ignored)", "nothing", "Kept for old scripts; does nothing."}
// Shared text for the a and b arguments of Lerp, LerpRange and LerpRangeClamp, undefined again
// after the table.
#define LERP_ARGS "a: float or int or vector or vector4 -- the value at 0; b: same kind as a -- the value at 1"
// Reference rows for the K functions, kept in step by hand with kFunctions.
const gmDocRow kSystemFunctionDocs[] = {
    IGNORED_DOC("AttachFlip"),
    IGNORED_DOC("DetachFlip"),
    IGNORED_DOC("ConsoleText"),
    IGNORED_DOC("SetTimerCheckPointMemory"),
    IGNORED_DOC("TimerCheckPoint"),
    IGNORED_DOC("DEBUGUseMostOfHeap"),
    IGNORED_DOC("DumpGlobals"),
    IGNORED_DOC("DumpVar"),
    IGNORED_DOC("DumpCallstack"),
    IGNORED_DOC("DumpCurrentThread"),
    {"Debugger", "...: any (ignored)", "nothing",
     "Stops the calling thread with a script error, so an attached debugger halts there."},
    {"DumpOptions", "options: table -- no_addr, no_stats, no_funcs: true leaves that part out", "nothing",
     "Sets what the value dumps leave out. A non-table is an error and the call fails."},
    {"CalcGmVariableSize",
     "value: any -- the value to measure; depth: int = -1 -- levels of contents counted, -1 for all; "
     "count_once: int = 1 -- non-zero counts "
     "a shared container once; capacity: int = 0 -- non-zero counts a table's whole capacity",
     "int -- bytes, -1 when the value holds an int64 or a colour",
     "An estimate of the memory a value and its contents take. Options that are not ints are an error and the call "
     "fails."},
    {"SetDebugCommentLevel", "level: int -- debug text marked with more @ than this is compiled, 1 at start",
     "nothing", "Sets the compiler's debug-comment level for later compiles."},
    {"GetDebugCommentLevel", "", "int", "The compiler's debug-comment level."},
    {"SetFramerateTrack", "flag: int -- non-zero on", "nothing", "Switches the frame-rate display on or off."},
    {"SetGMConsole", "flag: int -- non-zero on", "nothing", "Switches the debug GUI and its console on or off."},
    {"IsFramerateTrack", "", "int -- 1 or 0", "1 while the frame-rate display is on."},
    {"AsString", "...: any -- the values", "string",
     "The values' texts joined without separators; a single string is returned as it is."},
    {"CompareAsString", "a: any -- compared as its text; b: any -- compared as its text", "int -- -1, 0 or 1",
     "Compares the two values' texts byte by byte (each cut to 255 characters)."},
    {"SafeV2Length", "vector: vector -- x and y are read, z is not", "float -- 0 for a tiny vector",
     "The length of the vector's x and y. A non-vector is an error and the call fails."},
    {"SafeV2Unit", "vector: vector -- x and y are read, z is not", "vector or null -- (x, y, 0) of length 1",
     "The direction of the vector's x and y; null for a vector of length 1e-6 or less. A non-vector is an error and "
     "the call fails."},
    {"SafeV2UnitZero", "vector: vector -- x and y are read, z is not", "vector -- (x, y, 0) of length 1, or (0, 0, 0)",
     "As SafeV2Unit, with (0, 0, 0) in place of null."},
    {"SafeV3Unit", "vector: vector -- all three axes", "vector or null -- length 1",
     "The vector's direction; null for a vector of length 1e-6 or less. A non-vector is an error and the call fails."},
    {"SafeV3UnitZero", "vector: vector -- all three axes", "vector -- length 1, or (0, 0, 0)",
     "As SafeV3Unit, with (0, 0, 0) in place of null."},
    {"Log2", "value: int -- above 0", "int", "The base-2 logarithm of the value, rounded down."},
    {"IsPowerOf2", "value: int -- the number to test", "int -- 1 or 0",
     "1 when the value is a power of two (also for 0)."},
    {"AngleDiff", "first: float or int -- radians; second: float or int -- radians", "float -- radians, -pi to pi",
     "The shortest signed turn from the first angle to the second. Non-numbers are an error and the call fails."},
    {"AngleDiffAbs", "first: float or int -- radians; second: float or int -- radians", "float -- radians, 0 to pi",
     "The size of the shortest turn between the angles. Non-numbers are an error and the call fails."},
    {"AngleLerp", "first: float or int -- radians; second: float or int -- radians; time: float or int -- 0-1",
     "float -- radians", "Turns from the first angle toward the second along the shortest way by the fraction. "
     "Non-numbers are an error and the call fails."},
    {"AngleTendsTo",
     "current: float -- radians; target: float -- radians; step: float -- radians; direction: float = 0.0 -- above 0 "
     "turns only positive, below 0 only negative, 0 the shortest way",
     "float -- radians", "Turns the angle one step toward the target, landing on it when the step reaches it. An "
     "int counts as its value."},
    {"AngleTendsToWithLimits",
     "current: float -- radians; target: float -- radians; step: float -- radians; limit: float -- radians, an angle "
     "never crossed",
     "float -- radians", "As AngleTendsTo, turning the way that does not cross the limit angle. An int counts as its "
     "value."},
    {"VectorFromAngle", "angle: float or int -- radians", "vector -- (cos, sin, 0)",
     "The unit vector at the angle from the x axis. A non-number is an error and the call fails."},
    {"VectorFromAngleUp", "angle: float or int -- radians", "vector -- (sin, -cos, 0)",
     "The unit vector at the angle from straight up (y down). A non-number is an error and the call fails."},
    {"Sign", "value: float or int -- the number to test", "int -- -1, 0 or 1",
     "The value's sign. A non-number is an error and the call fails."},
    {"VectorMaxAdd", "a: vector -- first vector, also gives z; b: vector -- second vector", "vector -- (x, y, z of a)",
     "Per axis x and y: the larger of two values of the same sign, else their sum. Non-vectors are an error and the "
     "call fails."},
    {"Lerp", LERP_ARGS "; t: float -- 0-1", "float or vector or vector4, or nothing for another kind",
     "a + (b - a) t. A b of another kind than a is an error and the call fails; an int t counts as its value."},
    {"LerpOutV4", "out: vector4 -- receives the result; a: vector4 -- the value at 0; b: vector4 -- the value at 1; "
     "t: float -- 0-1", "nothing",
     "Writes a + (b - a) t into out. Non-vector4s are an error and the call fails."},
    {"LerpRange",
     LERP_ARGS "; src: float or int -- the value to map; src_a: float or int -- src value giving a; "
      "src_b: float or int -- src value giving b",
     "float or vector or vector4", "Maps src from the range src_a to src_b onto a to b (beyond the ends too). "
     "Arguments of the wrong kind are an error and the call fails."},
    {"LerpRangeClamp",
     LERP_ARGS "; src: float or int -- the value to map; src_a: float or int -- src value giving a; "
      "src_b: float or int -- src value giving b",
     "float or vector or vector4", "As LerpRange, held between a and b."},
    {"TendsTo",
     "current: float or int or vector -- the value now; "
     "target: float or int or vector -- the value to reach, same kind; step: float or int -- largest change; "
     "down: float or int = step -- largest decrease (numbers only)",
     "float or int or vector -- the kind of current",
     "Moves the value one step toward the target, landing on it when the step reaches it."},
    {"SmoothStep", "edge0: float -- where the curve leaves 0; edge1: float -- where it reaches 1; "
     "x: float -- the input", "float -- 0-1",
     "0 below edge0, 1 above edge1 and a smooth S-curve between. An int counts as its value."},
    {"IntBitsToFloat", "bits: int -- the 32-bit pattern", "float", "The float whose 32 bits are the int's."},
    {"FloatToIntBits", "value: float -- the float to reinterpret", "int",
     "The int whose 32 bits are the float's. An int counts as its value (3 gives 3.0's bits)."},
    {"MD5String", "text: string -- its bytes are hashed",
     "array -- four ints, the 16-byte digest in little-endian words",
     "The MD5 digest of the text. A non-string is an error and the call fails."},
    {"GetScreenSize", "", "vector -- (width, height, 0), window pixels", "The window's size; zeros without an application."},
    {"GetWindowOffset", "", "vector -- (x, y, 0), pixels", "Where the drawn picture starts inside the window."},
    {"GetFullscreenSize", "", "vector -- (width, height, 0), pixels", "The size of the screen in full-screen mode."},
    {"GetRenderingResolution", "", "vector -- (1920, 1080, 0)", "The virtual screen the game is drawn on."},
    {"Wrap", "value: float or int -- the number to wrap; start: float or int -- window start; "
     "period: float or int -- window length",
     "float -- start to start + period", "Wraps the value into the window. Non-numbers are an error and the call fails."},
    {"WrapTWICEPI", "value: float or int -- radians", "float -- 0 to 2 pi",
     "Wraps an angle into one turn. A non-number is an error and the call fails."},
    {"WrapTestCrossThruTarget",
     "pos_0: float or int -- position now; pos_max: float or int -- the wrap length; "
     "pos_target: float or int -- the point to watch for, 0 to pos_max; "
     "vel: float or int -- the move this step",
     "int -- 1 or 0", "1 when the move passes the target on a wrapping track of length pos_max. Non-numbers are an "
     "error and the call fails."},
    {"WrapCalcVelocityFromPositions",
     "pos_0: float or int -- from; pos_1: float or int -- to; pos_max: float or int -- the wrap length; "
     "vel_sign: float or int -- 0 or more for a forward move, negative for backward",
     "float", "The move from pos_0 to pos_1 on a wrapping track, forward (0 to pos_max) or backward. Non-numbers are an "
     "error and the call fails."},
};
#undef LERP_ARGS
#undef IGNORED_DOC
// Files the rows above under K for the script reference.
GM_DOC_TABLE("K", kSystemFunctionDocs);

const gmDocRow kSelectDocs[] = {
    {"Select", "condition: any -- true when not 0 or null (a vector always is); a: any -- result when it holds; "
     "b: any -- result otherwise", "any",
     "a when the condition holds, else b."},
    {"Select2", "a: any -- tested, and the result when true; "
     "b: any -- result otherwise", "any", "a when it is true (not 0 or null; a vector always is), else b."},
};
// Files the Select rows under globals, matching where kGlobalFunctions is registered.
GM_DOC_TABLE("globals", kSelectDocs);

}  // namespace

void RegisterSystemScriptFunctions(gmMachine* machine) {
    // The count is derived from the array, so adding an entry to kFunctions needs no other change.
    machine->AddFunctionTable(kFunctions, int(sizeof kFunctions / sizeof kFunctions[0]), "K");
    // The literal 2 must match the number of entries in kGlobalFunctions.
    machine->AddFunctionTable(kGlobalFunctions, 2);
}

/*
 * Binds two groups of script functions. Four rating correction functions, all made from one
 * Correction template over a double function, go into the table
 * "TruncatedGaussianCorrectionFunctions"; each reads three numbers and passes the first two
 * divided by the third. CatmullRom and CatmullRomArray go into K. Both turn script values into
 * points with PointOf, pick one segment from a position, and evaluate it with the shared
 * Catmull-Rom header, so their points match those of the spline types. The doc rows after the
 * namespace give their script reference.
 */
#include "lib/varrow_misc/maths/gm_rating_and_curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/varrow_misc/maths/catmull_rom.h"
#include "lib/varrow_misc/maths/truncated_gaussian.h"
#include "script/gmBind.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"

namespace varrow_misc {
namespace {

namespace tg = TruncatedGaussian;

// The arguments arrive as f32, are divided in double, and the result is narrowed back to f32: t =
// 2, e = 1 and c = 4 call Function(0.5, 0.25).
template <double (*Function)(double, double)>
int Correction(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("( team_performance_difference, draw_margin, c )"));
    f32 t, e, c;
    if (!args.FloatOrInt(0, "team_performance_difference", t) || !args.FloatOrInt(1, "draw_margin", e) ||
        !args.FloatOrInt(2, "c", c))
        return GM_EXCEPTION;
    thread->PushFloat(static_cast<f32>(Function(double(t) / double(c), double(e) / double(c))));
    return GM_OK;
}

// AsVector3 fills all three coordinates; per the reference, a number gives equal x, y and z, and
// other values give 0.
math::v3 PointOf(const gmVariable& v) {
    math::v3 p;
    v.AsVector3(p.x, p.y, p.z);
    return p;
}

// Any number of points (a fixed table of 24 would overflow).
int CatmullRom(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("CatmullRom( points, u )"));
    gmTableObject* table = args.Arg(0).GetTableObjectSafe();
    f32 u;
    if (!table) return args.Error("expecting param 0 (points) as table");
    if (!args.FloatOrInt(1, "u", u)) return GM_EXCEPTION;
    std::vector<math::v3> points;
    // Every value in the table becomes a point, in the order NextEntry walks from the start
    // position -2; the keys are read but never used.
    i32 it = -2;
    gmVariable key, value;
    while (table->NextEntry(it, key, value)) points.push_back(PointOf(value));
    const i32 n = static_cast<i32>(points.size());
    if (n == 0) {
        thread->PushVector3(0, 0, 0);
        return GM_OK;
    }
    u = std::clamp(u, 0.0f, 1.0f);
    // u spreads over the n - 1 segments: with 5 points, u = 0.6 gives x = 2.4, so segment b = 2
    // (points 2 to 3) at s = 0.4, using points 1 to 4.
    const f32 x = static_cast<f32>(n - 1) * u;
    // A NaN position (which the clamp keeps) is no index: the first segment, at NaN.
    const i32 b = std::isnan(x) ? 0 : static_cast<i32>(x);
    const f32 s = x - static_cast<f32>(b);
    // Indices out of range clamp to the ends, so the end points repeat. At u = 1, b = n - 1 and s
    // = 0, and At(0) gives exactly the last point; a single point gives that point.
    auto at = [&](i32 i) { return points[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    const math::v3 r = CatmullRomPoint(s, at(b - 1), at(b), at(b + 1), at(b + 2));
    thread->PushVector3(r.x, r.y, r.z);
    return GM_OK;
}

// The position becomes g in segment units, then a segment index i and a fraction s. The four
// control points come from the array, wrapped when looping and extended straight past the ends
// when not.
int CatmullRomArray(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("CatmullRomArray( array, position, [loop], [normalised], [measure] )"));
    gmUserArrayBase* array = gmGetUserArray(args.Arg(0));
    if (!array) return args.Error("expecting param 0 (array) as array");
    f32 p;
    i32 loop = 0, normalised = 1, measure = 0;
    if (!args.FloatOrInt(1, "position", p) || (args.Has(2) && !args.Int(2, "loop", loop)) ||
        (args.Has(3) && !args.Int(3, "normalised", normalised)) || (args.Has(4) && !args.Int(4, "measure", measure)))
        return GM_EXCEPTION;
    const i32 n = array->GetSize();
    if (n < 2) {
        thread->PushNull();
        return GM_OK;
    }
    f32 g = p;
    // Normalised (the default) spreads 0-1 over n segments when looping and n - 1 when open. With
    // 4 points, open, 0.5 gives g = 1.5 (i = 1, s = 0.5); looping, 0.5 gives g = 2.
    if (normalised) g = std::clamp(p, 0.0f, 1.0f) * static_cast<f32>(loop ? n : n - 1);
    // The last segment that starts at an element: open, n - 2 ends at the last point; looping, n -
    // 1 runs from the last point back to the first.
    const i32 limit = loop ? n - 1 : n - 2;
    // A position before the array (negative, not normalised) uses the first segment.
    // Clamped as a float before it becomes an int: g may be far beyond the int range.
    i32 i = 0;
    if (std::isfinite(g)) i = static_cast<i32>(std::clamp(std::floor(g), 0.0f, static_cast<f32>(limit)));
    // Positions past the last segment stay at its end: open with 4 points, g = 3 gives i = 2 and s
    // = 1, which is the last point.
    const f32 s = std::clamp(g - static_cast<f32>(i), 0.0f, 1.0f);
    // The double remainder also wraps negative indices: with n = 4, k = -1 gives 3 and k = 4 gives
    // 0.
    auto element = [&](i32 k) { return PointOf(array->GetAt(((k % n) + n) % n)); };
    const math::v3 p1 = element(i), p2 = element(i + 1);
    // An open start has no point before it, so P0 is P2 mirrored through P1. For example, P1
    // (0,0,0) and P2 (1,0,0) give P0 (-1,0,0), and the curve leaves P1 along (P2 - P0) / 2 =
    // (1,0,0).
    const math::v3 p0 = loop || i > 0 ? element(i - 1) : math::v3{2 * p1.x - p2.x, 2 * p1.y - p2.y, 2 * p1.z - p2.z};
    // The same applies at the open end when P2 is the last point: P3 is P1 mirrored through P2.
    const math::v3 p3 =
        loop || i < n - 2 ? element(i + 2) : math::v3{2 * p2.x - p1.x, 2 * p2.y - p1.y, 2 * p2.z - p1.z};
    const CatmullRomSegment segment(p0, p1, p2, p3);
    if (!measure) {
        const math::v3 r = segment.At(s);
        thread->PushVector3(r.x, r.y, r.z);
        return GM_OK;
    }
    math::v3 sum{0, 0, 0};
    // An open curve at or past its end (g of n - 1 or more) measures (0, 0, 0). The sum adds the
    // absolute step differences per axis, not a length: a step of (1, 1, 0) adds 1 to x and 1 to
    // y.
    if (g < static_cast<f32>(n - 1) || loop) {
        math::v3 previous = segment.At(0.0f);
        for (f32 t = 0.0f; t < 1.0f;) {
            // The min makes the last sample exactly t = 1 however the 0.01 steps add up in float,
            // so the walk ends on the segment's end.
            t = std::min(t + 0.01f, 1.0f);
            const math::v3 current = segment.At(t);
            sum.x += std::fabs(current.x - previous.x);
            sum.y += std::fabs(current.y - previous.y);
            sum.z += std::fabs(current.z - previous.z);
            previous = current;
        }
    }
    thread->PushVector3(sum.x, sum.y, sum.z);
    return GM_OK;
}

}  // namespace

void RegisterTruncatedGaussianLibrary(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"VExceedsMargin", Correction<tg::VExceedsMargin>, nullptr},
        {"WExceedsMargin", Correction<tg::WExceedsMargin>, nullptr},
        {"VWithinMargin", Correction<tg::VWithinMargin>, nullptr},
        {"WWithinMargin", Correction<tg::WWithinMargin>, nullptr},
    };
    // The 4 must stay equal to the number of entries in kFunctions, as must the 2 below for its
    // table.
    machine->AddFunctionTable(kFunctions, 4, "TruncatedGaussianCorrectionFunctions");
}

void RegisterCatmullRomFunctions(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"CatmullRom", CatmullRom, nullptr},
        {"CatmullRomArray", CatmullRomArray, nullptr},
    };
    machine->AddFunctionTable(kFunctions, 2, "K");
}

}  // namespace varrow_misc

#include "script/gmDoc.h"

GM_DOC_TABLE_PAGE("TruncatedGaussianCorrectionFunctions", "game",
                  "The correction functions of a skill rating built on normal distributions (win and draw updates), "
                  "computed in double precision.",
                  "");
#define CORRECTION_ARGS                                                                                        \
    "team_performance_difference: float or int -- the performance difference of the teams; draw_margin: float " \
    "or int -- the margin within which a game counts as a draw; c: float or int -- the scale both are divided by"
const gmDocRow kCorrectionDocs[] = {
    {"VExceedsMargin", CORRECTION_ARGS, "float",
     "The mean additive correction after a win or loss (the difference exceeded the margin). An argument that is "
     "no number is an error and the call fails."},
    {"WExceedsMargin", CORRECTION_ARGS, "float -- 0-1",
     "The variance multiplicative correction after a win or loss. An argument that is no number is an error and the "
     "call fails."},
    {"VWithinMargin", CORRECTION_ARGS, "float",
     "The mean additive correction after a draw (the difference lies within the margin). An argument that is no "
     "number is an error and the call fails."},
    {"WWithinMargin", CORRECTION_ARGS, "float -- 0-1",
     "The variance multiplicative correction after a draw. An argument that is no number is an error and the call "
     "fails."},
};
#undef CORRECTION_ARGS
GM_DOC_TABLE("TruncatedGaussianCorrectionFunctions", kCorrectionDocs);

const gmDocRow kCatmullRomDocs[] = {
    {"CatmullRom", "points: table -- vectors (numbers give equal x, y, z, other values count as 0); u: float or int "
                   "-- 0-1 along the whole curve, clamped",
     "vector",
     "The point at u of the Catmull-Rom curve through the table's points in its iteration order ((0, 0, 0) for an "
     "empty table). Points of another kind, or a u that is no number, are an error and the call fails."},
    {"CatmullRomArray",
     "array: array -- the points (vectors, numbers give equal x, y, z, other values count as 0); position: float or "
     "int -- 0-1 when normalised, else the segment index plus the fraction within it; loop: int = 0 -- 1 closes the "
     "curve; normalised: int = 1 -- 1 reads position as 0-1 over the whole curve, 0 as segment index plus fraction; measure: int = 0 -- 1 gives the length of the segment instead",
     "vector or null -- the point, or with measure the summed size of the steps along the segment per axis",
     "The point of the Catmull-Rom curve through the array's points (the ends extended straight unless looping); "
     "null with fewer than 2 points. With measure, the segment at the position is walked in 100 steps. An array or "
     "position of another kind, or a flag that is no int, is an error and the call fails."},
};
GM_DOC_TABLE("K", kCatmullRomDocs);

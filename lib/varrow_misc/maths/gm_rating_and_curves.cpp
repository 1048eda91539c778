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
    i32 it = -2;
    gmVariable key, value;
    while (table->NextEntry(it, key, value)) points.push_back(PointOf(value));
    const i32 n = static_cast<i32>(points.size());
    if (n == 0) {
        thread->PushVector3(0, 0, 0);
        return GM_OK;
    }
    u = std::clamp(u, 0.0f, 1.0f);
    const f32 x = static_cast<f32>(n - 1) * u;
    const i32 b = static_cast<i32>(x);
    const f32 s = x - static_cast<f32>(b);
    auto at = [&](i32 i) { return points[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    const math::v3 r = CatmullRomPoint(s, at(b - 1), at(b), at(b + 1), at(b + 2));
    thread->PushVector3(r.x, r.y, r.z);
    return GM_OK;
}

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
    if (normalised) g = std::clamp(p, 0.0f, 1.0f) * static_cast<f32>(loop ? n : n - 1);
    const i32 limit = loop ? n - 1 : n - 2;
    // A position before the array (negative, not normalised) uses the first segment.
    i32 i = std::max(0, std::min(static_cast<i32>(std::floor(g)), limit));
    if (!std::isfinite(g)) i = 0;
    const f32 s = std::clamp(g - static_cast<f32>(i), 0.0f, 1.0f);
    auto element = [&](i32 k) { return PointOf(array->GetAt(((k % n) + n) % n)); };
    const math::v3 p1 = element(i), p2 = element(i + 1);
    const math::v3 p0 = loop || i > 0 ? element(i - 1) : math::v3{2 * p1.x - p2.x, 2 * p1.y - p2.y, 2 * p1.z - p2.z};
    const math::v3 p3 =
        loop || i < n - 2 ? element(i + 2) : math::v3{2 * p2.x - p1.x, 2 * p2.y - p1.y, 2 * p2.z - p1.z};
    const CatmullRomSegment segment(p0, p1, p2, p3);
    if (!measure) {
        const math::v3 r = segment.At(s);
        thread->PushVector3(r.x, r.y, r.z);
        return GM_OK;
    }
    math::v3 sum{0, 0, 0};
    if (g < static_cast<f32>(n - 1) || loop) {
        math::v3 previous = segment.At(0.0f);
        for (f32 t = 0.0f; t < 1.0f;) {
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

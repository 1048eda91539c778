#include "lib/varrow_misc/polygon_walker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace varrow_misc {

namespace {

constexpr f32 kPi = 3.14159265358979f;

Point2 Rotate(const Point2& p, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}

// The angle of a vector: acos of its x over its length, negative unless y > 0.
f32 AngleOf(f32 x, f32 y) {
    const f32 a = std::acos(std::clamp(x / std::sqrt(x * x + y * y), -1.0f, 1.0f));
    return y > 0.0f ? a : -a;
}

// Into [-pi, pi); anything else (NaN) becomes -pi.
f32 Wrap(f32 a) {
    const f32 r = a - std::floor((a + kPi) / (2.0f * kPi)) * 2.0f * kPi;
    return r >= -kPi && r < kPi ? r : -kPi;
}

i32 Mod(i64 a, i32 n) { return i32(((a % n) + n) % n); }

// Whole steps of a walk; more would mean a distance no float can walk.
constexpr i64 kMaxWalkSteps = 1 << 24;
// Laps of a looping chain walked segment by segment.
constexpr f64 kLapsWalked = 64;

// The chain's points as GetPoint numbers them, each found by a binary search
// over the polygons' first point numbers. A walk makes one and looks up every
// point it needs in it, where GetPoint would go through the polygons before
// the point each time (the polygons cannot change during a walk).
class ChainPoints {
public:
    explicit ChainPoints(const std::deque<common::StrongHandle<Polygon2d>>& polygons) {
        m_polygons.reserve(polygons.size());
        m_first.reserve(polygons.size());
        for (const auto& polygon : polygons) {
            m_polygons.push_back(polygon.Get());
            m_first.push_back(m_total);
            m_total += polygon->Count();
        }
    }

    Point2 operator()(i32 i) const {
        if (i < 0 || i >= m_total) return {};
        // The last polygon starting at or before i: empty polygons before it start where it does.
        const size_t k = size_t(std::upper_bound(m_first.begin(), m_first.end(), i64(i)) - m_first.begin()) - 1;
        return m_polygons[k]->At(i32(i - m_first[k]));
    }

    // The length of the looping chain of points 0 .. count - 1, summed in
    // that order; read in one go through the polygons.
    f32 Lap(i32 count) const {
        size_t k = 0;
        i32 j = 0;
        auto next = [&]() -> Point2 {
            while (k < m_polygons.size() && j >= m_polygons[k]->Count()) {
                ++k;
                j = 0;
            }
            if (k == m_polygons.size()) return {};  // past the chain's end
            return m_polygons[k]->At(j++);
        };
        const Point2 start = next();
        Point2 a = start;
        f32 lap = 0.0f;
        for (i32 i = 0; i < count; ++i) {
            const Point2 c = i + 1 < count ? next() : start;
            lap += std::sqrt((c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y));
            a = c;
        }
        return lap;
    }

private:
    std::vector<const Polygon2d*> m_polygons;
    std::vector<i64> m_first;
    i64 m_total = 0;
};

}  // namespace

Polygon2dWalker::~Polygon2dWalker() {
    for (const auto& polygon : polygons) polygon->LeaveChain();
}

void Polygon2dWalker::IndexChain() const {
    if (m_indexedAt == Polygon2d::ChainedCountEdits() && m_starts.size() == polygons.size()) return;
    m_starts.clear();
    m_end = 0;
    for (const auto& polygon : polygons) {
        m_starts.push_back(m_end);
        m_end += polygon->Count();
    }
    m_indexedAt = Polygon2d::ChainedCountEdits();
}

Point2 Polygon2dWalker::GetPoint(i32 i) const {
    if (i < 0 || polygons.empty()) return {};
    IndexChain();
    const i64 at = m_starts.front() + i;
    if (at >= m_end) return {};
    // The last polygon starting at or before the point: empty polygons before it start where it does.
    const size_t k = size_t(std::upper_bound(m_starts.begin(), m_starts.end(), at) - m_starts.begin()) - 1;
    return polygons[k]->At(i32(at - m_starts[k]));
}

void Polygon2dWalker::PushPolygonBack(Polygon2d* polygon) {
    IndexChain();
    const i32 n = polygon->Count();
    polygons.emplace_back(polygon);
    polygon->EnterChain();
    m_starts.push_back(m_end);
    m_end += n;
    pointCount += n;
    totalLength += polygon->ComputeCircumference(0, polygon->closed ? 0 : n - 1);
    Update();
}

void Polygon2dWalker::PushPolygonFront(Polygon2d* polygon) {
    IndexChain();
    const i32 n = polygon->Count();
    polygons.emplace_front(polygon);
    polygon->EnterChain();
    m_starts.push_front((m_starts.empty() ? m_end : m_starts.front()) - n);
    pointCount += n;
    totalLength += polygon->ComputeCircumference(0, polygon->closed ? 0 : n - 1);
    time += f32(n);
    Update();
}

void Polygon2dWalker::ClearPolygons() {
    for (const auto& polygon : polygons) polygon->LeaveChain();
    polygons.clear();
    m_starts.clear();
    m_end = 0;
    pointCount = 0;
    totalLength = 0.0f;
    time = 0.0f;
}

Point2 Polygon2dWalker::ConvertPosLocalToWorld(const Point2& p) const {
    if (offsetAngle == 0.0f) return {p.x + offsetPos.x, p.y + offsetPos.y};
    const Point2 s = GetPoint(0);
    const Point2 r = Rotate({p.x - s.x, p.y - s.y}, offsetAngle);
    return {s.x + r.x + offsetPos.x, s.y + r.y + offsetPos.y};
}

Point2 Polygon2dWalker::ConvertPosWorldToLocal(const Point2& p) const {
    if (offsetAngle == 0.0f) return {p.x - offsetPos.x, p.y - offsetPos.y};
    const Point2 s = GetPoint(0);
    const Point2 r = Rotate({p.x - s.x - offsetPos.x, p.y - s.y - offsetPos.y}, -offsetAngle);
    return {s.x + r.x, s.y + r.y};
}

Point2 Polygon2dWalker::ConvertNormalLocalToWorld(const Point2& n) const { return Rotate(n, offsetAngle); }
Point2 Polygon2dWalker::ConvertNormalWorldToLocal(const Point2& n) const { return Rotate(n, -offsetAngle); }

namespace {

// Update with the chain's points read through point(i).
template <class Points>
void UpdateAt(Polygon2dWalker& w, const Points& point) {
    const i32 count = w.pointCount;
    if (count <= 0 || !std::isfinite(w.time)) {
        // Nowhere to be: the start of the (empty) chain, normals kept.
        w.position = w.ConvertPosLocalToWorld(point(0));
        return;
    }
    i64 b = i64(w.time);
    f32 f = w.time - f32(b);
    if (std::fabs(f - 1.0f) < 0.0001f) {
        f = 0.0f;
        b += 1;
    }
    if (!w.loop && b == count - 1 && f == 0.0f) {
        b -= 1;
        f = 1.0f;
    }
    const Point2 p0 = point(Mod(b, count)), p1 = point(Mod(b + 1, count));
    const Point2 d{p1.x - p0.x, p1.y - p0.y};
    const f32 len = std::sqrt(d.x * d.x + d.y * d.y);
    w.position = w.ConvertPosLocalToWorld({p0.x + d.x * f, p0.y + d.y * f});
    const Point2 n{d.y / len, -d.x / len};
    // A segment of no length has no direction: the last normal stays.
    if (!(len > 0.0f) || !std::isfinite(n.x) || !std::isfinite(n.y)) return;
    w.normal = w.offsetAngle == 0.0f ? n : Rotate(n, w.offsetAngle);
    if (std::fabs(w.normalSmoothSpeed) <= 1e-5f) {
        w.smoothedNormal = w.normal;
        return;
    }
    const f32 angle = AngleOf(n.x, n.y);
    // A segment's normal points a quarter turn clockwise of its direction.
    auto normalAngle = [](const Point2& dir) { return AngleOf(dir.x, dir.y) - kPi / 2.0f; };
    f32 turnIn = 0.0f, zoneIn = 0.0f, turnOut = 0.0f, zoneOut = 0.0f;
    if (w.loop || b != 0) {
        const Point2 prev = point(Mod(i64(count) + b - 1, count));
        turnIn = Wrap(normalAngle({p0.x - prev.x, p0.y - prev.y}) - angle);
        zoneIn = std::fabs(turnIn / 2.0f) * w.normalSmoothSpeed / len;
    }
    if (w.loop || b + 2 < count) {
        const Point2 next = point(Mod(b + 2, count));
        turnOut = Wrap(normalAngle({next.x - p1.x, next.y - p1.y}) - angle);
        zoneOut = std::fabs(turnOut / 2.0f) * w.normalSmoothSpeed / len;
    }
    zoneIn = std::clamp(zoneIn, 0.0f, 0.5f);
    zoneOut = std::clamp(zoneOut, 0.0f, 0.5f);
    f32 j = 0.0f;
    if (zoneIn > f) j = (0.5f - f * 0.5f / zoneIn) * turnIn;
    else if (zoneOut > 1.0f - f) j = (0.5f - (1.0f - f) * 0.5f / zoneOut) * turnOut;
    w.smoothedNormal = j == 0.0f ? w.normal : Rotate(w.normal, j);
}

}  // namespace

void Polygon2dWalker::Update() {
    UpdateAt(*this, [this](i32 i) { return GetPoint(i); });
}

f32 Polygon2dWalker::ClampTime(f32 value) const {
    const f32 top = TimeMax();
    if (!(value > 0.0f) || !(top > 0.0f)) return 0.0f;  // NaN too
    return value > top ? top : value;
}

f32 Polygon2dWalker::WalkTime(f32 delta) {
    time = ClampTime(time + delta);
    Update();
    return time;
}

f32 Polygon2dWalker::SeekTime(f32 value) {
    time = ClampTime(value);
    Update();
    return time;
}

f32 Polygon2dWalker::GetTimeWrapped(f32 value) const {
    const f32 top = TimeMax();
    if (!(top > 0.0f) || !std::isfinite(value)) return 0.0f;
    if (std::fabs(value) > 16.0f * top) value = std::fmod(value, top);
    while (value < 0.0f) value += top;
    while (value >= top) value -= top;
    return value;
}

f32 Polygon2dWalker::WalkDistance(f32 distance) {
    const i32 count = pointCount;
    f32 remaining = distance;
    if (count <= 0 || !std::isfinite(time) || std::isnan(distance)) {
        Update();
        return remaining;
    }
    const i32 last = loop ? count : count - 1;
    const f32 top = TimeMax();
    const ChainPoints point(polygons);
    if (loop) {
        // A lap that walks no length would never use the distance up.
        const f32 lap = point.Lap(count);
        if (!(lap > 0.0f) || !std::isfinite(lap) || std::isinf(remaining)) {
            UpdateAt(*this, point);
            return remaining;
        }
        // Whole laps beyond a few are taken at once: walking them segment by
        // segment would take as long as the distance is large, and end where
        // this does but for rounding.
        const f64 laps = std::floor(std::fabs(f64(remaining)) / lap);
        if (laps > kLapsWalked) {
            const f64 skipped = laps - kLapsWalked;
            remaining = f32(std::copysign(std::fmod(std::fabs(f64(remaining)), f64(lap)) + kLapsWalked * lap,
                                          f64(remaining)));
            loopedCount = i32(std::clamp(f64(loopedCount) + skipped, f64(INT32_MIN), f64(INT32_MAX)));
        }
    }
    for (i64 steps = 0; remaining != 0.0f && steps < kMaxWalkSteps; ++steps) {
        i64 b = i64(time);
        f32 f = time - f32(b);
        if (remaining < 0.0f && f == 0.0f && (b > 0 || loop) && top > 0.0f) {
            b = Mod(b + i64(top) - 1, i32(top));
            f = 1.0f;
            time = f32(b + 1);
        }
        const Point2 p0 = point(Mod(b, count)), p1 = point(Mod(b + 1, count));
        const f32 h = std::sqrt((p1.x - p0.x) * (p1.x - p0.x) + (p1.y - p0.y) * (p1.y - p0.y));
        if (remaining > 0.0f) {
            const f32 step = std::min((1.0f - f) * h, remaining);
            remaining -= step;
            time = h == 0.0f ? f32(b + 1) : time + step / h;
            if (time >= f32(last)) {
                if (loop) {
                    time = 0.0f;
                    if (loopedCount < INT32_MAX) ++loopedCount;  // counted laps stop at the top
                    continue;
                }
                time = f32(last);
                loopedCount = 1;
                break;
            }
        } else {
            const f32 step = std::max(-h * f, remaining);
            remaining -= step;
            time = h == 0.0f ? f32(b) : time + step / h;
            if (time <= 0.0f) {
                if (loop) {
                    time = f32(last);
                    if (loopedCount < INT32_MAX) ++loopedCount;  // counted laps stop at the top
                    continue;
                }
                time = 0.0f;
                loopedCount = 1;
                break;
            }
        }
        // Coordinates that give no length (NaN) end the walk where it is.
        if (!std::isfinite(time) || std::isnan(remaining)) {
            time = 0.0f;
            break;
        }
    }
    UpdateAt(*this, point);
    return remaining;
}

}  // namespace varrow_misc

// A point that walks along a chain of polygons: by time (one unit a point)
// or by path length, clamped or looping, with the outward normal of its
// segment and a normal smoothed around corners, and the conversions between
// the chain's own coordinates and the world through an offset and a rotation
// about the chain's start.
#pragma once
#include <deque>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "lib/varrow_misc/polygon.h"

namespace varrow_misc {

class Polygon2dWalker : public common::StrongHandledObject<Polygon2dWalker, true, false> {
public:
    explicit Polygon2dWalker(bool loop_) : loop(loop_) {}
    ~Polygon2dWalker() override;
    Polygon2dWalker(const Polygon2dWalker&) = delete;
    Polygon2dWalker& operator=(const Polygon2dWalker&) = delete;

    // The chain, front to back; changed only through the pushes and ClearPolygons.
    std::deque<common::StrongHandle<Polygon2d>> polygons;
    i32 pointCount = 0;                                     // as of the last push or clear
    f32 totalLength = 0.0f;
    bool loop;
    i32 loopedCount = 0;
    f32 time = 0.0f;  // in points
    Point2 position;
    Point2 normal;
    Point2 smoothedNormal;
    f32 normalSmoothSpeed = 0.02f;
    Point2 offsetPos;
    f32 offsetAngle = 0.0f;  // radians

    f32 TimeMax() const { return f32(loop ? pointCount : pointCount - 1); }
    // Point i of the chain (the polygons' vertices front to back); (0, 0) past
    // the end.
    Point2 GetPoint(i32 i) const;

    void PushPolygonBack(Polygon2d* polygon);
    // Also moves time on by the polygon's points, so the walker stays put.
    void PushPolygonFront(Polygon2d* polygon);
    void ClearPolygons();

    // Recomputes position, normal and smoothedNormal from time.
    void Update();
    // Walks by path length (backwards when negative); returns the part left
    // over when an open chain's end was reached.
    f32 WalkDistance(f32 distance);
    f32 WalkTime(f32 delta);
    f32 SeekTime(f32 value);
    f32 GetTimeWrapped(f32 value) const;

    Point2 ConvertPosLocalToWorld(const Point2& p) const;
    Point2 ConvertPosWorldToLocal(const Point2& p) const;
    Point2 ConvertNormalLocalToWorld(const Point2& n) const;
    Point2 ConvertNormalWorldToLocal(const Point2& n) const;

private:
    f32 ClampTime(f32 value) const;
    // Brings m_starts up to the polygons' present vertex counts.
    void IndexChain() const;

    // Where each polygon's points start in the chain, less m_starts.front()
    // (a push at the front starts below it), and where the last one's end;
    // read as of Polygon2d::ChainedCountEdits() == m_indexedAt. A point is
    // then found by a binary search, not by a walk through the polygons
    // before it.
    mutable std::deque<i64> m_starts;
    mutable i64 m_end = 0;
    mutable u64 m_indexedAt = 0;
};

}  // namespace varrow_misc

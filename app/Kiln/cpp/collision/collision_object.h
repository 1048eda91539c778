// Collision objects: the collision shape of one game object (an axis-aligned
// box, a circle or a line segment) placed at its position plus an offset
// that turns with its angle, and the intersection and containment tests
// between two objects' world shapes.
//
// Unique ids come from one process-wide counter starting at 0x80000000
// (-2147483648) and are never reused. Touching counts as intersecting.
#pragma once
#include <vector>

#include "app/Kiln/cpp/game/game_object.h"
#include "app/Kiln/cpp/tiles/tile_world_base.h"

namespace kiln {

enum CollisionShapeKind : i32 {
    kCollisionShapeNone = -1,
    kCollisionShapeBox = 0,
    kCollisionShapeCircle = 1,
    kCollisionShapeSegment = 2,
};

struct Vec2 {
    f32 x = 0, y = 0;
};

// Segment against segment: false when the directions are parallel within
// 1e-6 (collinear segments included); ends count.
bool SegmentsIntersect(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1);
// The segment crosses an edge of the box (a segment wholly inside does not).
bool SegmentIntersectsAabb(Vec2 boxMin, Vec2 boxMax, Vec2 start, Vec2 end);
// The segment comes within the radius of the centre, boundary included.
bool SegmentIntersectsCircle(Vec2 start, Vec2 end, Vec2 centre, f32 radius);

class CollisionObject : public common::StrongHandledObject<CollisionObject> {
public:
    CollisionObject();

    void SetAABB(f32 width, f32 height);
    void SetCircle(f32 radius);
    void SetSegment(Vec2 start, Vec2 end);
    void SetPos(f32 x, f32 y) { m_pos = {x, y}; }
    void SetOffset(f32 x, f32 y) { m_offset = {x, y}; }
    void SetVel(f32 x, f32 y) { m_vel = {x, y}; }
    void SetMass(f32 m) { m_mass = m; }
    void SetAngle(f32 a) { m_angle = a; }
    void SetGameObject(GameObject* object)
    {
        if (object != m_gameObject.Get()) m_gameObject = object;
    }
    void SetIgnoreEntryCount(i32 n) { m_ignoreEntries = n; }
    void SetEnabled(bool on) { m_flags = on ? (m_flags & ~1) : (m_flags | 1); }

    i32 GetKind() const { return m_kind; }
    i32 GetUniqueId() const { return m_uniqueId; }
    GameObject* GetGameObject() const { return m_gameObject.Get(); }
    bool IsEnabled() const { return (m_flags & 1) == 0; }
    i32 GetIgnoreEntryCount() const { return m_ignoreEntries; }
    Vec2 GetPos() const { return m_pos; }
    Vec2 GetOffset() const { return m_offset; }
    Vec2 GetVel() const { return m_vel; }
    f32 GetMass() const { return m_mass; }
    f32 GetAngle() const { return m_angle; }
    Vec2 GetParamA() const { return m_a; }
    Vec2 GetParamB() const { return m_b; }
    const Float4& GetWorldShape() const { return m_world; }
    Vec2 GetWorldPos() const { return m_worldPos; }
    Vec2 GetBoundsMin() const { return m_boundsMin; }
    Vec2 GetBoundsMax() const { return m_boundsMax; }

    // World position, shape and bounds from position, offset and angle.
    void UpdateWorldShape();
    void ClearCollisions() { m_collided.clear(); }
    void AddCollision(const CollisionObject& other) { m_collided.push_back(other.m_uniqueId); }
    bool HasCollisionWith(const CollisionObject& other) const;
    bool HasCollided() const { return !m_collided.empty(); }
    size_t GetCollidedCount() const { return m_collided.size(); }
    void ConsumeIgnoreEntry() { m_ignoreEntries = m_ignoreEntries > 0 ? m_ignoreEntries - 1 : 0; }
    // Drops the game object, frees the collided list and disables the object.
    void Release();

    // The tables' tests by the two kinds; an object without a shape meets
    // nothing (false).
    static bool Intersect(const CollisionObject& first, const CollisionObject& second);
    // The second shape lies inside the first (boundaries inside).
    static bool Inside(const CollisionObject& first, const CollisionObject& second);

private:
    Vec2 m_a;
    Vec2 m_b;
    Float4 m_world;
    Vec2 m_pos;
    Vec2 m_offset;
    Vec2 m_vel;
    Vec2 m_worldPos;
    Vec2 m_boundsMin;
    Vec2 m_boundsMax;
    f32 m_mass = 1.0f;
    f32 m_angle = 0;
    common::StrongHandle<GameObject> m_gameObject;
    i32 m_kind = kCollisionShapeNone;
    i32 m_uniqueId;
    i32 m_ignoreEntries = 0;
    i32 m_flags = 0;
    std::vector<i32> m_collided;
};

}  // namespace kiln

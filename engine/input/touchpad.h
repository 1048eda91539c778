// orm::Touchpad_c: up to six touch points with their phases and a list of
// screen regions; orm::VirtualTouchpad_c makes one touch point out of the
// left mouse button.
#pragma once
#include "engine/core/array.h"
#include "engine/core/rectangle.h"
#include "engine/core/types.h"

namespace orm {

class Mouse_c;

enum TouchPhase_e : i32 { kTouchNew = 0, kTouchBegan = 1, kTouchEnded = 2, kTouchHeld = 3 };

struct TouchPoint_s {
    i32 phase = kTouchNew;
    i32 id = 0;
    f32 x = 0.0f, y = 0.0f;
    f32 startX = 0.0f, startY = 0.0f;
    f32 dx = 0.0f, dy = 0.0f;
    f32 heldTime = 0.0f;
    u8 inRegion = 0;  // began inside one of the regions
    f32 prevX = 0.0f, prevY = 0.0f;
    u8 updated = 0;   // a position was supplied since the last update
};

// Receives, every update, the positions of the active points (the start
// position of a point that just began).
class TouchGestureReader_i {
public:
    virtual ~TouchGestureReader_i() = default;
    virtual void OnTouch(f32 x, f32 y) = 0;
};

class Touchpad_c {
public:
    static constexpr i32 kMaxPoints = 6;

    virtual ~Touchpad_c() = default;
    virtual void Update(f32 dt);
    virtual void Clear() { pointCount = 0; }

    // Supplies the position of a touch this update; a new id starts a point
    // (ignored when six are active).
    void AddPoint(i32 id, f32 x, f32 y);
    void AddRegion(const Rectangle_c& region) { regions.PushBack(region); }
    // Points neither ended nor begun inside a region.
    i32 CountActivePoints() const;
    // Some active point lies within [min, max] on both axes.
    bool AnyPointInside(f32 minX, f32 minY, f32 maxX, f32 maxY) const;

    // The gesture readers the update feeds (not owned; the input system's list).
    void SetGestureReaders(const Array<TouchGestureReader_i*>* readers) { m_readers = readers; }

    i32 pointCount = 0;
    TouchPoint_s points[kMaxPoints];
    Array<Rectangle_c> regions;
    f32 width = 1.0f, height = 1.0f;
    f32 scaleX = 1.0f, scaleY = 1.0f;
    f32 offsetX = 0.0f, offsetY = 0.0f;

private:
    const Array<TouchGestureReader_i*>* m_readers = nullptr;
};

class VirtualTouchpad_c : public Touchpad_c {
public:
    explicit VirtualTouchpad_c(const Mouse_c* const* mouse) : m_mouse(mouse) {}
    void Update(f32 dt) override;

    i32 currentId = 0;
    i32 idCounter = 0;

private:
    const Mouse_c* const* m_mouse;  // the input system's mouse slot
};

}  // namespace orm

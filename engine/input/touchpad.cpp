/*
 * Tracks touch points through their phases. AddPoint supplies a position per id each frame. Update
 * then advances phases, computes per-update deltas, removes points that stayed unsupplied after
 * ending, and feeds active positions to the gesture readers. A point that begins inside a region
 * is marked and excluded from the counts, queries and readers. VirtualTouchpad_c clears its points
 * and rebuilds one from the left mouse button on each update.
 */
#include "engine/input/touchpad.h"

#include "engine/input/mouse.h"

namespace orm {

void Touchpad_c::AddPoint(i32 id, f32 x, f32 y) {
    // Raw coordinates are mapped before matching and region tests; e.g. x 100 with scaleX 0.5 and
    // offsetX 10 becomes 60.
    x = x * scaleX + offsetX;
    y = y * scaleY + offsetY;
    TouchPoint_s* point = nullptr;
    // A repeated id updates its existing point rather than adding one.
    for (i32 i = 0; i < pointCount; ++i)
        if (points[i].id == id) point = &points[i];
    if (!point) {
        // A new id beyond kMaxPoints is dropped silently.
        if (pointCount >= kMaxPoints) return;
        point = &points[pointCount++];
        *point = TouchPoint_s();
        point->id = id;
        point->startX = point->prevX = x;
        point->startY = point->prevY = y;
        // Region membership is decided once, at the start position, and sticks even if the point
        // moves out.
        for (const Rectangle_c& region : regions) {
            if (region.ContainsPoint(x, y)) {
                point->inRegion = 1;
                break;
            }
        }
    }
    point->x = x;
    point->y = y;
    point->updated = 1;
}

void Touchpad_c::Update(f32 dt) {
    for (i32 i = 0; i < pointCount;) {
        TouchPoint_s& p = points[i];
        // Deltas are against the previous update's position, so a point not supplied this time
        // gets zero.
        p.dx = p.x - p.prevX;
        p.dy = p.y - p.prevY;
        p.prevX = p.x;
        p.prevY = p.y;
        // New becomes Began on its first update, then Held while accumulating dt. An unsupplied
        // point becomes Ended, and one still unsupplied at the next update is removed.
        if (p.updated) {
            if (p.phase == kTouchNew) {
                p.phase = kTouchBegan;
            } else {
                p.phase = kTouchHeld;
                p.heldTime += dt;
            }
            p.updated = 0;
        } else if (p.phase == kTouchEnded) {
            // The last point moves into this place and is handled next.
            points[i] = points[--pointCount];
            continue;
        } else {
            p.phase = kTouchEnded;
        }
        ++i;
    }
    // Without readers, only the points' state is advanced.
    if (!m_readers) return;
    for (TouchGestureReader_i* reader : *m_readers) {
        for (i32 i = 0; i < pointCount; ++i) {
            const TouchPoint_s& p = points[i];
            if (p.phase == kTouchEnded || p.inRegion) continue;
            if (p.phase == kTouchBegan)
                reader->OnTouch(p.startX, p.startY);
            else
                reader->OnTouch(p.x, p.y);
        }
    }
}

// Counts the same points the readers receive: those that are Began or Held and outside every
// region.
i32 Touchpad_c::CountActivePoints() const {
    i32 n = 0;
    for (i32 i = 0; i < pointCount; ++i)
        if (points[i].phase != kTouchEnded && !points[i].inRegion) ++n;
    return n;
}

bool Touchpad_c::AnyPointInside(f32 minX, f32 minY, f32 maxX, f32 maxY) const {
    for (i32 i = 0; i < pointCount; ++i) {
        const TouchPoint_s& p = points[i];
        if (p.phase == kTouchEnded || p.inRegion) continue;
        if (minX <= p.x && p.x <= maxX && minY <= p.y && p.y <= maxY) return true;
    }
    return false;
}

void VirtualTouchpad_c::Update(f32 dt) {
    Clear();
    const Mouse_c* mouse = m_mouse ? *m_mouse : nullptr;
    // pressed marks a new press, so each press gets a fresh id while down keeps supplying the held
    // position.
    if (mouse && mouse->pressed[kMouseLeft]) currentId = idCounter++;
    if (mouse && mouse->down[kMouseLeft])
        AddPoint(currentId, static_cast<f32>(mouse->x), static_cast<f32>(mouse->y));
    Touchpad_c::Update(dt);
}

}  // namespace orm

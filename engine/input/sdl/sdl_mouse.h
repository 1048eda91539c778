// The mouse on SDL: the window pump's motion and wheel events keep the live
// position and the motion and wheel since the last poll; button events wait
// in a queue, of which each poll takes the changes it can report. A button
// changes at most once a poll, so a click quicker than a frame reads down for
// one poll and up on the next, and several quick clicks become as many
// presses over the following polls. The wheel counts 120 a notch.
// ClipCursor confines the cursor to a rectangle of the window through SDL's
// mouse rectangle: on X11 (XFixes pointer barriers) and Windows; window
// systems without confinement (Wayland without the pointer-constraints
// protocol) leave the cursor free, and SDL still keeps the positions it
// reports inside the rectangle.
#pragma once
#include <vector>

#include "engine/input/mouse.h"

namespace orm {

class SdlMouse_c : public Mouse_c {
public:
    static constexpr size_t kMaxQueued = 256;

    SdlMouse_c() { m_queue.reserve(16); }

    // Client pixels of the game's window, right and bottom exclusive; right
    // or bottom 0 releases the cursor.
    void ClipCursor(i32 left, i32 top, i32 right, i32 bottom) override;
    bool PollDevice() override;
    void SetAcquired(bool acquired) override;

    void OnMotion(i32 cx, i32 cy, i32 relX, i32 relY);
    // button: 0 left, 1 right, 2 middle; (cx, cy) where it happened.
    void OnButton(i32 button, bool isDown, i32 cx, i32 cy);
    void OnWheel(f32 notches);
    void SetPosition(i32 cx, i32 cy) {
        liveX = cx;
        liveY = cy;
    }
    // Focus went away: every button goes up.
    void ReleaseAll();

    i32 liveX = 0, liveY = 0;
    f32 motionX = 0.0f, motionY = 0.0f, wheelSum = 0.0f;

private:
    struct Queued_s {
        u8 button;
        u8 down;
        i32 x, y;
    };
    void Enqueue(const Queued_s& q);

    std::vector<Queued_s> m_queue;
    u8 m_latest[3] = {0, 0, 0};    // after every queued event
    u8 m_reported[3] = {0, 0, 0};  // as the last poll reported
};

}  // namespace orm

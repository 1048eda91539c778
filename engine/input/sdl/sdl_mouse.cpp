/*
 * Feeds SDL window events into the engine mouse state. The motion, wheel and button callbacks
 * update the live position and accumulators. Button changes wait in a bounded queue until
 * PollDevice publishes them into the Mouse_c fields x, y, down, dx, dy, wheel and wheelSteps.
 * ReleaseAll and SetAcquired(true) reset the button state, and SetAcquired(true) also drops queued
 * events and pending motion. ClipCursor goes through the window singleton's native handle and does
 * nothing without one.
 */
#include "engine/input/sdl/sdl_mouse.h"

#include <SDL.h>

#include "engine/core/float_to_int.h"
#include "engine/window/gfx_window.h"

namespace orm {

void SdlMouse_c::ClipCursor(i32 left, i32 top, i32 right, i32 bottom) {
    GfxWindow_c* window = GfxWindow_c::Get();
    SDL_Window* native = window ? static_cast<SDL_Window*>(window->GetHandle()) : nullptr;
    if (!native) return;
    // An empty or inverted rectangle releases the confinement instead of setting one; e.g. (10,
    // 10, 10, 50) has zero width and releases.
    if (right == 0 || bottom == 0 || right <= left || bottom <= top) {
        SDL_SetWindowMouseRect(native, nullptr);
        return;
    }
    // SDL_Rect takes width and height, so (10, 20, 110, 70) becomes a 100 by 50 rectangle at (10,
    // 20).
    const SDL_Rect rect{left, top, right - left, bottom - top};
    SDL_SetWindowMouseRect(native, &rect);
}

void SdlMouse_c::OnMotion(i32 cx, i32 cy, i32 relX, i32 relY) {
    liveX = cx;
    liveY = cy;
    // Relative motion sums over every event until PollDevice hands it out and zeroes it.
    motionX += static_cast<f32>(relX);
    motionY += static_cast<f32>(relY);
}

void SdlMouse_c::Enqueue(const Queued_s& q) {
    // At kMaxQueued the history collapses: only buttons whose latest state differs from the
    // reported one get an event, placed at the live cursor, so at most three entries remain before
    // q is added.
    if (m_queue.size() >= kMaxQueued) {
        // Too far behind: each button jumps to its latest state.
        m_queue.clear();
        for (u8 b = 0; b < 3; ++b)
            if (m_latest[b] != m_reported[b]) m_queue.push_back({b, m_latest[b], liveX, liveY});
    }
    m_queue.push_back(q);
}

void SdlMouse_c::OnButton(i32 button, bool isDown, i32 cx, i32 cy) {
    liveX = cx;
    liveY = cy;
    // The position updates even for buttons outside 0..2; only their state is ignored.
    if (button < 0 || button >= 3) return;
    m_latest[button] = isDown ? 1 : 0;
    Enqueue({static_cast<u8>(button), static_cast<u8>(isDown ? 1 : 0), cx, cy});
}

// Fractions of a notch are kept, so partial notches accumulate until the next poll.
void SdlMouse_c::OnWheel(f32 notches) { wheelSum += notches * static_cast<f32>(kWheelNotch); }

void SdlMouse_c::ReleaseAll() {
    for (u8 b = 0; b < 3; ++b) {
        // Only held buttons get an up event, so a second call queues nothing.
        if (!m_latest[b]) continue;
        m_latest[b] = 0;
        Enqueue({b, 0, liveX, liveY});
    }
}

bool SdlMouse_c::PollDevice() {
    u8 changed[3] = {0, 0, 0};
    size_t taken = 0;
    // Events are taken in order, and one matching the reported state is consumed with no effect. A
    // second change to a button already changed this poll stops the scan, leaving it and
    // everything after for later. E.g. with the queue down L, up L, down R, only down L is taken
    // and R waits behind L's release.
    for (; taken < m_queue.size(); ++taken) {
        const Queued_s& q = m_queue[taken];
        if (m_reported[q.button] == q.down) continue;
        if (changed[q.button]) break;
        changed[q.button] = 1;
        m_reported[q.button] = q.down;
    }
    // While button events wait, the position is where the last one taken
    // happened, so that a click lands where it was made.
    if (taken < m_queue.size() && taken > 0) {
        x = m_queue[taken - 1].x;
        y = m_queue[taken - 1].y;
    } else {
        x = liveX;
        y = liveY;
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(taken));
    for (i32 i = 0; i < 3; ++i) down[i] = m_reported[i];
    dx = motionX;
    dy = motionY;
    wheel = wheelSum;
    motionX = motionY = wheelSum = 0.0f;
    // The wheel's sign also shows as the pseudo-buttons for one poll.
    down[kMouseWheelUp] = wheel > 0.0f ? 1 : 0;
    down[kMouseWheelDown] = wheel < 0.0f ? 1 : 0;
    // Truncation is toward zero, and because wheelSum was zeroed above, the remainder is lost
    // rather than carried: 1.5 steps gives 1, -1.5 gives -1.
    wheelSteps = TruncateToInt(wheel / static_cast<f32>(kWheelStep));
    return true;
}

void SdlMouse_c::SetAcquired(bool acquired) {
    // Losing acquisition changes nothing; gaining it discards everything queued or accumulated
    // before.
    if (!acquired) return;
    ClearState();
    m_queue.clear();
    for (i32 i = 0; i < 3; ++i) m_latest[i] = m_reported[i] = 0;
    motionX = motionY = wheelSum = 0.0f;
}

}  // namespace orm

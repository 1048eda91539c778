/*
 * Turns each frame's input value into a Command's down, edge, hold-time and auto-repeat state.
 * ClearStatus and Reset zero that state, and Reset also re-arms the wait for release. SetEnabled
 * keeps the disabling keys that the header's getters check.
 */
#include "app/Kiln/cpp/input/command.h"

#include <algorithm>
#include <cmath>

#include "engine/core/float_to_int.h"

namespace kiln {

Command::Command(const gmVariable& ownerValue, const gmVariable& functionValue, f32 thresholdValue, i32 delay,
                 i32 interval, bool wait)
    : owner(ownerValue),
      function(functionValue),
      threshold(thresholdValue),
      repeatDelay(delay),
      repeatInterval(interval),
      waitForRelease(wait),
      blocked(wait) {}

void Command::Update(f32 value, f32 scale) {
    const bool wasDown = down;
    const i32 prev = downCounter;
    down = pressed = released = repeat = false;
    downCounter = 0;
    analog = analogAbs = 0.0f;
    prevDownCounter = prev;
    const f32 a = std::fabs(value);
    // While blocked, every flag stays cleared. The first value at or below the threshold unblocks,
    // and only a later update can press.
    if (blocked) {
        // Nothing until the input has been let go once.
        blocked = a > threshold;
        return;
    }
    if (a > threshold) {
        down = true;
        downCounter = orm::TruncateToInt(static_cast<f32>(prev) + scale);
        analog = value;
        analogAbs = a;
    }
    pressed = down && !wasDown;
    released = wasDown && !down;
    // With delay 20, interval 5 and scale 1, a press sets the countdown to 20; the 21st update
    // held down fires repeat, then every 5th after that.
    if (repeatDelay != -1) {
        repeat = false;
        if (pressed) {
            repeatCountdown = repeatDelay;
        } else if (down) {
            repeatCountdown = orm::TruncateToInt(static_cast<f32>(repeatCountdown) - scale);
            if (repeatCountdown <= 0) {
                repeat = true;
                repeatCountdown = repeatInterval;
            }
        }
    }
}

void Command::ClearStatus() {
    down = pressed = released = repeat = false;
    downCounter = prevDownCounter = 0;
    analog = analogAbs = 0.0f;
}

void Command::Reset() {
    blocked = waitForRelease;
    ClearStatus();
}

void Command::SetEnabled(bool enabled, const std::string& key) {
    const auto it = std::find(disablers.begin(), disablers.end(), key);
    if (enabled) {
        if (it != disablers.end()) disablers.erase(it);
    } else if (it == disablers.end()) {
        disablers.push_back(key);
    }
}

}  // namespace kiln

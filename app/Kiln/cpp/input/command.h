// kiln::Command: turns one input value, fed once per frame, into the edges and
// timing states game logic asks for (down, up, pressed, released, auto-repeat,
// time held) above a threshold. Times count in 1/60 s units through the
// frame-step scale. Several parties can disable a command at once; a disabled
// command answers neutral values but keeps updating.
#pragma once
#include <string>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"
#include "script/gmVariable.h"

namespace kiln {

class Command : public common::StrongHandledObject<Command> {
public:
    Command(const gmVariable& owner, const gmVariable& function, f32 threshold, i32 repeatDelay, i32 repeatInterval,
            bool waitForRelease);

    // One update with the value; scale is the frame-step scale.
    void Update(f32 value, f32 scale);
    void ClearStatus();
    void Reset();
    // key: the disabling party's name.
    void SetEnabled(bool enabled, const std::string& key);
    bool IsEnabled() const { return disablers.empty(); }

    bool IsDown() const { return down && IsEnabled(); }
    bool IsUp() const { return !down && IsEnabled(); }
    bool IsPressed() const { return pressed && IsEnabled(); }
    bool IsReleased() const { return released && IsEnabled(); }
    bool IsRepeat() const { return (pressed || repeat) && IsEnabled(); }
    f32 GetAnalog() const { return IsEnabled() ? analog : 0.0f; }
    f32 GetAnalogAbs() const { return IsEnabled() ? analogAbs : 0.0f; }
    i32 GetDownCounter() const { return IsEnabled() ? downCounter : 0; }
    i32 GetDownCounterPrev() const { return IsEnabled() ? prevDownCounter : 0; }
    // True on the one update at which the hold time reaches n.
    bool IsPressedByCounter(i32 n) const { return downCounter >= n && prevDownCounter < n && IsEnabled(); }

    bool down = false;
    i32 downCounter = 0;
    i32 prevDownCounter = 0;
    bool pressed = false;
    bool released = false;
    bool repeat = false;
    f32 analog = 0.0f;
    f32 analogAbs = 0.0f;
    std::vector<std::string> disablers;
    gmVariable owner;     // kept alive by the script type's trace
    gmVariable function;  // likewise
    f32 threshold = 0.0f;
    i32 repeatDelay = -1;  // -1: no auto-repeat
    i32 repeatInterval = 0;
    i32 repeatCountdown = 0;
    bool waitForRelease = true;
    bool blocked = true;
};

}  // namespace kiln

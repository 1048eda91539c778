// Controllers for script: "Controller" (GM_Controller), a handle on one
// controller slot of the controller manager, and "ControllerUnion"
// (GM_Controller_Union), which asks all four slots. A Controller can be fed a
// frame of recorded input (SetPlayback, SetPlaybackBin); for the rest of that
// script-machine tick it answers from the fed frame instead of the devices.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

class gmMachine;

namespace framework {
class ControllerInput;
}

class GM_Controller : public common::StrongHandledObject<GM_Controller> {
public:
    static constexpr i32 kEntries = 86;

    // One action's fed state.
    struct Entry_s {
        u8 raw = 0;       // down in the fed frame
        u8 pressure = 0;  // 0..255
        u8 previous = 0;
        i32 framesDown = 0;
        i32 framesUp = 0;
        u8 held = 0;
        u8 pressed = 0;
        u8 released = 0;
        u8 toggle = 0;
    };

    explicit GM_Controller(i32 slotIndex) : slot(slotIndex) {}

    // The controller slot it reads (slots outside 0..3 read slot 0).
    framework::ControllerInput* Record() const;
    bool InPlayback(const gmMachine* machine) const;
    // Raw down state of every action k from bit (k mod 32) of the 16 bits.
    void SetRawButtons(u32 bits);
    // Each fed frame: counters, toggles and edges of every entry.
    void AdvanceSnapshot();

    i32 slot;
    i32 playbackStamp = -1;
    Entry_s entries[kEntries];
    f32 storedUD = 0.0f;
    f32 storedLR = 0.0f;
};

class GM_Controller_Union : public common::StrongHandledObject<GM_Controller_Union> {};

// The two script types, their K functions and the g_CONTROLLER_ constants.
void gmRegisterControllerLib(gmMachine* machine);
// Script shutdown: a recording in progress is finished.
void ReleaseControllerLib(gmMachine* machine);

#include "app/main/frame_input.h"

#include "app/Kiln/cpp/input/mouse_bind.h"
#include "engine/input/controller_manager.h"
#include "engine/input/keyboard_reader.h"

void UpdateApplicationInput(bool debugGuiHoldsMouse) {
    if (debugGuiHoldsMouse)
        ResetOverallScreenMouseState();
    else
        UpdateOverallScreenMouseState();
    framework::UpdateControllerMappings();
}

void EndApplicationFrameInput() { framework::StepKeyboardUnlockCountdown(); }

// The controller manager: two local players and four controller slots, each a
// framework::ControllerInput over its own action block. Script assigns devices
// to the players (ConfigureCouchCoopControls); every frame the manager keeps
// each player's pad map in step with the pad it holds, advances a pending key
// capture, updates both players and copies them into controller slots 0 and 1.
// In an online session the lockstep then writes each session player's input
// into its slot. The six blocks (players 0, 1, slots 0-3) are what the
// multiplayer code packs and unpacks.
#pragma once
#include "engine/core/array.h"
#include "engine/input/action_state.h"

namespace orm {
class Gamepad_c;
}

namespace framework {

class ControllerInput {
public:
    ControllerInput() = default;
    ControllerInput(const ControllerInput&) = delete;
    ControllerInput& operator=(const ControllerInput&) = delete;
    ~ControllerInput();

    bool IsConnected() const { return !disconnected; }
    bool IsActionDown(i32 id) const;
    bool IsActionPressed(i32 id) const;
    f32 GetActionReleased(i32 id) const;
    // Axis a: analog action 2a + 36 minus 2a + 35.
    f32 GetAxis(i32 axis) const;
    void FakeActionDown(i32 id);
    bool AnyButtonPressed() const;
    bool AnythingHeld() const;
    bool AnyKeyPressed() const;
    i32 GetKeyPressedRaw() const;
    bool IsKeyPressedRaw(i32 scanCode) const;
    bool AnyTouch() const;
    i32 GetMouseWheel() const;
    bool IsKeyboardEnabled() const { return block && block->keyboardEnabled; }
    bool HasMouseMapping() const { return block && block->mouseEnabled; }
    bool IsConfigurableController() const;
    bool IsPadAttached() const;
    i32 GetUserId() const;
    void GetKeyboardCodes(i32 id, orm::Array<i32>* out) const;
    void GetKeyboardCodesWithModifiers(i32 id, orm::Array<i32>* out) const;
    void GetMouseCodes(i32 id, orm::Array<i32>* out) const;
    void GetGamepadCodes(i32 id, orm::Array<i32>* out) const;
    void Rumble(bool large, f32 small);
    void SetColour(i32 r, i32 g, i32 b);
    void ResetColour();

    // Mapping operations act on the linked player when there is one.
    void StartMapping(i32 id);
    void StartMappingCompatibles(i32 id, const orm::Array<i32>& compatibles);
    // 0 while a capture is pending, 1 when the last one bound a key or a
    // button, 2 otherwise.
    i32 HasFinishedMapping() const;
    // device: 0 keyboard, 1 mouse, 3 pad.
    void MapAction(i32 id, i32 code, i32 device);
    void MapActionWithModifiers(i32 id, i32 code, u32 required, i32 device);
    void ClearKeyboardMappings(bool restore);
    void ClearMouseMappings(bool restore);
    void ClearGamepadMappings(bool restore);

    ControllerInput* MappingTarget() { return linkedPlayer ? linkedPlayer : this; }
    const ControllerInput* MappingTarget() const { return linkedPlayer ? linkedPlayer : this; }
    orm::Gamepad_c* GetPad() const { return block ? block->GetPad() : nullptr; }

    orm::InputActionState_c* block = nullptr;  // owned
    i32 index = 0;
    u8 disconnected = 0;
    u8 rumbleEnabled = 1;
    ControllerInput* linkedPlayer = nullptr;
    orm::MappingRequest_s* request = nullptr;  // owned; null when none is pending
    i32 lastResult = orm::kMapResultNone;
};

// Builds the players, the slots and their blocks once; later calls do nothing.
void InitControllers();
// Frees every block; the next InitControllers builds them again.
void ShutdownControllers();
// Per frame, from the application's update, before the script pass.
void UpdateControllerMappings();
// Controller slot 0..3 (any other index gives slot 0).
ControllerInput* GetControllerInput(i32 index);
// Player 0..1 (any other index gives player 0).
ControllerInput* GetPlayerInput(i32 index);
// Device assignment from a text such as "BOTH_PAD" or "KEYBOARDMOUSE_BOTH":
// one token per player (at most `count` and 2): BOTH (the next pad plus
// keyboard and mouse), PAD (the next pad), KEYBOARDMOUSE.
void ConfigureCouchCoopControls(const char* text, i32 count);
// The device-mode string of a player (0..3), "" when none.
const char* GetControllerMode(i32 index);
i32 GetMouseButtonCount();

// The six action blocks (players 0, 1, controller slots 0-3); null before
// InitControllers or for an index outside 0..5.
constexpr i32 kActionBlockCount = 6;
orm::InputActionState_c* GetActionBlock(i32 index);

}  // namespace framework

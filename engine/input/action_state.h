// orm::InputActionState_c: one player's or controller slot's actions. Three
// maps (gamepad, mouse, keyboard) and the devices the block may read turn,
// once per frame, into per-action state words (down, pressed, released,
// repeats, suppression) and analog values. Blocks pack into bit streams for
// the network, and a mapping request (capture) binds the next key or mouse
// button the player uses to an action.
#pragma once
#include "engine/core/array.h"
#include "engine/core/hash_map.h"
#include "engine/core/types.h"
#include "engine/input/action_map.h"

namespace orm {

class Gamepad_c;

// Digital state word bits.
enum : u32 {
    kActionDown = 0x001,
    kActionRaised = 0x002,  // some source is active in this update
    kActionWasDown = 0x004,
    kActionPressed = 0x008,
    kActionReleased = 0x010,
    kActionSuppressed = 0x020,  // reports nothing until released
    kActionUnknown = 0x080,     // the block does not hold the id
    kActionRepeatPress = 0x100,
    kActionRepeatRelease = 0x200,
    kActionRepeatPhase = 0x400,
};

inline bool ActionWordDown(u32 word) { return (word & (kActionDown | kActionRepeatPress)) != 0; }
inline bool ActionWordPressed(u32 word) { return (word & (kActionRepeatPhase | kActionPressed)) == kActionPressed; }
inline bool ActionWordReleased(u32 word) { return (word & (kActionRepeatRelease | kActionReleased)) != 0; }

struct AnalogActionState_s {
    u32 word = 0;  // only kActionSuppressed is used
    f32 value = 0.0f;
};

struct ActionRepeat_s {
    i32 initialDelay = 0;  // ms
    i32 interval = 0;      // ms
    i32 nextTime = 0;      // ms
    i32 action = 0;
};

// One analog field of a packed stream: the value's place between min and max
// in `bits` bits.
struct AnalogPackSpec_s {
    i32 action;
    f32 min;
    f32 max;
    u32 bits;
};

// Pad selectors.
enum : i32 { kPadSelectorFirstConnected = 4, kPadSelectorNone = 5 };

// Device types of mapping requests.
enum : i32 {
    kMapDeviceKeyboardOrMouse = 1,
    kMapDevicePad = 2,
    kMapDeviceKeyboard = 3,
    kMapDeviceMouse = 4,
    kMapDeviceAny = 5,
};
// Results of finished requests.
enum : i32 { kMapResultNone = 0, kMapResultPad = 2, kMapResultKey = 3, kMapResultMouse = 4 };

struct MappingRequest_s {
    i32 deviceType = kMapDeviceAny;
    i32 action = 0;
    u8 waitRelease = 1;
    i32 result = kMapResultNone;
    Array<i32> compatibles;  // empty: any other action may keep the input
};

class InputActionState_c {
public:
    InputActionState_c() = default;
    InputActionState_c(const InputActionState_c&) = delete;
    InputActionState_c& operator=(const InputActionState_c&) = delete;

    // Every field of the other block, map ids and repeat entries included.
    void CopyFrom(const InputActionState_c& other);

    void AddDigitalAction(i32 id, i32 initialDelayMs = 0, i32 intervalMs = 0);
    void AddAnalogAction(i32 id);
    u32 GetDigitalState(i32 id) const;
    AnalogActionState_s GetAnalogState(i32 id) const;
    void RaiseAction(i32 id);
    // Every action back to not down, not pressed, not released, value 0.
    void ClearActionStates();
    void SuppressAction(i32 id);
    bool HasDigitalAction(i32 id) const { return digital.Contains(id); }

    void SetGamepadMap(const InputToActionMap_c& map) { CopyMap(&gamepadMap, map); }
    void SetMouseMap(const InputToActionMap_c& map) { CopyMap(&mouseMap, map); }
    void SetKeyboardMap(const InputToActionMap_c& map) { CopyMap(&keyboardMap, map); }
    void RemoveKeyboardAndGamepadRows(i32 action);

    // The pad the selector picks, when it is connected.
    Gamepad_c* GetPad() const;

    // Digital, then analog.
    void Update();
    // Advances a mapping request by one frame (before the block's update);
    // true once it finished.
    bool AdvanceMapping(MappingRequest_s* request);

    bool IsDown(i32 id) const { return ActionWordDown(GetDigitalState(id)); }
    bool IsPressed(i32 id) const { return ActionWordPressed(GetDigitalState(id)); }
    bool IsReleased(i32 id) const { return ActionWordReleased(GetDigitalState(id)); }

    HashMap<i32, u32> digital;
    HashMap<i32, AnalogActionState_s> analog;
    i32 padSelector = kPadSelectorNone;
    u8 mouseEnabled = 0;
    u8 keyboardEnabled = 0;
    u8 touchEnabled = 0;
    Array<ActionRepeat_s> repeats;
    InputToActionMap_c gamepadMap;
    InputToActionMap_c mouseMap;
    InputToActionMap_c keyboardMap;

private:
    static void CopyMap(InputToActionMap_c* to, const InputToActionMap_c& from) {
        to->id = from.id;
        to->rows = from.rows;
    }
    void UpdateDigital();
    void UpdateAnalog();
    bool CaptureKey(MappingRequest_s* request);
    bool CaptureMouseButton(MappingRequest_s* request);
    // Binds the captured code to the request's action in the map; `found` are
    // the actions the code drove.
    void BindCapturedInput(MappingRequest_s* request, const Array<i32>& found, InputToActionMap_c* map, i32 code,
                           u32 modifiers);
};

// Writes, per digital id, 3 bits (pressed, down, released); per analog spec
// its quantised value; then the block's mouseEnabled bit. The array is
// cleared first and grown one word at a time. Returns the bits written
// before the trailing bit.
u32 PackActionStates(const i32* digitalIds, i32 digitalCount, const AnalogPackSpec_s* specs, i32 specCount,
                     const InputActionState_c& block, Array<u32>* out);
// Reads the same layout back into the block; fields past the end read 0.
void UnpackActionStates(const i32* digitalIds, i32 digitalCount, const AnalogPackSpec_s* specs, i32 specCount,
                        const u32* words, i32 wordCount, InputActionState_c* block);

}  // namespace orm

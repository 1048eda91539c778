/*
 * Keeps two player records and four controller-slot records in one static manager, each owning an
 * action block and at most one pending mapping request. InitControllers creates the blocks and
 * gives the player blocks their default maps. Once per frame, UpdateControllerMappings swaps each
 * player's pad map between the fixed and configurable layouts, advances any mapping request,
 * updates the block, then copies each player block into the controller slot of the same index.
 * ConfigureCouchCoopControls decides from a mode string which devices each player may read. The
 * query methods read the record's block or the input system's devices, and the mapping methods act
 * on the record MappingTarget returns.
 */
#include "engine/input/controller_manager.h"

#include <cstring>

#include "engine/core/string.h"
#include "engine/input/default_layouts.h"
#include "engine/input/input_system.h"

namespace framework {
namespace {

constexpr i32 kPlayers = 2;
constexpr i32 kSlots = 4;

struct Manager_s {
    ControllerInput players[kPlayers];
    ControllerInput controllers[kSlots];
    orm::String_c modes[kSlots];
    // A player's configurable pad rows while the player holds a pad that is
    // not configurable.
    orm::ActionMapRow_s saved[kPlayers][orm::InputToActionMap_c::kSavedRows];
    // Non-owning: InitControllers puts player i at index i and slot i at kPlayers + i, and the
    // records themselves delete the blocks.
    orm::InputActionState_c* blocks[kActionBlockCount] = {};
    bool initialised = false;
};

// A function-local static, so it is built on first use.
Manager_s& Manager() {
    static Manager_s manager;
    return manager;
}

orm::InputSystem_c* Input() { return orm::GetInputSystem(); }

// The returned block is owned by the record it is stored in, which deletes it in
// ShutdownControllers or its destructor.
orm::InputActionState_c* NewBlock() {
    auto* block = new orm::InputActionState_c();
    AddBuiltInActions(block);
    return block;
}

// The map a device number chooses: 0 keyboard, 1 mouse, 3 pad.
orm::InputToActionMap_c* MapOfDevice(orm::InputActionState_c* block, i32 device) {
    if (!block) return nullptr;
    // Device 2 and any other number give null, so MapAction and MapActionWithModifiers return
    // without changing anything.
    switch (device) {
        case 0: return &block->keyboardMap;
        case 1: return &block->mouseMap;
        case 3: return &block->gamepadMap;
        default: return nullptr;
    }
}

}  // namespace

// ShutdownControllers nulls both pointers after deleting them, so this later destructor run
// deletes nothing twice.
ControllerInput::~ControllerInput() {
    delete request;
    delete block;
}

bool ControllerInput::IsActionDown(i32 id) const { return block && block->IsDown(id); }
bool ControllerInput::IsActionPressed(i32 id) const { return block && block->IsPressed(id); }
f32 ControllerInput::GetActionReleased(i32 id) const { return block && block->IsReleased(id) ? 1.0f : 0.0f; }

f32 ControllerInput::GetAxis(i32 axis) const {
    if (!block) return 0.0f;
    // Axis n is analog action 2n+36 minus 2n+35; for axis 0 with action 36 at 0.75 and action 35
    // at 0, the result is 0.75.
    return block->GetAnalogState(2 * axis + 36).value - block->GetAnalogState(2 * axis + 35).value;
}

void ControllerInput::FakeActionDown(i32 id) {
    if (block) block->RaiseAction(id);
}

// Only mouse buttons 0 to 2 count, and only when the block has the mouse enabled; keys are not
// checked.
bool ControllerInput::AnyButtonPressed() const {
    if (const orm::Gamepad_c* pad = GetPad())
        if (pad->anyPressed) return true;
    const orm::Mouse_c* mouse = Input() ? Input()->GetMouse() : nullptr;
    return block && block->mouseEnabled && mouse && (mouse->pressed[0] || mouse->pressed[1] || mouse->pressed[2]);
}

bool ControllerInput::AnythingHeld() const {
    const orm::Gamepad_c* pad = GetPad();
    return pad && (pad->anyHeld || pad->anyAxis);
}

i32 ControllerInput::GetKeyPressedRaw() const {
    const orm::Keyboard_c* kb = Input() ? Input()->GetKeyboard() : nullptr;
    if (!kb) return 0;
    // Returns the lowest pressed code, so a pressed code 0 gives the same result as no key.
    for (i32 code = 0; code < orm::Keyboard_c::kKeys; ++code)
        if (kb->pressed[code]) return code;
    return 0;
}

bool ControllerInput::AnyKeyPressed() const { return GetKeyPressedRaw() != 0; }

bool ControllerInput::IsKeyPressedRaw(i32 scanCode) const {
    const orm::Keyboard_c* kb = Input() ? Input()->GetKeyboard() : nullptr;
    return kb && scanCode >= 0 && scanCode < orm::Keyboard_c::kKeys && kb->pressed[scanCode];
}

bool ControllerInput::AnyTouch() const {
    const orm::Touchpad_c* touch = Input() ? Input()->GetTouchpad() : nullptr;
    return touch && touch->CountActivePoints() > 0;
}

i32 ControllerInput::GetMouseWheel() const {
    const orm::Mouse_c* mouse = Input() ? Input()->GetMouse() : nullptr;
    return mouse ? mouse->wheelSteps : 0;
}

bool ControllerInput::IsConfigurableController() const {
    orm::Gamepad_c* pad = GetPad();
    return pad && pad->IsConfigurable();
}

bool ControllerInput::IsPadAttached() const {
    // The mode lookup uses this record's index, so a player record reads the mode of the slot with
    // its number.
    return GetPad() != nullptr || std::strcmp(GetControllerMode(index), "KEYBOARDMOUSE") == 0;
}

i32 ControllerInput::GetUserId() const {
    if (!GetPad() && std::strcmp(GetControllerMode(index), "KEYBOARDMOUSE") != 0) return 0;
    return index;
}

void ControllerInput::GetKeyboardCodes(i32 id, orm::Array<i32>* out) const {
    if (block && block->keyboardEnabled) block->keyboardMap.GetCodes(id, out);
}

void ControllerInput::GetKeyboardCodesWithModifiers(i32 id, orm::Array<i32>* out) const {
    if (block && block->keyboardEnabled) block->keyboardMap.GetCodesWithModifiers(id, out);
}

void ControllerInput::GetMouseCodes(i32 id, orm::Array<i32>* out) const {
    if (block && block->mouseEnabled) block->mouseMap.GetCodes(id, out);
}

void ControllerInput::GetGamepadCodes(i32 id, orm::Array<i32>* out) const {
    if (block && block->padSelector != orm::kPadSelectorNone) block->gamepadMap.GetCodes(id, out);
}

// Only the first motor is all or nothing; the second takes the given strength and the third is set
// to 0.
void ControllerInput::Rumble(bool large, f32 small) {
    orm::Gamepad_c* pad = GetPad();
    if (pad && rumbleEnabled) pad->SetRumble(large ? 1.0f : 0.0f, small, 0.0f);
}

void ControllerInput::SetColour(i32 r, i32 g, i32 b) {
    if (orm::Gamepad_c* pad = GetPad()) pad->SetColour(r, g, b);
}

void ControllerInput::ResetColour() {
    if (orm::Gamepad_c* pad = GetPad()) pad->ResetColour();
}

// A negative id cancels any pending request; a start while a request is pending is ignored, so the
// first request's action stands.
void ControllerInput::StartMapping(i32 id) {
    ControllerInput* target = MappingTarget();
    if (id < 0) {
        delete target->request;
        target->request = nullptr;
        return;
    }
    if (target->request) return;
    target->request = new orm::MappingRequest_s();
    target->request->deviceType = orm::kMapDeviceAny;
    target->request->action = id;
}

void ControllerInput::StartMappingCompatibles(i32 id, const orm::Array<i32>& compatibles) {
    ControllerInput* target = MappingTarget();
    // Read before StartMapping so that the compatibles of a request that was already pending are
    // not overwritten.
    const bool wasPending = target->request != nullptr;
    StartMapping(id);
    if (id >= 0 && !wasPending && target->request) target->request->compatibles = compatibles;
}

// Returns 0 while pending, 1 when the last finished request bound a key or mouse button, otherwise
// 2; a cancel leaves lastResult alone, so it then reports the earlier result.
i32 ControllerInput::HasFinishedMapping() const {
    const ControllerInput* target = MappingTarget();
    if (target->request) return 0;
    return target->lastResult == orm::kMapResultKey || target->lastResult == orm::kMapResultMouse ? 1 : 2;
}

void ControllerInput::MapAction(i32 id, i32 code, i32 device) {
    orm::InputToActionMap_c* map = MapOfDevice(MappingTarget()->block, device);
    if (!map) return;
    // Every existing row of the action in that map goes, so the action ends up with exactly this
    // one binding there.
    map->RemoveRows(id);
    map->AddRow(id, code, -1, 0, 0.0f);
}

void ControllerInput::MapActionWithModifiers(i32 id, i32 code, u32 required, i32 device) {
    orm::InputActionState_c* target = MappingTarget()->block;
    orm::InputToActionMap_c* map = MapOfDevice(target, device);
    if (!map) return;
    target->RemoveKeyboardAndGamepadRows(id);
    // A modifier key excludes every modifier but its own, so binding LControl still fires while
    // Ctrl is held; other keys exclude all modifiers they do not require, and with none required
    // nothing is excluded, so they fire whatever modifiers are held.
    u32 excluded;
    if (code == orm::kScanLControl || code == orm::kScanRControl)
        excluded = orm::kModAll & ~orm::kModCtrl;
    else if (code == orm::kScanLAlt || code == orm::kScanRAlt)
        excluded = orm::kModAll & ~orm::kModAlt;
    else if (code == orm::kScanLShift || code == orm::kScanRShift)
        excluded = orm::kModAll & ~orm::kModShift;
    else
        excluded = required ? (orm::kModAll & ~required) : 0;
    map->AddRowWithModifiers(id, code, -1, required, excluded, 0);
}

void ControllerInput::ClearKeyboardMappings(bool restore) {
    if (orm::InputActionState_c* target = MappingTarget()->block)
        target->SetKeyboardMap(restore ? DefaultKeyboardMap() : EmptyActionMap());
}

void ControllerInput::ClearMouseMappings(bool restore) {
    if (orm::InputActionState_c* target = MappingTarget()->block)
        target->SetMouseMap(restore ? DefaultMouseMap() : EmptyActionMap());
}

void ControllerInput::ClearGamepadMappings(bool restore) {
    orm::InputActionState_c* target = MappingTarget()->block;
    if (!target) return;
    if (!restore) {
        target->SetGamepadMap(EmptyActionMap());
        return;
    }
    // With no pad connected the fixed layout is restored.
    orm::Gamepad_c* pad = target->GetPad();
    target->SetGamepadMap(pad && pad->IsConfigurable() ? ConfigurableGamepadMap() : FixedGamepadMap());
}

void InitControllers() {
    Manager_s& m = Manager();
    // Runs once until ShutdownControllers clears the flag.
    if (m.initialised) return;
    for (i32 i = 0; i < kPlayers; ++i) {
        ControllerInput& p = m.players[i];
        p.block = NewBlock();
        p.index = i;
        delete p.request;
        p.request = nullptr;
        m.blocks[i] = p.block;
        // Only the first kPlayers slots are linked to a player; those are also the slots that get
        // player copies each update.
        m.controllers[i].linkedPlayer = &p;
    }
    for (i32 i = 0; i < kSlots; ++i) {
        ControllerInput& c = m.controllers[i];
        c.block = NewBlock();
        c.index = i;
        delete c.request;
        c.request = nullptr;
        m.blocks[kPlayers + i] = c.block;
    }
    // Only player blocks get default maps; slot blocks keep just the built-in actions until a copy
    // overwrites them.
    for (ControllerInput& p : m.players) p.block->SetKeyboardMap(DefaultKeyboardMap());
    for (ControllerInput& p : m.players) p.block->SetGamepadMap(FixedGamepadMap());
    for (ControllerInput& p : m.players) p.block->SetMouseMap(DefaultMouseMap());
    for (auto& buffer : m.saved)
        for (orm::ActionMapRow_s& row : buffer) row = orm::ActionMapRow_s();
    m.initialised = true;
}

void ShutdownControllers() {
    Manager_s& m = Manager();
    // n is chosen by which array this pointer names.
    for (ControllerInput* list : {m.players, m.controllers}) {
        const i32 n = list == m.players ? kPlayers : kSlots;
        for (i32 i = 0; i < n; ++i) {
            ControllerInput& c = list[i];
            delete c.request;
            c.request = nullptr;
            delete c.block;
            c.block = nullptr;
            c.linkedPlayer = nullptr;
            c.disconnected = 0;
            // The fields go back to their starting values so that InitControllers can run again on
            // the same records.
            c.rumbleEnabled = 1;
            c.lastResult = orm::kMapResultNone;
        }
    }
    for (orm::String_c& mode : m.modes) mode.Clear();
    for (auto*& block : m.blocks) block = nullptr;
    m.initialised = false;
}

void UpdateControllerMappings() {
    Manager_s& m = Manager();
    if (!m.initialised) return;
    for (i32 i = 0; i < kPlayers; ++i) {
        ControllerInput& p = m.players[i];
        orm::InputActionState_c* block = p.block;
        // With no pad the map is left as it is, so the saved rows stay until a configurable pad
        // returns.
        if (orm::Gamepad_c* pad = block->GetPad()) {
            if (!pad->IsConfigurable() && block->gamepadMap.id != orm::kMapFixedGamepad) {
                block->gamepadMap.SaveRows(m.saved[i]);
                block->SetGamepadMap(FixedGamepadMap());
            } else if (pad->IsConfigurable() && block->gamepadMap.id != orm::kMapConfigurableGamepad) {
                block->SetGamepadMap(ConfigurableGamepadMap());
                block->gamepadMap.RestoreRows(m.saved[i]);
            }
        }
        // The request advances before Update, as AdvanceMapping requires, so the new binding takes
        // effect in this frame's update.
        if (p.request && block->AdvanceMapping(p.request)) {
            p.lastResult = p.request->result;
            delete p.request;
            p.request = nullptr;
            // The menu directions follow the movement actions.
            block->gamepadMap.CopyRows(37, 18);
            block->gamepadMap.CopyRows(38, 19);
            block->gamepadMap.CopyRows(35, 16);
            block->gamepadMap.CopyRows(36, 17);
        }
        block->Update();
    }
    // Runs after every player update, so slots 0 and 1 get this frame's states and maps; slots 2
    // and 3 are not updated here.
    for (i32 i = 0; i < kPlayers; ++i) m.controllers[i].block->CopyFrom(*m.players[i].block);
}

ControllerInput* GetControllerInput(i32 index) {
    // An out-of-range index falls back to record 0 rather than null.
    return &Manager().controllers[index >= 0 && index < kSlots ? index : 0];
}

ControllerInput* GetPlayerInput(i32 index) { return &Manager().players[index >= 0 && index < kPlayers ? index : 0]; }

// For "PAD_KEYBOARDMOUSE" with count 2, player 0 gets pad 0 and player 1 keyboard and mouse;
// "BOTH_PAD" gives player 0 pad 0 plus keyboard and mouse and player 1 pad 1.
void ConfigureCouchCoopControls(const char* text, i32 count) {
    Manager_s& m = Manager();
    if (!m.initialised) return;
    for (i32 i = 0; i < kPlayers; ++i) {
        // Every device is turned off first, so a missing or unknown token leaves that player
        // reading nothing.
        for (orm::InputActionState_c* b : {m.players[i].block, m.controllers[i].block}) {
            b->padSelector = orm::kPadSelectorNone;
            b->keyboardEnabled = b->mouseEnabled = b->touchEnabled = 0;
        }
        m.modes[i].Clear();
    }
    i32 nextPad = 0;
    const char* p = text ? text : "";
    for (i32 i = 0; i < count && i < kPlayers; ++i) {
        if (i > 0) {
            p = std::strchr(p, '_');
            // Fewer tokens than count ends the parse; the players left over stay at the cleared
            // state.
            if (!p) break;
            ++p;
        }
        const char* end = std::strchr(p, '_');
        const orm::String_c token(p, end ? static_cast<int>(end - p) : static_cast<int>(std::strlen(p)));
        // An empty token, as between two underscores, matches no mode.
        const char* t = end == p ? "" : token.CStr();
        const bool both = std::strcmp(t, "BOTH") == 0;
        const bool pad = std::strcmp(t, "PAD") == 0;
        const bool keyboardMouse = std::strcmp(t, "KEYBOARDMOUSE") == 0;
        for (orm::InputActionState_c* b : {m.players[i].block, m.controllers[i].block}) {
            // Pads are handed out in token order; once nextPad reaches kPadSlots the player gets
            // no pad.
            if (both || pad) b->padSelector = nextPad < orm::InputSystem_c::kPadSlots ? nextPad : orm::kPadSelectorNone;
            if (both || keyboardMouse) b->keyboardEnabled = b->mouseEnabled = 1;
        }
        if (both || pad) ++nextPad;
        // Any token is stored, even one no mode matched, and GetControllerMode returns it.
        m.modes[i] = t;
    }
}

const char* GetControllerMode(i32 index) {
    // Only slots 0 and 1 are ever given a mode here; others read as empty.
    return index >= 0 && index < kSlots ? Manager().modes[index].CStr() : "";
}

i32 GetMouseButtonCount() { return orm::Mouse_c::kButtons; }

orm::InputActionState_c* GetActionBlock(i32 index) {
    // Null before InitControllers, after ShutdownControllers, or out of range.
    return index >= 0 && index < kActionBlockCount ? Manager().blocks[index] : nullptr;
}

}  // namespace framework

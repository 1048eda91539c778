/*
 * Per-frame action states are built from the action maps: Update runs UpdateDigital, which gathers
 * raises from keyboard, mouse, touch and pad rows, steps key repeat and then turns each word's
 * raised bit into down, pressed and released edges, and UpdateAnalog, which keeps for each analog
 * action the largest value any of its rows reports. Suppression hides an action's edges or value
 * until its input is let go. AdvanceMapping captures the next input to rebind an action, and the
 * pack functions write and read the states as a bit array whose order of fields both sides must
 * share.
 */
#include "engine/input/action_state.h"

#include "engine/core/bit_stream.h"
#include "engine/core/float_to_int.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"

namespace orm {
namespace {

InputSystem_c* Input() { return GetInputSystem(); }

// A key as the action maps see it: while text input has the keyboard (the
// reader's lock) no key is down, nor a key held since, until it is let go.
bool KeySeen(const Keyboard_c* kb, i32 scan) {
    // The range test also rejects the -1 of a row without a code.
    return kb && scan >= 0 && scan < Keyboard_c::kKeys && kb->down[scan] &&
           !framework::KeyboardReader.HidesFromActions(scan);
}

// Either-side modifiers of the keyboard as a row mask.
u32 KeyboardModifiers(const Keyboard_c* kb) {
    if (!kb) return 0;
    const bool alt = KeySeen(kb, kScanLAlt) || KeySeen(kb, kScanRAlt);
    const bool ctrl = KeySeen(kb, kScanLControl) || KeySeen(kb, kScanRControl);
    const bool shift = KeySeen(kb, kScanLShift) || KeySeen(kb, kScanRShift);
    return (alt ? kModAlt : 0u) | (ctrl ? kModCtrl : 0u) | (shift ? kModShift : 0u);
}

bool ModifiersAllow(const ActionMapRow_s& row, u32 m) {
    // A row requiring Ctrl (4) with every other modifier excluded passes for m = Ctrl and fails
    // for Ctrl plus Shift, since the Shift bit survives excluded & ~required & m; a row with
    // excluded 0 ignores extra modifiers.
    return (row.required & m) == row.required && (row.excluded & ~row.required & m) == 0;
}

bool InList(const Array<i32>& list, i32 id) { return list.Find(id) >= 0; }

// Blocks usually hold the same ids in the same places: the values are then
// copied slot by slot; otherwise the map is rebuilt.
template <typename V>
void CopyEntries(HashMap<i32, V>* to, const HashMap<i32, V>& from) {
    // Equal size and capacity is what lets the two iterations walk in the same order; any key that
    // differs sends the copy to the rebuild below.
    if (to->Size() == from.Size() && to->Capacity() == from.Capacity()) {
        auto t = to->begin();
        auto f = from.begin();
        for (; f != from.end(); ++f, ++t)
            if (t->Key() != f->Key()) break;
        if (f == from.end()) {
            t = to->begin();
            for (f = from.begin(); f != from.end(); ++f, ++t) t->Value() = f->Value();
            return;
        }
    }
    to->Clear();
    for (const auto& e : from) to->Insert(e.Key(), e.Value());
}

}  // namespace

void InputActionState_c::CopyFrom(const InputActionState_c& other) {
    // Copying onto itself would clear the maps before reading them on the rebuild path.
    if (this == &other) return;
    CopyEntries(&digital, other.digital);
    CopyEntries(&analog, other.analog);
    padSelector = other.padSelector;
    mouseEnabled = other.mouseEnabled;
    keyboardEnabled = other.keyboardEnabled;
    touchEnabled = other.touchEnabled;
    repeats = other.repeats;
    CopyMap(&gamepadMap, other.gamepadMap);
    CopyMap(&mouseMap, other.mouseMap);
    CopyMap(&keyboardMap, other.keyboardMap);
}

void InputActionState_c::AddDigitalAction(i32 id, i32 initialDelayMs, i32 intervalMs) {
    // An id already present is left alone, repeat setup included; a delay of 0 means the action
    // never repeats.
    if (!digital.Insert(id, 0u).inserted) return;
    if (initialDelayMs != 0) {
        ActionRepeat_s r;
        r.initialDelay = initialDelayMs;
        r.interval = intervalMs;
        r.nextTime = 0;
        r.action = id;
        repeats.PushBack(r);
    }
}

void InputActionState_c::AddAnalogAction(i32 id) { analog.Insert(id, AnalogActionState_s()); }

u32 InputActionState_c::GetDigitalState(i32 id) const {
    const u32* w = digital.Find(id);
    // An id that was never added reads as kActionUnknown rather than 0.
    return w ? *w : kActionUnknown;
}

AnalogActionState_s InputActionState_c::GetAnalogState(i32 id) const {
    const AnalogActionState_s* a = analog.Find(id);
    if (a) return *a;
    AnalogActionState_s unknown;
    unknown.word = kActionUnknown;
    return unknown;
}

void InputActionState_c::RaiseAction(i32 id) {
    // Only the raised bit is set here; down and the edges come from UpdateDigital's final pass,
    // and unknown ids are ignored.
    if (u32* w = digital.Find(id)) *w |= kActionRaised;
}

void InputActionState_c::ClearActionStates() {
    for (auto& e : digital) e.Value() = 0;
    // Every bit goes, suppression and the remembered down bit included, so a held input reads as a
    // fresh press next update.
    for (auto& e : analog) e.Value() = AnalogActionState_s{};
}

void InputActionState_c::SuppressAction(i32 id) {
    if (u32* w = digital.Find(id)) *w |= kActionSuppressed;
    if (AnalogActionState_s* a = analog.Find(id)) a->word |= kActionSuppressed;
}

void InputActionState_c::RemoveKeyboardAndGamepadRows(i32 action) {
    gamepadMap.RemoveRows(action);
    keyboardMap.RemoveRows(action);
}

Gamepad_c* InputActionState_c::GetPad() const {
    const InputSystem_c* input = Input();
    if (!input) return nullptr;
    Gamepad_c* pad = nullptr;
    // A selector in 0..kPadSlots-1 names a slot; the first-connected selector tries slots from 0
    // up to the connected count and takes the first slot that returns a pad.
    if (padSelector >= 0 && padSelector < InputSystem_c::kPadSlots) {
        pad = input->GetGamepad(padSelector);
    } else if (padSelector == kPadSelectorFirstConnected) {
        const i32 n = input->CountConnectedGamepads();
        for (i32 slot = 0; slot < n && !pad; ++slot) pad = input->GetGamepad(slot);
    }
    // A pad that is present but not connected reads as none.
    return pad && pad->connected ? pad : nullptr;
}

void InputActionState_c::Update() {
    UpdateDigital();
    UpdateAnalog();
}

void InputActionState_c::UpdateDigital() {
    InputSystem_c* input = Input();
    // With the keyboard off kb stays null, so the modifier mask is 0 for mouse rows too.
    const Keyboard_c* kb = input && keyboardEnabled ? input->GetKeyboard() : nullptr;
    const u32 m = KeyboardModifiers(kb);
    const bool primary = InputToActionMap_c::ConfirmOnPrimary();
    if (kb) {
        for (const ActionMapRow_s& row : keyboardMap.rows) {
            const i32 code = InputToActionMap_c::EffectiveCode(row, primary);
            // Keyboard rows go through the effective code and the modifier check; mouse rows below
            // use their code as written.
            if (KeySeen(kb, code) && ModifiersAllow(row, m)) RaiseAction(row.action);
        }
    }
    const Mouse_c* mouse = input && mouseEnabled ? input->GetMouse() : nullptr;
    if (mouse) {
        for (const ActionMapRow_s& row : mouseMap.rows)
            if (row.code >= 0 && row.code < Mouse_c::kButtons && mouse->down[row.code] && ModifiersAllow(row, m))
                RaiseAction(row.action);
    }
    const Touchpad_c* touch = input && touchEnabled ? input->GetTouchpad() : nullptr;
    // A touch anywhere on the touchpad stands in for the left button of mouse rows and ignores
    // modifiers.
    if (touch && touch->AnyPointInside(0.0f, 0.0f, touch->width, touch->height)) {
        for (const ActionMapRow_s& row : mouseMap.rows)
            if (row.code == kMouseLeft) RaiseAction(row.action);
    }
    if (const Gamepad_c* pad = GetPad()) {
        for (const ActionMapRow_s& row : gamepadMap.rows)
            if (pad->GetInputValue(InputToActionMap_c::EffectiveCode(row, primary)) > row.threshold)
                RaiseAction(row.action);
    }

    // The repeat step reads the down bit of the previous update. Up, it sets nextTime to now plus
    // the initial delay; down, each time now reaches nextTime it moves nextTime on by the interval
    // and fires a repeat press and a repeat release in turn. With delay 500 and interval 100, an
    // up update at 1000 sets 1500; an update at 1510 fires a press and sets 1610; one at 1620
    // fires a release. Between firings both flags are cleared, so each lasts one update.
    if (!repeats.IsEmpty()) {
        const i32 now = static_cast<i32>(InputSystem_c::GetTicks());
        for (i32 i = 0; i < repeats.Size();) {
            ActionRepeat_s& r = repeats[i];
            u32* w = digital.Find(r.action);
            if (!w) {
                // Entries whose action has left the digital map are removed, and i is not advanced
                // so the next entry is not skipped.
                repeats.EraseAt(i);
                continue;
            }
            if (*w & kActionDown) {
                if (now - r.nextTime < 0) {
                    *w &= ~(kActionRepeatPress | kActionRepeatRelease);
                } else {
                    r.nextTime = now + r.interval;
                    if (*w & kActionRepeatPhase)
                        *w = (*w & ~kActionRepeatPhase) | kActionRepeatRelease;
                    else
                        *w |= kActionRepeatPress | kActionRepeatPhase;
                }
            } else {
                r.nextTime = now + r.initialDelay;
                *w &= ~(kActionRepeatPress | kActionRepeatRelease | kActionRepeatPhase);
            }
            ++i;
        }
    }

    for (auto& e : digital) {
        // Down, pressed and released are rebuilt every update: a raised action is down and pressed
        // only when it was not down before; an action no longer raised but down before is released
        // once.
        u32 w = e.Value() & ~(kActionDown | kActionPressed | kActionReleased);
        if (w & kActionRaised) {
            if (!(w & kActionWasDown)) w |= kActionPressed | kActionWasDown;
            w = (w | kActionDown) & ~kActionRaised;
        } else if (w & kActionWasDown) {
            w = (w | kActionReleased) & ~kActionWasDown;
        }
        // While suppressed the three bits stay hidden; the flag clears only on an update where
        // none of them would be set, so a held input must be let go, its release update pass, and
        // then be pressed again.
        if (w & kActionSuppressed) {
            if (!(w & (kActionDown | kActionPressed | kActionReleased))) w &= ~kActionSuppressed;
            w &= ~(kActionDown | kActionPressed | kActionReleased);
        }
        e.Value() = w;
    }
}

void InputActionState_c::UpdateAnalog() {
    if (analog.IsEmpty()) return;
    // Values start from 0 each update so that raise can keep the largest one.
    for (auto& e : analog) e.Value().value = 0.0f;
    InputSystem_c* input = Input();
    auto raise = [this](i32 action, f32 v) {
        // Zero, negative and NaN values never raise an analog action.
        if (!(v > 0.0f)) return;  // values start at 0
        if (AnalogActionState_s* a = analog.Find(action))
            if (v > a->value) a->value = v;
    };
    const Keyboard_c* kb = input && keyboardEnabled ? input->GetKeyboard() : nullptr;
    if (kb) {
        const bool alt = (KeyboardModifiers(kb) & kModAlt) != 0;
        for (const ActionMapRow_s& row : keyboardMap.rows) {
            // Keyboard rows here use the row's own code and skip the modifier check, apart from
            // the Alt+Return case below.
            if (!KeySeen(kb, row.code)) continue;
            // Alt+Return belongs to the window (full screen), not to the game.
            if ((row.code == kScanReturn || row.code == kScanKeypadEnter) && alt) continue;
            raise(row.action, 1.0f);
        }
    }
    const Mouse_c* mouse = input && mouseEnabled ? input->GetMouse() : nullptr;
    if (mouse) {
        for (const ActionMapRow_s& row : mouseMap.rows)
            if (row.code >= 0 && row.code < Mouse_c::kButtons && mouse->down[row.code]) raise(row.action, 1.0f);
    }
    const Touchpad_c* touch = input && touchEnabled ? input->GetTouchpad() : nullptr;
    if (touch && touch->AnyPointInside(0.0f, 0.0f, touch->width, touch->height)) {
        for (const ActionMapRow_s& row : mouseMap.rows)
            if (row.code == kMouseLeft) raise(row.action, 1.0f);
    }
    if (const Gamepad_c* pad = GetPad()) {
        const bool primary = InputToActionMap_c::ConfirmOnPrimary();
        for (const ActionMapRow_s& row : gamepadMap.rows)
            raise(row.action, pad->GetInputValue(InputToActionMap_c::EffectiveCode(row, primary)));
    }
    for (auto& e : analog) {
        AnalogActionState_s& a = e.Value();
        // A suppressed analog action reads 0 while its inputs still give a value, and the flag
        // drops on the first update they give none.
        if (!(a.word & kActionSuppressed)) continue;
        if (a.value != 0.0f)
            a.value = 0.0f;
        else
            a.word &= ~kActionSuppressed;
    }
}

bool InputActionState_c::AdvanceMapping(MappingRequest_s* request) {
    InputSystem_c* input = Input();
    Keyboard_c* kb = input ? input->GetKeyboard() : nullptr;
    Mouse_c* mouse = input ? input->GetMouse() : nullptr;
    Gamepad_c* pad = GetPad();
    const i32 type = request->deviceType;
    // Each device type selects which of keyboard, mouse and pad may answer; keyboard-or-mouse and
    // any take both keyboard and mouse.
    const bool keys = type == kMapDeviceKeyboardOrMouse || type == kMapDeviceKeyboard || type == kMapDeviceAny;
    const bool buttons = type == kMapDeviceKeyboardOrMouse || type == kMapDeviceMouse || type == kMapDeviceAny;
    const bool pads = type == kMapDevicePad || type == kMapDeviceAny;
    // The flag is cleared on the first call that finds nothing of the allowed devices pressed;
    // until then the call returns false. Only mouse buttons 0 to 2 count here.
    if (request->waitRelease) {
        // The press that started the request must not be taken for the answer.
        request->waitRelease = 0;
        bool busy = pads && pad && pad->anyPressed;
        if (keys && kb && kb->AnyPressed(1)) busy = true;
        if (buttons && mouse && (mouse->pressed[0] || mouse->pressed[1] || mouse->pressed[2])) busy = true;
        if (busy) {
            request->waitRelease = 1;
            return false;
        }
    }
    const bool hasDevice = (keys && kb) || (buttons && mouse) || (pads && pad) ||
                           (type == kMapDeviceKeyboardOrMouse && (kb || mouse));
    // No device of the requested type finishes the request without setting a result.
    if (!hasDevice) return true;
    // Keys are tried before mouse buttons and the pad; a pad press only reports the result and
    // binds no row here.
    if (keys && kb && CaptureKey(request)) {
        request->result = kMapResultKey;
        return true;
    }
    if (buttons && mouse && CaptureMouseButton(request)) {
        request->result = kMapResultMouse;
        return true;
    }
    if (pads && pad && pad->anyPressed) {
        request->result = kMapResultPad;
        return true;
    }
    return false;
}

bool InputActionState_c::CaptureKey(MappingRequest_s* request) {
    const Keyboard_c* kb = Input()->GetKeyboard();
    i32 k = -1;
    // Keys are taken on release, the lowest scan code first, so the modifiers are still the ones
    // held with the key.
    for (i32 code = 0; code < Keyboard_c::kKeys && k < 0; ++code)
        if (kb->released[code]) k = code;
    if (k < 0) return false;
    // Escape ends capture without binding anything; AdvanceMapping still reports a key result.
    if (k == kScanEscape) return true;
    const u32 m = KeyboardModifiers(kb);
    Array<i32> found;
    keyboardMap.GetActionsForCodeWithModifiers(k, m, &found);
    BindCapturedInput(request, found, &keyboardMap, k, m);
    return true;
}

bool InputActionState_c::CaptureMouseButton(MappingRequest_s* request) {
    const Mouse_c* mouse = Input()->GetMouse();
    i32 code = -1;
    // Mouse buttons, unlike keys, are taken on press, the lowest button first.
    for (i32 c = 0; c < Mouse_c::kButtons && code < 0; ++c)
        if (mouse->pressed[c]) code = c;
    if (code < 0) return false;
    Array<i32> found;
    mouseMap.GetActionsForCode(code, &found);
    BindCapturedInput(request, found, &mouseMap, code, 0);
    return true;
}

// The request's action loses its configurable keyboard and mouse rows but keeps its pad rows.
// Other actions the input drove lose all their configurable rows in that map when the first
// compatible id is 0xFFFFFF, or when they are absent from a non-empty compatibles list; an empty
// list removes nothing. The new row has no alternate, requires the captured modifiers and excludes
// none, so more held modifiers still fire it.
void InputActionState_c::BindCapturedInput(MappingRequest_s* request, const Array<i32>& found,
                                           InputToActionMap_c* map, i32 code, u32 modifiers) {
    // Neither the actions the input drove nor the request's action sees the
    // captured input: they are suppressed until it is let go.
    for (i32 action : found) SuppressAction(action);
    SuppressAction(request->action);
    mouseMap.RemoveRows(request->action);
    keyboardMap.RemoveRows(request->action);
    if (!request->compatibles.IsEmpty()) {
        const bool anyConflict = request->compatibles[0] == 0xFFFFFF;
        for (i32 action : found)
            if (action != request->action && (anyConflict || !InList(request->compatibles, action)))
                map->RemoveRows(action);
    }
    map->AddRowWithModifiers(request->action, code, -1, modifiers, 0, 0);
}

namespace {

// Bits least significant first, into an array sized for them up front.
class BitAppender {
public:
    BitAppender(Array<u32>* out, u32 totalBits) : m_out(out) {
        m_out->Clear();
        // The array holds whole words: 70 bits take 3 words, all zeroed before writing.
        m_out->Resize(static_cast<i32>((totalBits + 31) / 32));
        for (u32& w : *m_out) w = 0;
    }
    void Write(u32 value, u32 bits) {
        WriteBits(value, bits, m_offset, m_out->Data());
        m_offset += bits;
    }
    u32 Offset() const { return m_offset; }

private:
    Array<u32>* m_out;
    u32 m_offset = 0;
};

class BitSource {
public:
    BitSource(const u32* words, i32 count) : m_words(words), m_count(count) {}
    u32 Read(u32 bits) {
        u32 v = 0;
        for (u32 i = 0; i < bits; ++i, ++m_offset) {
            const u32 word = m_offset >> 5;
            // Bits past the end of the words, or with no words at all, read as 0.
            if (m_words && word < static_cast<u32>(m_count) && ((m_words[word] >> (m_offset & 31)) & 1u)) v |= 1u << i;
        }
        return v;
    }

private:
    const u32* m_words;
    i32 m_count;
    u32 m_offset = 0;
};

// Limiting to 31 keeps 1 << bits defined for a 32-bit value.
u32 Clamp31(u32 bits) { return bits > 31 ? 31 : bits; }

// trunc((value - min) / (max - min) x M) in single precision, limited to -M..M,
// as its low bits.
u32 Quantise(f32 value, const AnalogPackSpec_s& spec) {
    const u32 bits = Clamp31(spec.bits);
    // Zero bits give a maxQ of 0, so every value quantises to 0.
    const i32 maxQ = static_cast<i32>((u32{1} << bits) - 1);
    const f32 ratio = (value - spec.min) / (spec.max - spec.min);
    // With 8 bits, min 0 and max 1, the value 0.5 gives 0.5 x 255 = 127.5, truncated to 127.
    i32 q = TruncateToInt(static_cast<f64>(ratio * static_cast<f32>(maxQ)));
    if (q > maxQ) q = maxQ;
    if (q < -maxQ) q = -maxQ;
    return static_cast<u32>(q) & static_cast<u32>(maxQ);
}

}  // namespace

u32 PackActionStates(const i32* digitalIds, i32 digitalCount, const AnalogPackSpec_s* specs, i32 specCount,
                     const InputActionState_c& block, Array<u32>* out) {
    // Three bits per digital action, each spec's bits, and one for the mouse flag: four digital
    // ids and specs of 8 and 10 bits give 12 + 18 + 1 = 31 bits, one word.
    u32 total = 3 * static_cast<u32>(digitalCount > 0 ? digitalCount : 0) + 1;
    for (i32 i = 0; i < specCount; ++i) total += Clamp31(specs[i].bits);
    BitAppender bits(out, total);
    for (i32 i = 0; i < digitalCount; ++i) {
        const u32 w = block.GetDigitalState(digitalIds[i]);
        // Bit 0 is pressed, bit 1 down and bit 2 released, the order UnpackActionStates reads
        // back.
        bits.Write((ActionWordPressed(w) ? 1u : 0u) | (ActionWordDown(w) ? 2u : 0u) | (ActionWordReleased(w) ? 4u : 0u), 3);
    }
    for (i32 i = 0; i < specCount; ++i)
        bits.Write(Quantise(block.GetAnalogState(specs[i].action).value, specs[i]), Clamp31(specs[i].bits));
    // The returned count stops before the mouse flag, 30 in the example above.
    const u32 written = bits.Offset();
    bits.Write(block.mouseEnabled ? 1u : 0u, 1);
    return written;
}

void UnpackActionStates(const i32* digitalIds, i32 digitalCount, const AnalogPackSpec_s* specs, i32 specCount,
                        const u32* words, i32 wordCount, InputActionState_c* block) {
    // Fields are read in the order Pack writes them, so both sides need the same ids and specs in
    // the same order.
    BitSource bits(words, wordCount);
    for (i32 i = 0; i < digitalCount; ++i) {
        const u32 v = bits.Read(3);
        // Ids missing from the block still consume their three bits, keeping later fields aligned.
        if (u32* w = block->digital.Find(digitalIds[i])) {
            *w &= ~(kActionDown | kActionPressed | kActionReleased);
            *w |= ((v & 1u) ? kActionPressed : 0u) | ((v & 2u) ? kActionDown : 0u) | ((v & 4u) ? kActionReleased : 0u);
        }
    }
    for (i32 i = 0; i < specCount; ++i) {
        const AnalogPackSpec_s& spec = specs[i];
        const u32 n = Clamp31(spec.bits);
        const u32 q = bits.Read(n);
        const f32 maxQ = static_cast<f32>((u32{1} << n) - 1);
        if (AnalogActionState_s* a = block->analog.Find(spec.action)) {
            // The analog word is cleared, suppression included.
            a->word = 0;
            // With 8 bits, min 0 and max 1, a stored 127 comes back as 127 / 255, about 0.498; a
            // zero-bit spec always gives min.
            a->value = maxQ > 0.0f ? spec.min + (spec.max - spec.min) * static_cast<f32>(q) / maxQ : spec.min;
        }
    }
    // The mouse flag is the last bit, after all analog fields.
    block->mouseEnabled = bits.Read(1) ? 1 : 0;
}

}  // namespace orm

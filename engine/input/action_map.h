// orm::InputToActionMap_c: rows that bind device codes to action ids. A row's
// code is a DirectInput scan code (keyboard maps), a mouse code 0..4 (mouse
// maps) or a pad code 0..175 (gamepad maps); while the input system's
// confirmOnPrimary is 0 a row with an alternate code is read through it.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"

namespace orm {

// Modifier masks of rows.
enum : u32 { kModShift = 1, kModAlt = 2, kModCtrl = 4, kModAll = 7 };

// Map ids.
enum : u32 {
    kMapDefaultKeyboard = 0xFE7983CB,
    kMapDefaultMouse = 0x59DDA3D1,
    kMapFixedGamepad = 0x1D35E66E,
    kMapConfigurableGamepad = 0xE3F03D89,
    kMapEmpty = 0xA9A4A3FE,
};

struct ActionMapRow_s {
    i32 action = -1;
    i32 code = -1;
    i32 alternate = -1;  // -1: none
    u32 required = 0;    // modifiers that must be held
    u32 excluded = 0xFFFFFFFFu;  // modifiers that must not be held (the required ones aside)
    u8 fixed = 0;        // part of the default layout: never removed by remapping
    f32 threshold = 0.0f;  // a pad row fires above it

    bool SameAs(const ActionMapRow_s& o) const {
        return action == o.action && code == o.code && required == o.required && excluded == o.excluded &&
               fixed == o.fixed && threshold == o.threshold;
    }
};

class InputToActionMap_c {
public:
    static constexpr i32 kSavedRows = 32;

    InputToActionMap_c() = default;
    explicit InputToActionMap_c(u32 mapId) : id(mapId) {}
    virtual ~InputToActionMap_c() = default;

    // Append unless an equal row (all but the alternate code) is there;
    // returns the new or the existing row (valid until the next change).
    ActionMapRow_s* AddRow(i32 action, i32 code, i32 alternate, u8 fixed, f32 threshold);
    ActionMapRow_s* AddRowWithModifiers(i32 action, i32 code, i32 alternate, u32 required, u32 excluded, u8 fixed);
    ActionMapRow_s* AddRow(const ActionMapRow_s& row);
    // Removes the action's rows that are not fixed, keeping the others' order.
    void RemoveRows(i32 action);
    void RemoveAllRows() { rows.Clear(); }

    // The alternate code when confirm is not on primary and the row has one.
    static i32 EffectiveCode(const ActionMapRow_s& row);
    static i32 EffectiveCode(const ActionMapRow_s& row, bool primary) {
        return (!primary && row.alternate != -1) ? row.alternate : row.code;
    }
    static bool ConfirmOnPrimary();
    void GetCodes(i32 action, Array<i32>* out) const;
    // (required << 24) | code for each row of the action.
    void GetCodesWithModifiers(i32 action, Array<i32>* out) const;
    void GetActionsForCode(i32 code, Array<i32>* out) const;
    void GetActionsForCodeWithModifiers(i32 code, u32 modifiers, Array<i32>* out) const;
    bool HasRowForAction(i32 action) const;
    // The to-action gets a configurable row for each effective code of the
    // from-action (its own configurable rows go first).
    void CopyRows(i32 fromAction, i32 toAction);
    void SaveRows(ActionMapRow_s buffer[kSavedRows]) const;
    void RestoreRows(const ActionMapRow_s buffer[kSavedRows]);

    u32 id = kMapEmpty;
    Array<ActionMapRow_s> rows;
};

}  // namespace orm

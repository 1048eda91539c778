/*
 * Action maps keep an ordered array of rows binding device codes to actions. The add functions
 * fill a row and pass it to the record form, which refuses duplicates. The query functions scan
 * every row and read codes through EffectiveCode, so the input system's confirmOnPrimary setting
 * decides at query time whether a row's code or its alternate counts. Save and restore copy up to
 * 32 rows through a fixed buffer.
 */
#include "engine/input/action_map.h"

#include "engine/input/input_system.h"

namespace orm {

ActionMapRow_s* InputToActionMap_c::AddRow(const ActionMapRow_s& row) {
    // SameAs ignores the alternate, so adding a row that differs only there returns the existing
    // row with its old alternate unchanged.
    for (ActionMapRow_s& r : rows)
        if (r.SameAs(row)) return &r;
    rows.PushBack(row);
    // The pointer points into the array and is invalidated by any later growth or removal.
    return &rows.Back();
}

ActionMapRow_s* InputToActionMap_c::AddRow(i32 action, i32 code, i32 alternate, u8 fixed, f32 threshold) {
    ActionMapRow_s row;
    row.action = action;
    row.code = code;
    row.alternate = alternate;
    // Required and excluded both 0 means no modifier check at all; a default row instead has every
    // modifier excluded.
    row.required = 0;
    row.excluded = 0;
    row.fixed = fixed;
    row.threshold = threshold;
    return AddRow(row);
}

ActionMapRow_s* InputToActionMap_c::AddRowWithModifiers(i32 action, i32 code, i32 alternate, u32 required,
                                                        u32 excluded, u8 fixed) {
    ActionMapRow_s row;
    row.action = action;
    row.code = code;
    row.alternate = alternate;
    row.required = required;
    row.excluded = excluded;
    row.fixed = fixed;
    row.threshold = 0.0f;
    return AddRow(row);
}

void InputToActionMap_c::RemoveRows(i32 action) {
    // The rows are compacted in place: kept rows slide down over removed ones and the array is cut
    // to the kept count.
    i32 kept = 0;
    for (i32 i = 0; i < rows.Size(); ++i)
        if (rows[i].action != action || rows[i].fixed) rows[kept++] = rows[i];
    rows.Resize(kept);
}

bool InputToActionMap_c::ConfirmOnPrimary() {
    const InputSystem_c* input = GetInputSystem();
    // Without an input system rows are read through their primary code.
    return !input || input->confirmOnPrimary;
}

i32 InputToActionMap_c::EffectiveCode(const ActionMapRow_s& row) { return EffectiveCode(row, ConfirmOnPrimary()); }

void InputToActionMap_c::GetCodes(i32 action, Array<i32>* out) const {
    for (const ActionMapRow_s& r : rows)
        if (r.action == action) out->PushBack(EffectiveCode(r));
}

void InputToActionMap_c::GetCodesWithModifiers(i32 action, Array<i32>* out) const {
    for (const ActionMapRow_s& r : rows)
        if (r.action == action) out->PushBack(static_cast<i32>((r.required << 24) | static_cast<u32>(EffectiveCode(r))));
}

void InputToActionMap_c::GetActionsForCode(i32 code, Array<i32>* out) const {
    for (const ActionMapRow_s& r : rows)
        if (EffectiveCode(r) == code) out->PushBack(r.action);
}

void InputToActionMap_c::GetActionsForCodeWithModifiers(i32 code, u32 modifiers, Array<i32>* out) const {
    for (const ActionMapRow_s& r : rows)
        if (EffectiveCode(r) == code && r.required == modifiers) out->PushBack(r.action);
}

bool InputToActionMap_c::HasRowForAction(i32 action) const {
    for (const ActionMapRow_s& r : rows)
        if (r.action == action) return true;
    return false;
}

void InputToActionMap_c::CopyRows(i32 fromAction, i32 toAction) {
    // The target's configurable rows go first, and the count is taken before adding so the rows
    // appended below are never scanned again.
    RemoveRows(toAction);
    const i32 count = rows.Size();
    for (i32 i = 0; i < count; ++i) {
        if (rows[i].action != fromAction) continue;
        // The copy holds the code effective right now, with no alternate, no modifiers and no
        // fixed flag, so a later change of confirmOnPrimary does not switch it.
        AddRow(toAction, EffectiveCode(rows[i]), -1, 0, 0.0f);
    }
}

void InputToActionMap_c::SaveRows(ActionMapRow_s buffer[kSavedRows]) const {
    // Rows beyond the map's size are written as default rows, whose action is -1; rows past 32 are
    // not saved.
    for (i32 i = 0; i < kSavedRows; ++i) buffer[i] = i < rows.Size() ? rows[i] : ActionMapRow_s();
}

void InputToActionMap_c::RestoreRows(const ActionMapRow_s buffer[kSavedRows]) {
    rows.Clear();
    for (i32 i = 0; i < kSavedRows; ++i) {
        const ActionMapRow_s& b = buffer[i];
        // Action -1 marks the padding SaveRows writes.
        if (b.action == -1) continue;
        ActionMapRow_s row = b;
        // Restored rows lose their modifier masks and, going through AddRow, any duplicates.
        row.required = 0;
        row.excluded = 0;
        AddRow(row);
    }
}

}  // namespace orm

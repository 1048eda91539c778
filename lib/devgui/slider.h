// Debug GUI sliders: one routine edits a float between two limits,
// horizontally or vertically, with a power curve, an optional scroll-bar
// thumb, a reference marker, Shift-snapping and typed entry (Ctrl-click or the
// focus ring turns the slider into a text field); integer sliders round it, and
// the layouts' scroll bars are integer sliders with a thumb.
#pragma once
#include "engine/core/types.h"
#include "lib/devgui/items.h"

namespace MOTTLE {

enum SliderFlags_e : i32 { kSliderBackground = 0x1, kSliderClamp = 0x2, kSliderVertical = 0x4 };
constexpr f32 kNoMarker = -999999.0f;

void SetValueTextEnabled(bool on);
bool IsValueTextEnabled();
void SetSliderFocusEnabled(bool on);
bool IsSliderFocusEnabled();

// Returns whether the value changed. decimals -1 chooses them from the range
// and the width; thumb above 0 makes a scroll bar; marker above -999998 draws
// a reference line.
bool Slider(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 width, i32 height, i32 flags, f32 step,
            i32 decimals, f32 thumb, f32 power, f32 marker);
bool SliderFloatH(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 length, f32 step, i32 decimals,
                  f32 thumb, f32 power, f32 marker);
bool SliderFloatV(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 length, f32 step, i32 decimals,
                  f32 thumb, f32 power, f32 marker);
bool SliderIntH(ItemId id, i32* value, i32 lo, i32 hi, const char* label, i32 length, f32 step, i32 thumb, f32 power,
                i32 marker);
bool SliderIntV(ItemId id, i32* value, i32 lo, i32 hi, const char* label, i32 length, f32 step, i32 thumb, f32 power,
                i32 marker);
// Where v lies along a slider from lo to hi (0..1) with the given curve and zero position.
f32 SliderRatioFromValue(f32 v, f32 lo, f32 hi, f32 power, f32 zero);
// The decimals a slider of that range and width shows when asked to choose.
i32 SliderAutoDecimals(f32 lo, f32 hi, i32 width);

}  // namespace MOTTLE

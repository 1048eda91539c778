/*
 * Draws sliders at the current layout's cursor and turns mouse drags into float values between two
 * limits, either of which may be the larger. A power curve bends the bar, and a zero point splits
 * it into a negative and a positive part when the limits lie on both sides of 0. Reaching the
 * slider by the focus ring or Ctrl-clicking it switches it to a numeric text field until neither
 * it nor the field is active. Two module switches turn off the value text and the focus ring, as
 * the layouts' scroll bars do; the integer variants wrap the float slider with no decimals and
 * round the result.
 */
#include "lib/devgui/slider.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/input/keyboard_reader.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"
#include "lib/devgui/text_input.h"

namespace MOTTLE {

namespace {

constexpr i32 kVkShift = 0x10, kVkControl = 0x11;

// Module switches for all sliders: draw the value text, and take part in the layout's focus ring.
struct SliderState {
    bool valueText = true;
    bool sliderFocus = true;
};

SliderState& Sliders() {
    static SliderState s;
    return s;
}

// x^(1/power) and x^power on a base kept at 0 or more, so that a value
// outside the limits or a bad power gives a finite result.
f32 Curve(f32 base, f32 exponent) {
    const f32 r = std::pow(std::max(base, 0.0f), exponent);
    return std::isfinite(r) ? r : 0.0f;
}

// The fraction of the bar where 0 sits when the limits have opposite signs, each side weighted by
// its curved size. Example: -10 to 30 at power 1 gives 10 / 40 = 0.25. Otherwise 0 for limits at 0
// or above and 1 for negative ones.
f32 ZeroPosition(f32 lo, f32 hi, f32 power) {
    if (lo * hi < 0) {
        const f32 a = Curve(std::fabs(lo), 1.0f / power), b = Curve(std::fabs(hi), 1.0f / power);
        return a + b > 0 ? a / (a + b) : 0.0f;
    }
    return lo < 0 ? 1.0f : 0.0f;
}

// The lock state SetLocked reports is put back after the read.
bool CtrlDown() {
    // Ctrl counts even while a text field holds the keyboard.
    const bool locked = framework::KeyboardReader.SetLocked(false);
    const bool down = framework::KeyboardReader.IsKeyDown(kVkControl);
    framework::KeyboardReader.SetLocked(locked);
    return down;
}

// The slider as a text field holding its value; ends when neither the slider
// nor the field is active. True when a typed value was committed.
bool TypedEntry(Layout* layout, ItemId id, f32* value, f32 before, const char* label, i32 width, i32 decimals) {
    gui::GuiState& s = gui::State();
    char shown[256], buffer[256];
    const f32 v = *value;
    // Whole values that fit in 32 bits show without decimals: 3.0 shows as 3, and 2.5 with two
    // decimals as 2.50.
    if (v == std::floor(v) && std::fabs(v) < 2147483648.0f)
        std::snprintf(shown, sizeof shown, "%d", i32(v));
    else
        std::snprintf(shown, sizeof shown, "%.*f", decimals, f64(v));
    std::memcpy(buffer, shown, sizeof buffer);
    const ItemId field{layout, layout->GetId("_slider_input_text")};
    s.textEntryField = field;
    InputText(field, buffer, sizeof buffer, label, kInputNumeric | kInputSelectAllOnClick, width);
    // Typing ends as soon as neither the slider nor its field is active.
    if (!(s.activeItem == id) && !(s.activeItem == field)) s.textEntrySlider = s.textEntryField = ItemId{};
    // An untouched text still reports a change made before typing, such as a clamp in Slider.
    if (std::strcmp(buffer, shown) == 0) return *value != before;
    // A text that is no number keeps the value and still counts as a change.
    f32 typed;
    if (std::sscanf(buffer, "%f", &typed) == 1 && std::isfinite(typed)) *value = typed;
    return true;
}

}  // namespace

void SetValueTextEnabled(bool on) { Sliders().valueText = on; }
bool IsValueTextEnabled() { return Sliders().valueText; }
void SetSliderFocusEnabled(bool on) { Sliders().sliderFocus = on; }
bool IsSliderFocusEnabled() { return Sliders().sliderFocus; }

// Natural logarithm of the range: 100 gives 6 - 4 = 2, raised to 3; 0.01 gives 10. The width caps
// it: 100 pixels allow 9, and a 13-pixel vertical slider allows 0.
i32 SliderAutoDecimals(f32 lo, f32 hi, i32 width) {
    const f32 range = std::fabs(hi - lo);
    // Equal limits have no logarithm: they keep the least automatic count.
    i32 d = range > 0 && std::isfinite(range) ? 6 - i32(std::trunc(std::log(range))) : 3;
    d = std::max(d, 3);
    d = std::min(d, i32(std::trunc(f32(width) / 9.0f - 2.0f)));
    return std::max(d, 0);
}

// Inverse of Slider's drag mapping: negative values land in 0 to zero, the rest in zero to 1.
// Example: -10 to 30, power 1, zero 0.25: 15 gives 0.25 + 0.5 * 0.75 = 0.625 and -5 gives 0.5 *
// 0.25 = 0.125. A side of length 0 returns zero.
f32 SliderRatioFromValue(f32 v, f32 lo, f32 hi, f32 power, f32 zero) {
    if (v < 0) {
        const f32 m = hi < 0 ? hi : 0.0f;
        if (m - lo == 0) return zero;
        return (1.0f - Curve(1.0f - (v - lo) / (m - lo), 1.0f / power)) * zero;
    }
    const f32 m = lo > 0 ? lo : 0.0f;
    if (hi - m == 0) return zero;
    return zero + Curve((v - m) / (hi - m), 1.0f / power) * (1.0f - zero);
}

// Returns whether the value changed, counting a clamp on entry as a change; decimals -1 chooses
// them from the range and width.
bool Slider(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 width, i32 height, i32 flags, f32 step,
            i32 decimals, f32 thumb, f32 power, f32 marker) {
    Layout* layout = GetCurrentLayout();
    if (!layout || !value) return false;
    gui::GuiState& s = gui::State();
    i32 x0, y0;
    ItemScreenPos(&x0, &y0);
    const i32 x1 = x0 + width, y1 = y0 + height;
    // The limits may come reversed; mn and mx bound the value either way.
    const f32 mn = std::min(lo, hi), mx = std::max(lo, hi);
    const bool vertical = (flags & kSliderVertical) != 0;
    // Only sliders asked for no decimals give whole values: automatic ones
    // can be too narrow for any decimals (every vertical slider is 13 wide)
    // and still move through fractions.
    const bool whole = decimals == 0;
    if (decimals == -1) decimals = SliderAutoDecimals(lo, hi, width);
    if (!(power > 0) || !std::isfinite(power)) power = 1.0f;
    // A non-finite value is reset before before is taken, so the reset itself does not count as a
    // change.
    if (!std::isfinite(*value)) *value = mn;
    const f32 before = *value;
    if (flags & kSliderClamp) *value = std::clamp(*value, mn, mx);
    const bool visible = IsVisible(x0, y0, x1, y1);
    if (visible && (flags & kSliderBackground) && SetColor(INPUT_BACKGROUND, 1.0f)) FillRect(x0, y0, x1, y1);

    // The mode: typed entry (reached by the focus ring or by Ctrl-click, and
    // kept while the slider or its field is active), else dragging.
    const bool focusOn = Sliders().sliderFocus;
    // The slider is the focus target when the target equals the next index the focus ring would
    // hand out, which is this slider's index.
    const bool focused = focusOn && layout->IsFocusTarget(layout->GetFocusCount());
    bool typing = false;
    // Typing continues while the field holds the active item, starts when the focus ring lands
    // here, or when a Ctrl-click hits a slider with focus enabled; a plain click with nothing
    // active starts a drag.
    if (s.textEntrySlider == id && !s.textEntryField.IsNone() && s.activeItem == s.textEntryField) {
        typing = true;
    } else if (focused) {
        s.activeItem = s.textEntrySlider = id;
        s.textEntryField = ItemId{};
        typing = true;
    } else if (IsHovered(x0, y0, x1, y1) && gui::PrimaryPressed() && s.activeItem.IsNone()) {
        s.activeItem = id;
        if (focusOn && CtrlDown()) {
            s.textEntrySlider = id;
            s.textEntryField = ItemId{};
            typing = true;
        }
    } else if (!s.activeItem.IsNone() && s.textEntrySlider == id &&
               (s.activeItem == id || (!s.textEntryField.IsNone() && s.activeItem == s.textEntryField))) {
        typing = true;
    }
    if (typing) return TypedEntry(layout, id, value, before, label, width, decimals);

    // Only sliders with focus enabled take an index, so the scroll bars do not shift the ring.
    if (focusOn) layout->NextFocusIndex();
    const f32 zero = ZeroPosition(lo, hi, power);

    if (s.activeItem == id) {
        if (!s.primary.down) {
            s.activeItem = ItemId{};
        } else {
            // The thumb's share of the bar is left out of the travel. Example: width 200, limits 0
            // to 300, thumb 200: grab is 0.4, and the mouse 100 pixels in gives t = (0.5 - 0.2) /
            // 0.6 = 0.5, so the value 150.
            const f32 grab = thumb > 0 ? thumb / (std::fabs(hi - lo) + thumb) : 0.0f;
            const f32 extent = vertical ? f32(y1 - y0) : f32(x1 - x0);
            const f32 along = vertical ? f32(s.mouseY - y0) : f32(s.mouseX - x0);
            // No travel (width 0, or a thumb as long as the bar) leaves t at 0.
            f32 t = extent > 0 && grab < 1 ? (along / extent - grab / 2) / (1 - grab) : 0.0f;
            if (vertical) t = 1 - t;
            t = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f);
            f32 v;
            // At or above the zero point t maps onto the positive part, else onto the negative
            // one; a zero point at 1 skips rescaling to avoid dividing by 0.
            if (t >= zero) {
                if (std::fabs(zero - 1) > 0.000001f) t = (t - zero) / (1 - zero);
                const f32 base = lo > 0 ? lo : 0.0f;
                v = base + Curve(t, power) * (hi - base);
            } else {
                const f32 top = hi < 0 ? hi : 0.0f;
                v = top + Curve(1 - t / zero, power) * (lo - top);
            }
            // Whole values round half away from zero; Shift snaps down to the step's multiple:
            // step 5 turns 13 into 10.
            if (whole) v = v >= 0 ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f);
            if (framework::KeyboardReader.IsKeyDown(kVkShift) && step > 0) v = std::floor(v / step) * step;
            *value = std::clamp(std::isfinite(v) ? v : mn, mn, mx);
        }
    }

    const f32 v = *value;
    // Equal limits have nowhere to put a mark.
    if (visible && mn <= v && v <= mx && mn < mx) {
        SetColor(s.activeItem == id ? ACTIVE : NORMAL, 1.0f);
        // The thumb covers v to v plus thumb of the range plus thumb. With reversed limits, as the
        // vertical scroll bar passes, the vertical divisor goes negative and the fractions still
        // run 0 to 1: limits 300 to 0, thumb 200, value 0 give 0.6 and 1.0, filling the top 40%.
        if (thumb > 0) {
            if (!vertical) {
                const f32 d = (hi - lo) + thumb;
                const f32 a = Curve((v - lo) / d, 1 / power), b = Curve((v - lo + thumb) / d, 1 / power);
                const i32 l = i32(f32(x0) + f32(x1 - x0) * a), r = i32(f32(x0) + f32(x1 - x0) * b);
                FillRect(std::min(l, r), y0, std::max(l, r), y1);
            } else {
                const f32 d = (hi - lo) - thumb;
                const f32 a = Curve((v - lo) / d, 1 / power), b = Curve((v - lo - thumb) / d, 1 / power);
                const i32 t = i32(f32(y1) + f32(y0 - y1) * a), b2 = i32(f32(y1) + f32(y0 - y1) * b);
                FillRect(x0, std::min(t, b2), x1, std::max(t, b2));
            }
        } else {
            // Without a thumb a line marks the value, kept 2 pixels inside the bar's ends.
            const f32 t = SliderRatioFromValue(v, lo, hi, power, zero);
            if (!vertical) {
                const f32 px = std::clamp(f32(x0) + f32(x1 - x0) * t, f32(x0 + 2), f32(std::max(x1 - 2, x0 + 2)));
                DrawLine(px, f32(y0), px, f32(y1));
            } else {
                const f32 py = std::clamp(f32(y1) + f32(y0 - y1) * t, f32(y0 + 2), f32(std::max(y1 - 2, y0 + 2)));
                DrawLine(f32(x0), py, f32(x1), py);
            }
            // A marker at -999998 or below is not drawn.
            if (marker > -999998.0f) {
                SetColor(NORMAL, 1.0f);
                const f32 m = SliderRatioFromValue(marker, lo, hi, power, zero);
                if (!vertical) {
                    const f32 px = f32(x0) + f32(x1 - x0) * m;
                    DrawLine(px, f32(y0 - 1), px, f32(y1 + 1));
                } else {
                    const f32 py = f32(y1) + f32(y0 - y1) * m;
                    DrawLine(f32(x0 - 1), py, f32(x1 + 1), py);
                }
            }
        }
    }
    // The value text is centred on the bar and the label drawn to its right.
    if (visible && Sliders().valueText) {
        char text[33];
        std::snprintf(text, sizeof text, "%.*f", decimals, f64(v));
        i32 tw, th;
        MeasureText(text, &tw, &th);
        DrawTextItem(x0 + (width - tw) / 2 + 1, y0, text);
    }
    i32 lw = 0, lh = 0;
    MeasureText(label, &lw, &lh);
    if (visible) DrawTextItem(x0 + width + 1, y0, label);
    if (lw != 0) lw += 1;
    // A label of width 0 adds no gap; the item advances the cursor with 3 pixels of spacing.
    layout->AdvanceCursor(width + 3 + lw, height + 3);
    return *value != before;
}

bool SliderFloatH(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 length, f32 step, i32 decimals,
                  f32 thumb, f32 power, f32 marker) {
    // Fixed thickness of 13 pixels across the bar; the flags differ between the horizontal and
    // vertical variants.
    return Slider(id, value, lo, hi, label, length, 13, 3, step, decimals, thumb, power, marker);
}

bool SliderFloatV(ItemId id, f32* value, f32 lo, f32 hi, const char* label, i32 length, f32 step, i32 decimals,
                  f32 thumb, f32 power, f32 marker) {
    return Slider(id, value, lo, hi, label, 13, length, 7, step, decimals, thumb, power, marker);
}

namespace {
// No decimals makes the float slider give whole values; the integer is written only when the
// slider reports a change.
bool SliderInt(ItemId id, i32* value, i32 lo, i32 hi, const char* label, i32 width, i32 height, i32 flags, f32 step,
               i32 thumb, f32 power, i32 marker) {
    if (!value) return false;
    f32 v = f32(*value);
    const bool changed =
        Slider(id, &v, f32(lo), f32(hi), label, width, height, flags, step, 0, f32(thumb), power, f32(marker));
    // Half away from zero, saturating.
    if (changed) *value = i32(std::clamp(std::round(f64(v)), f64(INT_MIN), f64(INT_MAX)));
    return changed;
}
}  // namespace

bool SliderIntH(ItemId id, i32* value, i32 lo, i32 hi, const char* label, i32 length, f32 step, i32 thumb, f32 power,
                i32 marker) {
    return SliderInt(id, value, lo, hi, label, length, 13, 3, step, thumb, power, marker);
}

bool SliderIntV(ItemId id, i32* value, i32 lo, i32 hi, const char* label, i32 length, f32 step, i32 thumb, f32 power,
                i32 marker) {
    return SliderInt(id, value, lo, hi, label, 13, length, 7, step, thumb, power, marker);
}

}  // namespace MOTTLE

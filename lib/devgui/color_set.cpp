/*
 * Keeps the debug GUI's colour sets and names. Pushing a set copies its values onto the stack in
 * the GUI state. SetColor reads the top copy, or the built-in defaults when the stack is empty,
 * scales its alpha and hands the colour to the render wrapper. Names map to indices through
 * zero-padded 16-byte keys.
 */
#include "lib/devgui/color_set.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "lib/devgui/gui_state.h"
#include "lib/tyx/glwrap.h"

namespace MOTTLE {

namespace {
// Rows follow ColorIndex_e order, so for example ACTIVE (2) starts out as {0.25, 0.25, 1, 1}.
constexpr ColorValues kDefaults = {{
    {1, 1, 1, 1},
    {0.5f, 0.5f, 0.5f, 1},
    {0.25f, 0.25f, 1, 1},
    {0.25f, 0.25f, 0.25f, 1},
    {0.25f, 0.25f, 0.25f, 1},
    {0.25f, 0.25f, 1, 0.5f},
    {1, 1, 1, 1},
    {0.1f, 0.1f, 0.1f, 0.6f},
    {1, 1, 1, 1},
}};

struct FixedName {
    char bytes[16];
};

// Copies at most 15 bytes into a zeroed 16-byte key, so the last byte stays zero and shorter names
// are zero-padded. For example "WHITE" is 5 bytes followed by 11 zeros, which lets a 16-byte
// memcmp compare whole names.
FixedName MakeFixed(const char* name) {
    FixedName f{};
    if (name) std::memcpy(f.bytes, name, std::min<size_t>(std::strlen(name), 15));
    return f;
}

// Built on the first call. A name's position must match its ColorIndex_e value, because
// ColorIndexFromName returns that position.
const FixedName* Names() {
    static const FixedName names[kColorCount] = {
        MakeFixed("WHITE"),           MakeFixed("NORMAL"),          MakeFixed("ACTIVE"),
        MakeFixed("PASSIVE"),         MakeFixed("INPUT_BACKGROUND"), MakeFixed("INPUT_SELECTION"),
        MakeFixed("INPUT_CURSOR"),    MakeFixed("LAYOUT_BACKGROUND"), MakeFixed("LAYOUT_EDGE"),
    };
    return names;
}
}  // namespace

ColorSet::ColorSet() : values(kDefaults) {}

const ColorValues& DefaultColors() { return kDefaults; }

void PushColorSet(const ColorSet& set) { gui::State().colorSets.push_back(set.values); }

void PopColorSet() {
    auto& stack = gui::State().colorSets;
    if (!stack.empty()) stack.pop_back();
}

i32 ColorSetDepth() { return i32(gui::State().colorSets.size()); }

bool SetColor(i32 index, f32 factor) {
    const auto& stack = gui::State().colorSets;
    // An out-of-range index is drawn as WHITE rather than read past the table.
    if (index < 0 || index >= kColorCount) index = WHITE;
    const f32* c = (stack.empty() ? kDefaults : stack.back()).colors[index];
    const f32 alpha = c[3] * factor * gui::kAlphaFactor;
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetColor(c[0], c[1], c[2], alpha);
    // A factor of 0 gives alpha 0 and false, so callers can skip the draw.
    return alpha > 0.0001f;
}

void SetColorRGBA(f32 r, f32 g, f32 b, f32 a) {
    if (tyx::GlWrap* wrap = tyx::GetGlWrap()) wrap->SetColor(r, g, b, a * gui::kAlphaFactor);
}

i32 ColorIndexFromName(const char* name) {
    // Both sides are cut to 15 characters, so a long name matches by its first 15.
    const FixedName key = MakeFixed(name);
    for (i32 i = 0; i < kColorCount; ++i)
        if (std::memcmp(key.bytes, Names()[i].bytes, 16) == 0) return i;
    return WHITE;
}

}  // namespace MOTTLE

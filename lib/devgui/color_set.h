// The debug GUI's colours: nine named RGBA colours in a set, and a stack of
// copied sets whose last element is current.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace MOTTLE {

enum ColorIndex_e : i32 {
    WHITE = 0,
    NORMAL,
    ACTIVE,
    PASSIVE,
    INPUT_BACKGROUND,
    INPUT_SELECTION,
    INPUT_CURSOR,
    LAYOUT_BACKGROUND,
    LAYOUT_EDGE,
    kColorCount
};

struct ColorValues {
    f32 colors[kColorCount][4];
};

class ColorSet : public common::StrongHandledObject<ColorSet> {
public:
    ColorSet();
    ColorValues values;
};

// The nine colours a new set holds.
const ColorValues& DefaultColors();

void PushColorSet(const ColorSet& set);
// Nothing on an empty stack.
void PopColorSet();
i32 ColorSetDepth();
// The render colour from the current set (the default colours once every set
// is popped), alpha times factor; true when that alpha is visible.
bool SetColor(i32 index, f32 factor);
void SetColorRGBA(f32 r, f32 g, f32 b, f32 a);
inline bool SetColorActive() { return SetColor(ACTIVE, 1.0f); }
inline bool SetColorNormal() { return SetColor(NORMAL, 1.0f); }
inline bool SetColorWhite() { return SetColor(WHITE, 1.0f); }
// The index of one of the nine names (compared as 16-byte fixed strings); 0 for any other.
i32 ColorIndexFromName(const char* name);

}  // namespace MOTTLE

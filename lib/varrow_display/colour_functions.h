// Colours for scripts: the named colour constants, conversions between RGB
// and HSV, and the two textures the program computes instead of loading (a
// noise texture and the lookup table of a bicubic B-spline filter).
#pragma once
#include "engine/core/v4.h"

class gmMachine;

namespace plexa2d {

// (r, g, b, a) to (h, s, v, a): hue in [0, 1) as a fraction of a turn,
// saturation and value as fractions; alpha passes through.
math::v4 RgbToHsv(const math::v4& rgba);
// (h, s, v, a) to (r, g, b, a). A hue of 1 (or anything outside [0, 5/6))
// falls into the last sector.
math::v4 HsvToRgb(const math::v4& hsva);

// The globals g_GRAY .. g_ORANGE, each its own vector4 object.
void SetColourConstants(gmMachine* machine);
// "RGBtoHSV" and "HSVtoRGB" in K.
void RegisterHsvFunctions(gmMachine* machine);

}  // namespace plexa2d

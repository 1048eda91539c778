// The small script utilities of the system library: angle and vector maths,
// interpolation, wrapping, value-to-text helpers, a size estimate of script
// values, MD5, screen sizes and debug switches (in K; Select and Select2 in
// the global table).
#pragma once
#include "engine/core/types.h"

class gmMachine;

void RegisterSystemScriptFunctions(gmMachine* machine);

namespace sysscript {
constexpr f32 kPi = 3.1415927f;
constexpr f32 kTwoPi = 6.2831855f;
// x - floor'((x - start) / period) * period, where floor' is the integer part
// less 1 below 0; a result outside [start, start + period) becomes start.
f32 Wrap(f32 x, f32 start, f32 period);
// b - a brought into [-pi, pi).
f32 AngleDiff(f32 a, f32 b);
}  // namespace sysscript

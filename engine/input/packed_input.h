// The table the lockstep packs each player's actions with: 3 bits for each of
// 51 digital actions, the horizontal movement actions over 0..1 in 4 bits
// each, and the trailing mouse bit: 162 bits in six words.
#pragma once
#include "engine/input/action_state.h"

namespace framework {

constexpr i32 kPackedInputDigitalIds[] = {16, 17, 18, 19, 20, 22, 23, 24, 21, 25, 26, 27, 28, 29, 30, 31, 32,
                                          34, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 55, 56, 57, 58, 59,
                                          60, 61, 62, 63, 64, 69, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 84};
constexpr i32 kPackedInputDigitalCount = sizeof(kPackedInputDigitalIds) / sizeof(kPackedInputDigitalIds[0]);
constexpr orm::AnalogPackSpec_s kPackedInputAnalog[] = {{37, 0.0f, 1.0f, 4}, {38, 0.0f, 1.0f, 4}};
constexpr i32 kPackedInputAnalogCount = 2;
constexpr i32 kPackedInputWords = 6;

}  // namespace framework

// The I3DL2 reverb values without the wet/dry mix, in their usual units
// (levels in millibels, times in seconds, diffusion and density in percent),
// in the order of the I3DL2 parameter set. The defaults are I3DL2's.
#pragma once
#include "engine/core/types.h"

namespace orm {

struct I3DL2Reverb_s {
    f32 room = -1000.0f;
    f32 roomHF = -100.0f;
    f32 roomRolloffFactor = 0.0f;
    f32 decayTime = 1.49f;
    f32 decayHFRatio = 0.83f;
    f32 reflections = -2602.0f;
    f32 reflectionsDelay = 0.007f;
    f32 reverb = 200.0f;
    f32 reverbDelay = 0.011f;
    f32 diffusion = 100.0f;
    f32 density = 100.0f;
    f32 hfReference = 5000.0f;
};

}  // namespace orm

// The display library's render-state functions of K: screen and normal
// spaces, blend, depth, stencil and capability state, clears, the current
// colour, viewports and scissors, the default shaders, texture display, the
// matrix stacks, the name lookups and the frame's render target; and the
// primitive constants.
#pragma once
#include "engine/core/matrix.h"

class gmBindArgs;
class gmMachine;

namespace plexa2d {

// A camera on the calling thread's render state: the projection stack and the
// model-view stack each take one more entry, loaded with `projection` and
// with `modelview` (identity when null); the model-view stack stays current.
// Refused with a script error and nothing changed when either stack is full.
// Returns the call's result code.
int PushCamera(const gmBindArgs& args, const math::matrix& projection, const math::matrix* modelview);
// Removes the top entry of both stacks; refused when either holds one entry.
int PopCamera(const gmBindArgs& args);

// Rotation by `angle` radians about the axis (x, y, z), used as given (not
// normalised).
math::matrix MakeAxisAngleRotation(f32 x, f32 y, f32 z, f32 angle);

// The functions of K in their order.
void RegisterDisplayFrameFunctions(gmMachine* machine);
// g_TYX_POINTS .. g_TYX_POLYGON and g_Orm.
void SetPrimitiveConstants(gmMachine* machine);

}  // namespace plexa2d

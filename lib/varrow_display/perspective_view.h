// A perspective camera that scripts push onto the render state's matrix
// stacks before drawing 3D geometry and pop afterwards.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/matrix.h"

class gmMachine;

namespace plexa3d {

class PerspectiveView : public common::StrongHandledObject<PerspectiveView> {
public:
    // The projection: a frustum of half-height tan(fov / 2) x znear.
    math::matrix Projection() const;
    // The view: MakeLookAtMatrix of eye, target and up.
    math::matrix View() const;

    f32 fov = 90.0f;  // radians
    f32 aspect = 1.7777778f;
    f32 znear = -1.0f;
    f32 zfar = 1.0f;
    f32 eye[4] = {0, 0, -1, 0};
    f32 target[4] = {0, 0, 0, 0};
    f32 up[4] = {0, 1, 0, 0};
};

// The script type PerspectiveView.
void RegisterPerspectiveViewBindings(gmMachine* machine);

}  // namespace plexa3d

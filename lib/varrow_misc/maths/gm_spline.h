// The spline script types LinearSplineV3, CatmullSplineV3 and BezierSplineV3
// with their constructors K.NewLinearSplineV3, K.NewCatmullSplineV3 and
// K.NewBezierSplineV3.
#pragma once

class gmMachine;

namespace varrow_misc {

// Registers the three types, in the order linear, Catmull-Rom, Bezier.
void RegisterSplineLibrary(gmMachine* machine);

}  // namespace varrow_misc

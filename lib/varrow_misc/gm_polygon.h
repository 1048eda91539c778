// The script type "Polygon2d" (constructor K.NewPolygon2d) and the function
// K.NewPolygon2dDummy.
#pragma once

class gmMachine;

namespace varrow_misc {

void RegisterPolygon2dLibrary(gmMachine* machine);

}  // namespace varrow_misc

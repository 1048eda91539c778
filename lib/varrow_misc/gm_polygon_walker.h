// The script type "Polygon2dWalker" (constructor K.NewPolygon2dWalker).
#pragma once

class gmMachine;

namespace varrow_misc {

void RegisterPolygon2dWalkerLibrary(gmMachine* machine);

}  // namespace varrow_misc

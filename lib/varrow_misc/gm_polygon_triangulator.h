// The script type "PolygonTriangulator" (constructor K.NewPolygonTriangulator).
#pragma once

class gmMachine;

namespace varrow_misc {

void RegisterPolygonTriangulatorLibrary(gmMachine* machine);

}  // namespace varrow_misc

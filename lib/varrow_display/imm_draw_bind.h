// The immediate drawing functions of table K.
#pragma once

class gmMachine;

namespace plexa2d {

void RegisterImmediateDrawingFunctions(gmMachine* machine);

}  // namespace plexa2d

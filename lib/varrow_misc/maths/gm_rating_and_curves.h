// Script functions of the rating maths and of Catmull-Rom curves over point
// lists: the "TruncatedGaussianCorrectionFunctions" table, and CatmullRom and
// CatmullRomArray in K.
#pragma once

class gmMachine;

namespace varrow_misc {

void RegisterTruncatedGaussianLibrary(gmMachine* machine);
void RegisterCatmullRomFunctions(gmMachine* machine);

}  // namespace varrow_misc

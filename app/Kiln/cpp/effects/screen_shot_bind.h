// The ScreenShot script type with its constructor K.NewScreenShot, and the
// script table "ScreenShot" with GenerateTextureFromFile.
#pragma once
#include "lib/tyx/texture_object.h"

class gmMachine;

namespace kiln {

// A texture of the JPEG file at the path (device prefixes stripped, ".gz"
// twins and mounted files found); null when it cannot be opened (silently) or
// decoded (logged).
common::StrongHandle<tyx::Texture2DObject> GenerateTextureFromFile(const char* path);

}  // namespace kiln

void gmRegisterScreenShotLib(gmMachine* machine);

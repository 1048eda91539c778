// Test scenes written as scripts: "gm:FILE.gm" runs the script with the game's
// script set-up on the OpenGL device, one script pass a frame into a cleared
// back buffer whose projection is an orthographic pixel space with its origin
// at the bottom left (depth -9999 to 9999), until no thread is left (at most
// 30 frames), and reads the last frame back. The sprite managers' shared quad
// buffer is made as the game makes it.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {
class GfxDevice_c;
}

bool IsScriptScene(const std::string& name);
bool RenderScriptScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba);

// Test scenes of the debug GUI drawn through the render layer: its font and a
// window with its title, controls and items, the mouse fed as the game does.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {
class GfxDevice_c;
}

// The font scene draws the 95 printable characters, white on black, with the
// first cell's top left at (3, 5).
constexpr const char* kDevGuiFontOrigin = "3,5";

const std::vector<std::string>& DevGuiSceneNames();
bool IsDevGuiScene(const std::string& name);
// As RenderProbeScene: RGBA8 rows of the back buffer, top row first.
bool RenderDevGuiScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba);

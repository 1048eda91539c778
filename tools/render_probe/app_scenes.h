// Test scenes of the game application's own drawing: the frame-overrun marker
// and the debug screenshot.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {
class GfxDevice_c;
}

const std::vector<std::string>& AppSceneNames();
bool IsAppScene(const std::string& name);
// As RenderProbeScene. "app_screenshot" also writes its screenshot, taken
// with the clock at 2014-05-09 13:07:02, into outFolder/data-win32/.
bool RenderAppScene(orm::GfxDevice_c* device, const std::string& name, const std::string& outFolder, u32* width,
                    u32* height, std::vector<u8>* rgba);

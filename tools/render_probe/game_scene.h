// The game's own start-up as a probe scene: the application as the game runs
// it (its window, offscreen; its device, render layer, script set-up, boot
// script and frames) in the working folder, with demo=1 so that the boot
// script's tile-world demo stops by itself after its frames and its moving
// overlays stay away. The picture is the window's back buffer after the last
// present.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

bool IsGameScene(const std::string& name);
// Runs the game in a width x height window for `frames` frames; false when
// the game fails or ends without presenting its last frame.
bool RenderGameScene(i32 width, i32 height, i32 frames, u32* outWidth, u32* outHeight, std::vector<u8>* rgba);

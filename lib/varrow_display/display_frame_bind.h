// The display library's frame functions of K: the frame's render target and
// clearing it.
#pragma once

class gmMachine;

namespace plexa2d {

// "ClearColor", "Clear", "BlendFunc", "Enable", "Disable", "Color",
// "DefaultShaderEnableTex" and "BindBackBuffer".
void RegisterDisplayFrameFunctions(gmMachine* machine);

}  // namespace plexa2d

// SPIR-V to GLSL 4.50 for the OpenGL device's separable programs, at the
// binding points the device binds: uniform blocks of the vertex stage at 0-13
// and of the pixel stage at 16-29 (buffer slot k at base + k), textures of the
// pixel stage on units 0-15 and of the vertex stage on 16-31 (sampler slot s at
// base + s). Stage inputs and outputs are located by semantic, so that stages
// link as Direct3D links them: vertex inputs at the vertex arrays' attribute
// locations, varyings by semantic name and index, pixel outputs SV_Target n at
// n.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace spirv_cross {
class CompilerGLSL;
}

namespace orm {

struct GlslSource_s {
    std::string main;
    // For pixel shaders that write SV_Target1: the form used under dual-source
    // blending, where SV_Target1 is the second source of target 0. Empty
    // otherwise.
    std::string dualSource;
};

// The location of a varying of the given semantic (name in upper case) in a
// stage whose other varyings are already placed in `taken` (bit per location).
u32 GlVaryingLocation(const std::string& name, u32 index, u32 taken);

// The default buffer goes to defaultSlot (its own binding when -1). False with
// the reason when SPIRV-Cross cannot express the module.
bool TranslateToGlsl(spirv_cross::CompilerGLSL& compiler, bool vertex, i32 defaultSlot, GlslSource_s* out,
                     std::string* log);

}  // namespace orm

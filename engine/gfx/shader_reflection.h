// What a shader's SPIR-V tells the engine: the sampler names by slot, the
// constant-buffer layouts by buffer slot and the semantics of the stage inputs.
// Shared by every device; the OpenGL device also translates the same parsed
// module. Parsing takes SPIR-V that has passed the validator (files) or that
// our own compiler produced.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/constant_buffer.h"

namespace spirv_cross {
class Compiler;
}

namespace orm {

// The highest slots a shader may use (Direct3D's limits as the devices bind
// them): constant buffers b0-b13, samplers and textures s0-s15 / t0-t15.
constexpr u32 kShaderBufferSlots = 14;
constexpr u32 kShaderSamplerSlots = 16;

// A stage input or output semantic split into name (upper case) and index:
// "TEXCOORD1" is {"TEXCOORD", 1}, "POSITION" {"POSITION", 0}.
struct ShaderSemantic_s {
    std::string name;
    u32 index = 0;
    bool operator==(const ShaderSemantic_s&) const = default;
};
ShaderSemantic_s ParseSemantic(const std::string& text);

struct ShaderReflection_s {
    std::vector<u32> samplerHashes;               // by sampler slot; empty slots hash ""
    std::vector<ConstantBufferLayout_s> layouts;  // buffer slot + 1; 0 is the default buffer
    i32 defaultSlot = -1;
    std::vector<ShaderSemantic_s> inputs;         // stage inputs other than system values
};

// The slot the default buffer (the loose globals, a block named "$...") takes:
// its own binding, or when a named buffer holds that, the first slot no named
// buffer uses. -1 when the module has no default buffer.
i32 DefaultBufferSlot(spirv_cross::Compiler& compiler);
// Whether a uniform block is the default buffer.
bool IsDefaultBuffer(spirv_cross::Compiler& compiler, u32 resourceId, u32 baseTypeId);

// Reflects the parsed module. With tables false only the inputs are read (a
// shader container carries its own tables). False, with the reason, when a
// binding lies outside the slots above.
bool ReflectShader(spirv_cross::Compiler& compiler, bool vertex, bool tables, ShaderReflection_s* out,
                   std::string* log);

}  // namespace orm

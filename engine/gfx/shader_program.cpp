/*
 * Links a shader program into its pixel shader's program list for the program's lifetime. It also
 * creates one constant buffer for each non-empty layout of each shader. BuildConstantBuffers asks
 * each stage's shader for its layouts and calls the virtual CreateConstantBufferFor. By default
 * that asks the current device for a buffer of the layout's size.
 */
#include "engine/gfx/shader_program.h"

#include <algorithm>

#include "engine/gfx/gfx_device.h"
#include "engine/gfx/shader.h"

namespace orm {

ShaderProgram_c::ShaderProgram_c(Shader_c* vertexShader, Shader_c* pixelShader)
    : m_vertexShader(vertexShader), m_pixelShader(pixelShader) {
    if (pixelShader) pixelShader->GetPrograms().push_back(this);
}

ShaderProgram_c::~ShaderProgram_c() {
    if (m_pixelShader) {
        auto& list = m_pixelShader->GetPrograms();
        auto it = std::find(list.begin(), list.end(), this);
        if (it != list.end()) {
            *it = list.back();
            list.pop_back();
        }
    }
}

void ShaderProgram_c::BuildConstantBuffers() {
    for (int stage = 0; stage < 2; ++stage) {
        const bool vertex = stage == 0;
        auto& bindings = vertex ? m_vertexBindings : m_pixelBindings;
        bindings.clear();
        Shader_c* shader = vertex ? m_vertexShader.Get() : m_pixelShader.Get();
        const std::vector<ConstantBufferLayout_s>* layouts = shader ? shader->GetConstantBufferLayouts() : nullptr;
        if (!layouts) continue;
        // Bindings match layouts one to one, so binding j is slot j - 1; empty layouts leave an
        // empty binding.
        bindings.resize(layouts->size());
        for (size_t j = 0; j < layouts->size(); ++j) {
            const ConstantBufferLayout_s& layout = (*layouts)[j];
            if (layout.size == 0) continue;
            bindings[j].buffer = CreateConstantBufferFor(static_cast<i32>(j) - 1, vertex, layout.size);
            // Points into the shader's layout vector, so it stays valid only while that vector is
            // unchanged.
            bindings[j].layout = &layout;
        }
    }
}

GfxRef<GfxBuffer_c> ShaderProgram_c::CreateConstantBufferFor(i32 slot, bool vertexStage, u32 size) {
    (void)slot;
    (void)vertexStage;
    GfxDevice_c* device = GetGfxDevice();
    // Without a device the binding gets a null buffer.
    if (!device) return nullptr;
    GfxBufferDesc_s desc;
    desc.Init(kBufferConstant, 3, size, nullptr);
    return device->CreateBuffer(desc);
}

}  // namespace orm

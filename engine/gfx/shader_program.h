// A vertex and pixel shader pair with the constant buffers their layouts need.
// Programs are shared: the device hands out one program per pair.
#pragma once
#include <vector>

#include "engine/gfx/constant_buffer.h"
#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/shader.h"

namespace orm {

class Shader_c;

class ShaderProgram_c : public GfxResource_c {
public:
    // Enters itself in the pixel shader's program list.
    ShaderProgram_c(Shader_c* vertexShader, Shader_c* pixelShader);
    ~ShaderProgram_c() override;

    virtual void BuildConstantBuffers();
    virtual GfxRef<GfxBuffer_c> CreateConstantBufferFor(i32 slot, bool vertexStage, u32 size);

    Shader_c* GetVertexShader() const { return m_vertexShader.Get(); }
    Shader_c* GetPixelShader() const { return m_pixelShader.Get(); }
    std::vector<ConstantBufferBinding_s>& GetVertexBindings() { return m_vertexBindings; }
    std::vector<ConstantBufferBinding_s>& GetPixelBindings() { return m_pixelBindings; }

private:
    GfxRef<Shader_c> m_vertexShader;
    GfxRef<Shader_c> m_pixelShader;
    std::vector<ConstantBufferBinding_s> m_vertexBindings;
    std::vector<ConstantBufferBinding_s> m_pixelBindings;
};

}  // namespace orm

// Shaders and programs of the OpenGL device. A shader is translated from its
// SPIR-V to GLSL when it loads (on any thread) and becomes one separable GL
// program of its stage on the rendering thread, at load when it loads there,
// else at first bind. A program is a pipeline of a vertex and a pixel shader.
// Uniform blocks are the constant buffers: vertex blocks bind at 0-13 and pixel
// blocks at 16-29 (slot k at base + k); textures of the pixel stage use units
// 0-15 and of the vertex stage 16-31.
#pragma once
#include <epoxy/gl.h>

#include <string>

#include "engine/gfx/compiled_shader.h"
#include "engine/gfx/shader_program.h"

namespace orm {

constexpr GLuint kGlVertexBlockBase = 0;
constexpr GLuint kGlPixelBlockBase = 16;
constexpr GLuint kGlPixelUnitBase = 0;
constexpr GLuint kGlVertexUnitBase = 16;

class GlShader_c final : public CompiledShader_c {
public:
    explicit GlShader_c(bool vertex) : CompiledShader_c(vertex) {}
    ~GlShader_c() override;
    i32 GetTypeIndex() const override;
    // The GL program, made on first call on the rendering thread; 0 when it
    // cannot be made (told once). The dual-source form is that of a pixel
    // shader writing SV_Target1 as the second source of target 0; the window
    // form that of a pixel shader reading SV_Position while drawing into the
    // window, whose rows run bottom first (its position still counts rows from
    // the top). Shaders without such a form give their only one.
    GLuint GetProgram(bool dualSource = false, bool window = false);
    const std::string& GetGlsl() const { return m_glsl; }

protected:
    std::unique_ptr<spirv_cross::Compiler> CreateCompiler(std::vector<u32> words) override;
    bool CreateNativeShader(spirv_cross::Compiler& compiler) override;
    void ReleaseNativeShader() override;

private:
    GLuint Build(const std::string& glsl, std::string* log);

    std::string m_glsl;
    std::string m_glslDual;
    bool m_readsPosition = false;
    GLuint m_programs[4] = {0, 0, 0, 0};
    bool m_failed[4] = {false, false, false, false};
};

// Puts the shaders' programs into the pipeline object (made when 0). 0 when the
// vertex shader is missing or either shader cannot be made.
GLuint GlComposePipeline(GLuint* pipeline, GlShader_c* vs, GlShader_c* ps, bool dualSource, bool window = false);

class GlShaderProgram_c final : public ShaderProgram_c {
public:
    GlShaderProgram_c(Shader_c* vs, Shader_c* ps) : ShaderProgram_c(vs, ps) {}
    ~GlShaderProgram_c() override;
    // The pipeline, made on first use (the dual-source form for dual-source
    // blending, the window form for drawing into the window).
    GLuint Realize(bool dualSource = false, bool window = false);

private:
    GLuint m_pipelines[4] = {0, 0, 0, 0};
};

}  // namespace orm

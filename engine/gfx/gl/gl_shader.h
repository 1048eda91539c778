// Shaders and programs of the OpenGL device. A shader is one separable GL
// program of its stage; a program is a pipeline of a vertex and a pixel shader.
// Uniform blocks are the constant buffers: vertex blocks bind at 0-13 and pixel
// blocks at 16-29 (slot k at base + k); the block named "Globals" is the
// shader's default buffer.
#pragma once
#include <epoxy/gl.h>

#include <string>
#include <vector>

#include "engine/gfx/shader.h"
#include "engine/gfx/shader_program.h"

namespace orm {

constexpr GLuint kGlVertexBlockBase = 0;
constexpr GLuint kGlPixelBlockBase = 16;
constexpr GLuint kGlPixelUnitBase = 0;
constexpr GLuint kGlVertexUnitBase = 16;

class GlShader_c final : public Shader_c {
public:
    explicit GlShader_c(bool vertex) : m_vertex(vertex) {}
    ~GlShader_c() override;
    i32 GetTypeIndex() const override;
    void Unload() override;
    // GLSL 4.50 source (text beginning "#version"); other source kinds are
    // refused with a message.
    bool CompileSource(const char* text, u32 length) override;
    const std::vector<ConstantBufferLayout_s>* GetConstantBufferLayouts() override {
        return m_layouts.empty() ? nullptr : &m_layouts;
    }
    GLuint GetProgram() const { return m_program; }
    bool IsVertex() const { return m_vertex; }
    // The binding point of the default buffer, or -1.
    i32 GetDefaultSlot() const { return m_defaultSlot; }
    const std::string& GetLog() const { return m_log; }

private:
    void Reflect();

    bool m_vertex;
    GLuint m_program = 0;
    std::vector<ConstantBufferLayout_s> m_layouts;
    std::vector<std::string> m_names;  // owned texts of the layouts' variable names
    i32 m_defaultSlot = -1;
    std::string m_log;
};

class GlShaderProgram_c final : public ShaderProgram_c {
public:
    GlShaderProgram_c(Shader_c* vs, Shader_c* ps) : ShaderProgram_c(vs, ps) {}
    ~GlShaderProgram_c() override;
    GLuint Realize();

private:
    GLuint m_pipeline = 0;
};

}  // namespace orm

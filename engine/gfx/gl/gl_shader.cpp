/*
 * Translates a shader's SPIR-V to GLSL, builds separable GL programs from that text, and joins a
 * vertex and a pixel program into a program pipeline. CreateNativeShader keeps the translated
 * text, and GetProgram builds up to four forms of it on demand, indexed by a dual-source bit and a
 * window bit; it caches each built name and each failure. GL is called only where IsGlThread
 * holds, so away from that thread the names stay 0 and building waits for the rendering thread.
 * GlShaderProgram_c keeps one pipeline per requested form and fills it through GlComposePipeline.
 */
#include "engine/gfx/gl/gl_shader.h"

#include <spirv_cross/spirv_glsl.hpp>

#include "engine/core/debug_printf.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/gfx/gl/glsl_translator.h"

namespace orm {

GlShader_c::~GlShader_c() { ReleaseNativeShader(); }

void GlShader_c::ReleaseNativeShader() {
    // Programs are deleted only where the context is current, and all four are zeroed so that a
    // reload builds them again.
    for (GLuint& program : m_programs) {
        if (program && IsGlThread()) glDeleteProgram(program);
        program = 0;
    }
    for (bool& failed : m_failed) failed = false;
    m_readsPosition = false;
    m_glsl.clear();
    m_glslDual.clear();
}

std::unique_ptr<spirv_cross::Compiler> GlShader_c::CreateCompiler(std::vector<u32> words) {
    return std::make_unique<spirv_cross::CompilerGLSL>(std::move(words));
}

bool GlShader_c::CreateNativeShader(spirv_cross::Compiler& compiler) {
    GlslSource_s source;
    std::string log;
    if (!TranslateToGlsl(static_cast<spirv_cross::CompilerGLSL&>(compiler), IsVertex(), GetDefaultSlot(), &source,
                         &log))
        return Fail(log);
    m_glsl = std::move(source.main);
    m_glslDual = std::move(source.dualSource);
    // A plain text search decides this, and a vertex shader never gets a window form.
    m_readsPosition = !IsVertex() && m_glsl.find("gl_FragCoord") != std::string::npos;
    // On the rendering thread the program is made now, so that a shader the
    // driver refuses fails its load; elsewhere at first bind.
    if (IsGlThread()) {
        m_programs[0] = Build(m_glsl, &log);
        if (!m_programs[0]) return Fail(log);
    }
    return true;
}

GLuint GlShader_c::Build(const std::string& glsl, std::string* log) {
    const char* src = glsl.c_str();
    GLuint program = glCreateShaderProgramv(IsVertex() ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &src);
    GLint linked = 0;
    // glCreateShaderProgramv compiles and links in one step, so a compile error also shows up as a
    // failed link status, with its log on the program.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint n = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
        log->assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) glGetProgramInfoLog(program, n, nullptr, log->data());
        glDeleteProgram(program);
        return 0;
    }
    if (!m_sourcePath.empty() && glObjectLabel)
        glObjectLabel(GL_PROGRAM, program, static_cast<GLsizei>(m_sourcePath.size()), m_sourcePath.c_str());
    return program;
}

namespace {

// The source with SV_Position's rows counted from the top of the window.
std::string WithUpperLeftFragCoord(const std::string& glsl) {
    size_t at = 0;
    // Skips the leading directive lines such as #version, because the redeclaration must come
    // after them; a source whose directives never end in a newline is returned unchanged.
    while (at < glsl.size() && glsl[at] == '#') {
        const size_t end = glsl.find('\n', at);
        if (end == std::string::npos) return glsl;
        at = end + 1;
    }
    return glsl.substr(0, at) + "layout(origin_upper_left) in vec4 gl_FragCoord;\n" + glsl.substr(at);
}

}  // namespace

GLuint GlShader_c::GetProgram(bool dualSource, bool window) {
    // Bit 0 picks the dual-source text and bit 1 the upper-left rewrite, each only when the shader
    // has that need. For example, a pixel shader that has no dual-source text but reads its
    // position, asked for both, uses form 2.
    const int form = (dualSource && !m_glslDual.empty() ? 1 : 0) + (window && m_readsPosition ? 2 : 0);
    // A form that failed once is not built again, so its error is reported only once; away from
    // the GL thread only a cached name can come back.
    if (m_programs[form] || m_failed[form] || !IsGlThread()) return m_programs[form];
    const std::string& glsl = form & 1 ? m_glslDual : m_glsl;
    if (glsl.empty()) return 0;
    std::string log;
    m_programs[form] = Build(form & 2 ? WithUpperLeftFragCoord(glsl) : glsl, &log);
    if (!m_programs[form]) {
        m_failed[form] = true;
        Fail(log);
    }
    return m_programs[form];
}

GlShaderProgram_c::~GlShaderProgram_c() {
    for (GLuint& pipeline : m_pipelines)
        if (pipeline && IsGlThread()) glDeleteProgramPipelines(1, &pipeline);
}

GLuint GlComposePipeline(GLuint* pipeline, GlShader_c* vs, GlShader_c* ps, bool dualSource, bool window) {
    if (!IsGlThread()) return 0;
    const GLuint vertexProgram = vs ? vs->GetProgram() : 0;
    const GLuint pixelProgram = ps ? ps->GetProgram(dualSource, window) : 0;
    // A null pixel shader is allowed and leaves the fragment stage at program 0, but a pixel
    // shader whose program fails stops the whole pipeline.
    if (!vertexProgram || (ps && !pixelProgram)) return 0;
    if (!*pipeline) glCreateProgramPipelines(1, pipeline);
    glUseProgramStages(*pipeline, GL_VERTEX_SHADER_BIT, vertexProgram);
    glUseProgramStages(*pipeline, GL_FRAGMENT_SHADER_BIT, pixelProgram);
    return *pipeline;
}

GLuint GlShaderProgram_c::Realize(bool dualSource, bool window) {
    // A zero result is not cached, so a failed compose is tried again on the next call.
    GLuint& pipeline = m_pipelines[(dualSource ? 1 : 0) + (window ? 2 : 0)];
    if (pipeline) return pipeline;
    return GlComposePipeline(&pipeline, static_cast<GlShader_c*>(GetVertexShader()),
                             static_cast<GlShader_c*>(GetPixelShader()), dualSource, window);
}

}  // namespace orm

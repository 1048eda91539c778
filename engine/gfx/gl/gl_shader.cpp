#include "engine/gfx/gl/gl_shader.h"

#include <cstdio>
#include <cstring>

#include "engine/core/fnv.h"
#include "engine/gfx/gl/gl_objects.h"

namespace orm {
namespace {

// Class code and size in 32-bit words of a uniform of the given GL type.
void DescribeUniform(GLenum type, u32* classCode, u32* words) {
    *classCode = 0;
    switch (type) {
        case GL_FLOAT_MAT4:
            *classCode = 4;
            *words = 16;
            return;
        case GL_FLOAT_MAT3:
            *classCode = 4;
            *words = 12;
            return;
        case GL_FLOAT_VEC4:
        case GL_INT_VEC4:
        case GL_UNSIGNED_INT_VEC4:
            *words = 4;
            return;
        case GL_FLOAT_VEC3:
        case GL_INT_VEC3:
            *words = 3;
            return;
        case GL_FLOAT_VEC2:
        case GL_INT_VEC2:
            *words = 2;
            return;
        default:
            *words = 1;
            return;
    }
}

}  // namespace

GlShader_c::~GlShader_c() {
    if (m_program && IsGlThread()) glDeleteProgram(m_program);
}

void GlShader_c::Unload() {
    Shader_c::Unload();
    m_layouts.clear();
    m_names.clear();
}

bool GlShader_c::CompileSource(const char* text, u32 length) {
    if (!text || length < 8 || std::strncmp(text, "#version", 8) != 0) {
        m_log = "shader source is not GLSL";
        std::fprintf(stderr, "%s: %s\n", m_sourcePath.c_str(), m_log.c_str());
        return false;
    }
    if (!IsGlThread()) {
        m_log = "shaders compile on the rendering thread";
        return false;
    }
    const std::string source(text, length);
    const char* src = source.c_str();
    GLuint program = glCreateShaderProgramv(m_vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &src);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint n = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
        m_log.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0) glGetProgramInfoLog(program, n, nullptr, m_log.data());
        std::fprintf(stderr, "%s: %s\n", m_sourcePath.c_str(), m_log.c_str());
        glDeleteProgram(program);
        return false;
    }
    if (m_program) glDeleteProgram(m_program);
    m_program = program;
    Reflect();
    return true;
}

void GlShader_c::Reflect() {
    m_layouts.assign(1, ConstantBufferLayout_s{});
    m_names.clear();
    m_defaultSlot = -1;
    const GLuint base = m_vertex ? kGlVertexBlockBase : kGlPixelBlockBase;
    GLint blocks = 0;
    glGetProgramInterfaceiv(m_program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
    for (GLint b = 0; b < blocks; ++b) {
        char name[256] = {};
        glGetProgramResourceName(m_program, GL_UNIFORM_BLOCK, b, sizeof(name), nullptr, name);
        const GLenum props[] = {GL_BUFFER_BINDING, GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
        GLint values[3] = {};
        glGetProgramResourceiv(m_program, GL_UNIFORM_BLOCK, b, 3, props, 3, nullptr, values);
        const i32 binding = values[0] - static_cast<i32>(base);
        if (binding < 0 || binding >= 14) continue;
        const bool isDefault = std::strcmp(name, "Globals") == 0 || std::strcmp(name, "$Globals") == 0;
        std::vector<GLint> members(static_cast<size_t>(values[2]));
        const GLenum activeProp = GL_ACTIVE_VARIABLES;
        if (values[2] > 0)
            glGetProgramResourceiv(m_program, GL_UNIFORM_BLOCK, b, 1, &activeProp, values[2], nullptr, members.data());
        std::vector<ConstantBufferVariable_s> vars;
        for (GLint m : members) {
            const GLenum uprops[] = {GL_OFFSET, GL_TYPE, GL_ARRAY_SIZE};
            GLint u[3] = {};
            glGetProgramResourceiv(m_program, GL_UNIFORM, static_cast<GLuint>(m), 3, uprops, 3, nullptr, u);
            char uname[256] = {};
            glGetProgramResourceName(m_program, GL_UNIFORM, static_cast<GLuint>(m), sizeof(uname), nullptr, uname);
            std::string text = uname;
            if (const size_t dot = text.rfind('.'); dot != std::string::npos) text = text.substr(dot + 1);
            if (const size_t br = text.find('['); br != std::string::npos) text = text.substr(0, br);
            ConstantBufferVariable_s v;
            v.offset = static_cast<u32>(u[0]) / 4;
            u32 words = 0;
            DescribeUniform(static_cast<GLenum>(u[1]), &v.classCode, &words);
            v.size = v.classCode ? static_cast<u32>(u[2] > 0 ? u[2] : 1) : (words + 3) / 4 * static_cast<u32>(u[2] > 0 ? u[2] : 1);
            v.nameHash = Fnv1HashString(text.c_str());
            vars.push_back(v);
        }
        ConstantBufferLayout_s layout;
        layout.Set(isDefault ? -1 : binding, vars.data(), static_cast<u32>(vars.size()), m_vertex,
                   static_cast<u32>(values[1]));
        if (isDefault) {
            m_defaultSlot = binding;
            m_layouts[0] = layout;
        } else {
            if (m_layouts.size() < static_cast<size_t>(binding) + 2) m_layouts.resize(binding + 2);
            m_layouts[binding + 1] = layout;
        }
    }
    if (m_layouts.size() == 1 && m_layouts[0].size == 0) m_layouts.clear();
}

GlShaderProgram_c::~GlShaderProgram_c() {
    if (m_pipeline && IsGlThread()) glDeleteProgramPipelines(1, &m_pipeline);
}

GLuint GlShaderProgram_c::Realize() {
    if (m_pipeline || !IsGlThread()) return m_pipeline;
    glCreateProgramPipelines(1, &m_pipeline);
    if (auto* vs = static_cast<GlShader_c*>(GetVertexShader()); vs && vs->GetProgram())
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, vs->GetProgram());
    if (auto* ps = static_cast<GlShader_c*>(GetPixelShader()); ps && ps->GetProgram())
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, ps->GetProgram());
    return m_pipeline;
}

}  // namespace orm

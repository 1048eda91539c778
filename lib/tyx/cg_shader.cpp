#include "lib/tyx/cg_shader.h"

#include "engine/core/fnv.h"
#include "engine/file/virtual_path.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/texture_object.h"

namespace tyx {
namespace {

std::string g_lastMissingArgument;

// The stage's default constant-buffer binding of the thread's context.
orm::ConstantBufferBinding_s* DefaultBinding(bool fragment) {
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx) return nullptr;
    return fragment ? &ctx->GetPixelBinding(0) : &ctx->GetVertexBinding(0);
}

void WriteDefault(bool fragment, i32 index, const void* data, u32 bytes) {
    if (index < 0) return;
    orm::ConstantBufferBinding_s* binding = DefaultBinding(fragment);
    if (binding && binding->mapped) binding->WriteVariable(index, data, bytes);
}

}  // namespace

std::string MissingArgumentText(const char* name) {
    return std::string("couldn't find shader argument \"") + name +
           "\", please make sure you didn't forget the _ in your argument name.";
}

const std::string& LastMissingArgumentText() { return g_lastMissingArgument; }

void SetVertexParameterVec4(i32 index, const f32* value) { WriteDefault(false, index, value, 16); }
void SetFragmentParameterVec4(i32 index, const f32* value) { WriteDefault(true, index, value, 16); }

template <i32 kFloats>
void CgParameter<kFloats>::WriteStage(bool fragment, i32 index, const f32* data, u32 bytes) {
    WriteDefault(fragment, index, data, bytes);
}
template struct CgParameter<4>;
template struct CgParameter<16>;

CgShader::CgShader(bool fragment, VramManagerHandle vram) : m_fragment(fragment ? 1 : 0) {
    // The manager is taken and let go: shaders keep no accounts.
    vram.Release();
}

CgShader::~CgShader() {
    if (GlWrap* wrap = m_boundWrap) {
        m_boundWrap = nullptr;
        wrap->ReleaseRef();
    }
}

void CgShader::SetDeviceShader(orm::Shader_c* shader) {
    m_shader = shader;
    BindParameters();
}

std::string CgProgramPath(const char* name) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    std::string path = framework::MapPathString(name ? name : "");
    if (!path.empty()) path.pop_back();
    path += '\\';
    path += device ? device->GetShaderDialect() : "";
    return path;
}

orm::GfxRef<orm::ShaderProgram_c> LoadCgProgram(const char* vertexName, const char* fragmentName) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device) return nullptr;
    return device->LoadShaderProgram(CgProgramPath(vertexName).c_str(), CgProgramPath(fragmentName).c_str());
}

void CgShader::LoadShader(const char* name) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    const std::string path = CgProgramPath(name);
    m_name = name ? name : "";
    m_shader = nullptr;
    if (device) m_shader = m_fragment ? device->LoadPixelShader(path.c_str()) : device->LoadVertexShader(path.c_str());
    BindParameters();
}

i32 CgShader::GetParameterIndex(const char* name) const {
    const std::string full = std::string("_") + (name ? name : "");
    const std::vector<orm::ConstantBufferLayout_s>* layouts = m_shader ? m_shader->GetConstantBufferLayouts() : nullptr;
    const i32 index = layouts && !layouts->empty() ? (*layouts)[0].FindVariableByHash(Fnv1HashString(full.c_str())) : -1;
    if (index < 0) g_lastMissingArgument = MissingArgumentText(name ? name : "");
    return index;
}

i32 CgShader::GetSamplerIndex(const char* name) const {
    const std::string full = std::string("_") + (name ? name : "");
    return m_shader ? m_shader->FindSampler(full.c_str()) : -1;
}

void CgShader::BeginStage(GlWrap& wrap) {
    if (!m_boundWrap) {
        (m_fragment ? wrap.fragmentProgramActive : wrap.vertexProgramActive) = 1;
        wrap.AddRef();
        m_boundWrap = &wrap;
    }
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) {
        orm::ConstantBufferBinding_s* binding = DefaultBinding(IsFragment());
        if (!binding->mapped) {
            if (m_fragment)
                ctx->LockPixelConstantBuffer(-1, -1);
            else
                ctx->LockVertexConstantBuffer(-1, -1);
        }
    }
    UploadParameters();
}

void CgShader::EndStage() {
    if (GlWrap* wrap = m_boundWrap) {
        (m_fragment ? wrap->fragmentProgramActive : wrap->vertexProgramActive) = 0;
        m_boundWrap = nullptr;
        wrap->ReleaseRef();
    }
    // The fragment stage binds its buffer again as it lets go of it; the vertex
    // stage does not.
    orm::ConstantBufferBinding_s* binding = DefaultBinding(IsFragment());
    if (binding && binding->mapped) binding->Unlock(IsFragment());
}

void CgSamplerParameter::Bind(CgShader* owner, const char* name) {
    shader = owner;
    unit = unitAgain = owner ? owner->GetSamplerIndex(name) : -1;
    valid = 1;
}

void CgSamplerParameter::SetTexture(TextureObject* t) {
    if (shader && shader->GetBoundGlWrap() && unit >= 0) {
        if (t)
            t->Bind(static_cast<u32>(unit));
        else
            TextureObject::Unbind(static_cast<u32>(unit));
    }
    texture = t;
}

void CgSamplerParameter::Apply() const {
    if (!valid || unit < 0) return;
    if (TextureObject* t = texture.Get())
        t->Bind(static_cast<u32>(unit));
    else
        TextureObject::Unbind(static_cast<u32>(unit));
}

void CgTextureParameterRef::Bind(CgShader* owner, const char* name) {
    shader = owner;
    unit = owner ? owner->GetSamplerIndex(name) : -1;
    valid = 1;
}

void CgTextureParameterRef::SetTexture(TextureObject* t) {
    texture = t;
    if (shader && shader->GetBoundGlWrap()) Apply();
}

void CgTextureParameterRef::Apply() const {
    if (!valid || unit < 0) return;
    if (texture)
        texture->Bind(static_cast<u32>(unit));
    else
        TextureObject::Unbind(static_cast<u32>(unit));
}

}  // namespace tyx

// Shaders after the model of Cg programs: a vertex or fragment program loaded
// by name, whose arguments are looked up once by name ("_" + name in the
// shader) and then written into the default constant buffer of the stage.
// Concrete shaders declare their arguments as holders:
//
//   struct NameGlobalColor { static constexpr const char* kName = "GlobalColor"; };
//   using MyVertShader = CgShaderWith<CgVertexShader, CgVec4Arg<NameGlobalColor>>;
#pragma once
#include <string>
#include <tuple>

#include "engine/common/handle.h"
#include "engine/core/matrix.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/shader_program.h"
#include "lib/tyx/vram_manager.h"

namespace tyx {

class GlWrap;
class TextureObject;

class CgShader : public common::StrongHandledObject<CgShader> {
public:
    CgShader(bool fragment, VramManagerHandle vram);
    ~CgShader() override;

    // Looks up every declared argument in the loaded shader.
    virtual void BindParameters() = 0;
    // Writes every argument's stored value.
    virtual void UploadParameters() = 0;

    // The position of "_" + name in the default constant buffer, -1 when absent.
    i32 GetParameterIndex(const char* name) const;
    // The sampler slot of "_" + name, -1 when absent.
    i32 GetSamplerIndex(const char* name) const;
    // Forgets the bound GlWrap without releasing it.
    void ClearBoundContext() { m_boundWrap = nullptr; }
    GlWrap* GetBoundGlWrap() const { return m_boundWrap; }
    orm::Shader_c* GetDeviceShader() const { return m_shader.Get(); }
    bool IsFragment() const { return m_fragment != 0; }
    // The program name last loaded ("lib/x/y.vpo"), empty before a load.
    const std::string& GetName() const { return m_name; }
    // Uses a device shader made elsewhere (and looks the arguments up again).
    void SetDeviceShader(orm::Shader_c* shader);

protected:
    // name "dir/x.vpo" -> the mapped "dir/x.vp" + '\' + dialect, loaded by the device.
    void LoadShader(const char* name);
    void BeginStage(GlWrap& wrap);
    void EndStage();

    GlWrap* m_boundWrap = nullptr;  // one strong reference while set
    u32 m_reserved = 0;
    orm::GfxRef<orm::Shader_c> m_shader;
    VramManagerHandle m_vram;
    i32 m_fragment;
    std::string m_name;
};

class CgVertexShader : public CgShader {
public:
    explicit CgVertexShader(VramManagerHandle vram = nullptr) : CgShader(false, std::move(vram)) {}
    void Load(const char* name) { LoadShader(name); }
    void Begin(GlWrap& wrap) { BeginStage(wrap); }
    void End() { EndStage(); }
};

class CgFragmentShader : public CgShader {
public:
    explicit CgFragmentShader(VramManagerHandle vram = nullptr) : CgShader(true, std::move(vram)) {}
    void Load(const char* name) { LoadShader(name); }
    void Begin(GlWrap& wrap) { BeginStage(wrap); }
    void End() { EndStage(); }
};

// The text formatted for an argument the shader does not have.
std::string MissingArgumentText(const char* name);
// The device file of a program name: "lib/x/y.vpo" becomes "data-win32/lib/x/y.vp",
// a backslash and the device's shader dialect.
std::string CgProgramPath(const char* name);
// The device program of a vertex and fragment program name pair (null without a
// device or when either fails to load).
orm::GfxRef<orm::ShaderProgram_c> LoadCgProgram(const char* vertexName, const char* fragmentName);
// The last such text (the render layer shows it nowhere else).
const std::string& LastMissingArgumentText();

// Writes 16 bytes at a variable of the stage's mapped default constant buffer;
// indices below 0 are skipped.
void SetVertexParameterVec4(i32 index, const f32* value);
void SetFragmentParameterVec4(i32 index, const f32* value);

// A numeric argument (4 floats or a matrix) of a shader.
template <i32 kFloats>
struct CgParameter {
    u8 valid = 0;
    CgShader* shader = nullptr;
    i32 index = -1;
    f32 value[kFloats] = {};

    void Bind(CgShader* owner, const char* name) {
        shader = owner;
        index = owner ? owner->GetParameterIndex(name) : -1;
        valid = 1;
    }
    void Set(const f32* v) {
        for (i32 i = 0; i < kFloats; ++i) value[i] = v[i];
    }
    void Upload() const { WriteStage(shader && shader->IsFragment(), index, value, sizeof value); }
    void UploadVertexMatrix() const { WriteStage(false, index, value, sizeof value); }
    void UploadFragmentMatrix() const { WriteStage(true, index, value, sizeof value); }
    // Stores the value and, while the shader is bound, writes it at once.
    void SetVertexMatrix(const math::matrix& m) {
        Set(m.m);
        if (shader && shader->GetBoundGlWrap()) UploadVertexMatrix();
    }

    static void WriteStage(bool fragment, i32 index, const f32* data, u32 bytes);
};

// A texture argument: keeps a weak handle, so a destroyed texture unbinds its
// unit at the next Apply.
struct CgSamplerParameter {
    u8 valid = 0;
    CgShader* shader = nullptr;
    i32 unit = -1;
    common::WeakHandle<TextureObject> texture;
    i32 unitAgain = -1;

    void Bind(CgShader* owner, const char* name);
    void SetTexture(TextureObject* t);
    void Apply() const;
};

// The same with a plain, non-owning texture pointer.
struct CgTextureParameterRef {
    u8 valid = 0;
    CgShader* shader = nullptr;
    i32 unit = -1;
    TextureObject* texture = nullptr;

    void Bind(CgShader* owner, const char* name);
    void SetTexture(TextureObject* t);
    void Apply() const;
};

// Declared arguments: a name class and a holder.
template <class Name>
struct CgVec4Arg {
    static constexpr const char* kName = Name::kName;
    CgParameter<4> holder;
    void Bind(CgShader* owner) { holder.Bind(owner, kName); }
    void Upload() const {
        if (holder.valid) holder.Upload();
    }
};
template <class Name>
struct CgMatrixArg {
    static constexpr const char* kName = Name::kName;
    CgParameter<16> holder;
    void Bind(CgShader* owner) { holder.Bind(owner, kName); }
    void Upload() const { holder.Upload(); }
};
template <class Name>
struct CgTextureArg {
    static constexpr const char* kName = Name::kName;
    CgSamplerParameter holder;
    void Bind(CgShader* owner) { holder.Bind(owner, kName); }
    void Upload() const { holder.Apply(); }
};

// A shader class with its declared arguments, in order.
template <class Base, class... Args>
class CgShaderWith : public Base {
public:
    using Base::Base;
    void BindParameters() override {
        std::apply([this](auto&... a) { (a.Bind(this), ...); }, m_args);
    }
    void UploadParameters() override {
        std::apply([](const auto&... a) { (a.Upload(), ...); }, m_args);
    }
    template <size_t I>
    auto& Arg() {
        return std::get<I>(m_args).holder;
    }

private:
    std::tuple<Args...> m_args;
};

}  // namespace tyx

// The "Shader" script type: a vertex and a fragment program loaded by file name,
// four texture slots, four vertex and four fragment vectors and the blend,
// depth and alpha-test choices it applies to the thread's GlWrap when bound.
#pragma once
#include "engine/core/v4.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/vram_manager.h"

class gmMachine;

namespace plexa2d {

namespace shader_internal {
// Each Name struct only supplies a kName string, which the tyx Cg argument templates below take as
// a type parameter: the vertex program gets Vec0 to Vec3 and MVP, and the fragment program gets
// Vec0 to Vec4 and Tex0 to Tex3.
struct NameVec0 { static constexpr const char* kName = "Vec0"; };
struct NameVec1 { static constexpr const char* kName = "Vec1"; };
struct NameVec2 { static constexpr const char* kName = "Vec2"; };
struct NameVec3 { static constexpr const char* kName = "Vec3"; };
struct NameVec4 { static constexpr const char* kName = "Vec4"; };
struct NameMVP { static constexpr const char* kName = "MVP"; };
struct NameTex0 { static constexpr const char* kName = "Tex0"; };
struct NameTex1 { static constexpr const char* kName = "Tex1"; };
struct NameTex2 { static constexpr const char* kName = "Tex2"; };
struct NameTex3 { static constexpr const char* kName = "Tex3"; };
using ShaderVertShader =
    tyx::CgShaderWith<tyx::CgVertexShader, tyx::CgVec4Arg<NameVec0>, tyx::CgVec4Arg<NameVec1>,
                      tyx::CgVec4Arg<NameVec2>, tyx::CgVec4Arg<NameVec3>, tyx::CgMatrixArg<NameMVP>>;
using ShaderFragShader =
    tyx::CgShaderWith<tyx::CgFragmentShader, tyx::CgVec4Arg<NameVec0>, tyx::CgVec4Arg<NameVec1>,
                      tyx::CgVec4Arg<NameVec2>, tyx::CgVec4Arg<NameVec3>, tyx::CgVec4Arg<NameVec4>,
                      tyx::CgTextureArg<NameTex0>, tyx::CgTextureArg<NameTex1>, tyx::CgTextureArg<NameTex2>,
                      tyx::CgTextureArg<NameTex3>>;
}  // namespace shader_internal

// Bind applies the public fields, while the programs and textures stay private and are reached
// only through the getters and the slot setters.
class Shader : public common::StrongHandledObject<Shader> {
public:
    // The length of vertexVectors, fragmentVectors and m_textures, so every slot argument must lie
    // in 0 to 3.
    static constexpr int kSlots = 4;
    explicit Shader(tyx::VramManagerHandle vram) : m_vram(std::move(vram)) {}
    ~Shader() override;

    // Both programs anew; textures and vectors emptied.
    void Load(const char* vertexFile, const char* fragmentFile);
    void Bind(bool keepState);
    void Unbind(bool keepState);
    // Slot 3 loads tiled; a failed load empties the slot.
    void LoadImage(int slot, const char* path, bool mipmap, f32 bias, bool masked, const f32 mask[4]);
    void CreateTexture(int slot, bool dynamic, i32 width, i32 height);
    void SetTexture(int slot, tyx::TextureObject* texture);

    // Indexes m_textures directly with no range check, and the returned pointer stays owned by the
    // handle in this object.
    tyx::TextureObject* GetTexture(int slot) const { return m_textures[slot].Get(); }
    shader_internal::ShaderVertShader* GetVertexShader() const { return m_vertex.Get(); }
    shader_internal::ShaderFragShader* GetFragmentShader() const { return m_fragment.Get(); }

    // Four vectors per program stage, one for each slot.
    math::v4 vertexVectors[kSlots];
    math::v4 fragmentVectors[kSlots];
    // The blend, depth and alpha-test choices are kept as plain numbers, and only blendMode starts
    // non-zero.
    math::v4 blendColour{0, 0, 0, 0};
    i32 blendMode = 1;
    i32 depthMode = 0;
    u8 alphaTest = 0;
    i32 alphaFunction = 0;
    f32 polygonOffsetFactor = 0.0f;
    f32 polygonOffsetUnits = 0.0f;

private:
    // Moved in by the constructor and kept for the object's whole life.
    tyx::VramManagerHandle m_vram;
    common::StrongHandle<shader_internal::ShaderVertShader> m_vertex;
    common::StrongHandle<shader_internal::ShaderFragShader> m_fragment;
    // One strong handle for each of the four texture slots, filled by LoadImage, CreateTexture or
    // SetTexture.
    common::StrongHandle<tyx::TextureObject> m_textures[kSlots];
};

}  // namespace plexa2d

void RegisterShaderScriptLib(gmMachine* machine);

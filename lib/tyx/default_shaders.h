// The default shader set every GlWrap owns: a textured and an untextured
// program that fixed-function drawing uses, fed with the current
// ModelviewProjection and GlobalColor.
#pragma once
#include "engine/gfx/shader_program.h"
#include "lib/tyx/cg_shader.h"

namespace tyx {

namespace tyx_internal {
struct CGParamNameGlobalColor {
    static constexpr const char* kName = "GlobalColor";
};
struct CGParamNameModelviewProjection {
    static constexpr const char* kName = "ModelviewProjection";
};
struct CGParamNameTex {
    static constexpr const char* kName = "Tex";
};
using DefaultVertShader =
    CgShaderWith<CgVertexShader, CgVec4Arg<CGParamNameGlobalColor>, CgMatrixArg<CGParamNameModelviewProjection>>;
using DefaultFragShader = CgShaderWith<CgFragmentShader, CgTextureArg<CGParamNameTex>>;
using DefaultFragShaderNoTex = CgShaderWith<CgFragmentShader>;
}  // namespace tyx_internal

class DefaultShaderSet {
public:
    static constexpr const char* kTexturedVertex = "lib/tyx/cg/default.vpo";
    static constexpr const char* kTexturedFragment = "lib/tyx/cg/default.fpo";
    static constexpr const char* kUntexturedVertex = "lib/tyx/cg/default_notex.vpo";
    static constexpr const char* kUntexturedFragment = "lib/tyx/cg/default_notex.fpo";

    explicit DefaultShaderSet(GlWrap* owner) : m_owner(owner) {}
    ~DefaultShaderSet();
    DefaultShaderSet(const DefaultShaderSet&) = delete;
    DefaultShaderSet& operator=(const DefaultShaderSet&) = delete;

    // Loads the four program files and gets the two device programs.
    void Load();
    // The same with device shaders made elsewhere.
    void UseShaders(orm::Shader_c* texturedVertex, orm::Shader_c* texturedFragment, orm::Shader_c* untexturedVertex,
                    orm::Shader_c* untexturedFragment);

    void Begin();
    // Refused below the first level, so an unbalanced End cannot leave the
    // next Begin short of its first level.
    void End();
    void BeginVertex();
    void EndVertex();
    void BeginFragment();
    void EndFragment();
    // Ends and begins again once whatever the nesting, which uploads the
    // current colour and matrices; the nesting stays.
    void Restart();
    void SetTextured(bool textured) { m_textured = textured ? 1 : 0; }
    void SetUseCurrentColour(bool on) { m_useCurrentColour = on ? 1 : 0; }

    bool IsActive() const { return m_beginCount > 0; }
    i32 GetBeginCount() const { return m_beginCount; }
    i32 GetFragmentBeginCount() const { return m_fragmentBeginCount; }
    bool IsTextured() const { return m_textured != 0; }
    tyx_internal::DefaultVertShader* GetTexturedVertex() const { return m_texturedVertex.Get(); }
    tyx_internal::DefaultFragShader* GetTexturedFragment() const { return m_texturedFragment.Get(); }
    tyx_internal::DefaultVertShader* GetUntexturedVertex() const { return m_untexturedVertex.Get(); }
    tyx_internal::DefaultFragShaderNoTex* GetUntexturedFragment() const { return m_untexturedFragment.Get(); }
    orm::ShaderProgram_c* GetTexturedProgram() const { return m_texturedProgram.Get(); }
    orm::ShaderProgram_c* GetUntexturedProgram() const { return m_untexturedProgram.Get(); }

private:
    void MakeShaders();
    void GetPrograms();
    CgFragmentShader* FragmentOf(bool textured) const;

    common::StrongHandle<tyx_internal::DefaultVertShader> m_texturedVertex;
    common::StrongHandle<tyx_internal::DefaultFragShader> m_texturedFragment;
    common::StrongHandle<tyx_internal::DefaultVertShader> m_untexturedVertex;
    common::StrongHandle<tyx_internal::DefaultFragShaderNoTex> m_untexturedFragment;
    i32 m_beginCount = 0;
    i32 m_fragmentBeginCount = 0;
    GlWrap* m_owner;
    u8 m_textured = 1;
    u8 m_useCurrentColour = 1;
    orm::GfxRef<orm::ShaderProgram_c> m_texturedProgram;
    orm::GfxRef<orm::ShaderProgram_c> m_untexturedProgram;
    // Which pair the first-level begins chose, so the matching ends close them.
    u8 m_begunTextured = 0;
    u8 m_fragmentBegunTextured = 0;
    // What Begin last wrote into a program's vertex constants: a Begin with
    // the same matrix and colour, while nothing has written the buffer since,
    // binds it again without writing (a write can make the driver finish
    // the draws that read the buffer before).
    struct Uploaded {
        orm::GfxRef<orm::GfxBuffer_c> buffer;
        u32 writeCount = 0;
        f32 matrix[16] = {};
        f32 colour[4] = {};
    } m_uploaded;
};

}  // namespace tyx

/*
 * Tests the shader wrappers on the null device using hand-built shaders, whose constant buffer
 * layouts and sampler lists are chosen per test. The areas covered are argument and sampler lookup
 * by name, the reference and active state a shader holds on the GL wrap between Begin and End, and
 * how the default shader set writes and binds its constants. Further tests cover nesting, the
 * untextured path, the unbinding of a released texture and loading the shipped programs. The
 * fixture supplies device, ctx, wrap and the call log read through Log and CountOf.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/core/fnv.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/texture_object.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using namespace tyx;

// One constant-buffer variable for MakeShader: its name, its offset and size in words, and its
// class code.
struct Var {
    const char* name;
    u32 offset, size, classCode;
};

// A null-device shader whose default buffer holds the given variables (offsets
// and sizes in words) and whose samplers are the given names.
orm::GfxRef<orm::Shader_c> MakeShader(bool vertex, std::initializer_list<Var> vars,
                                      std::initializer_list<const char*> samplers = {}) {
    auto shader = orm::GfxRef<orm::Shader_c>::Adopt(new orm::NullShader_c(vertex));
    auto* null = static_cast<orm::NullShader_c*>(shader.Get());
    std::vector<orm::ConstantBufferVariable_s> records;
    // Each record carries the FNV-1 hash of its name next to the name itself.
    for (const Var& v : vars) records.push_back({v.offset, v.classCode, v.size, v.name, Fnv1HashString(v.name)});
    orm::ConstantBufferLayout_s layout;
    layout.Set(-1, records.data(), static_cast<u32>(records.size()), vertex, 0);
    null->Layouts().push_back(layout);
    // Sampler units follow list order, so the second name, "_Tex", becomes unit 1.
    for (const char* s : samplers) shader->GetSamplerNameHashes().push_back(Fnv1HashString(s));
    return shader;
}

class CgShaderTest : public tyxtest::NullDeviceFixture {
protected:
    // The two vertex shaders lay out the same variables in opposite order. The textured one has
    // the colour at word 0 and the matrix at word 4, and the untextured one has the matrix at word
    // 0 and the colour at word 16, which is why the tests read c[4 + 12] but u[12] and u[16].
    void SetUp() override {
        NullDeviceFixture::SetUp();
        vs = MakeShader(true, {{"_GlobalColor", 0, 4, 0}, {"_ModelviewProjection", 4, 16, 4}});
        fs = MakeShader(false, {{"_Tint", 0, 4, 0}}, {"_Other", "_Tex"});
        vsNoTex = MakeShader(true, {{"_ModelviewProjection", 0, 16, 4}, {"_GlobalColor", 16, 4, 0}});
        fsNoTex = MakeShader(false, {});
    }
    // The bytes of a program's default vertex-stage buffer, as floats.
    static const f32* VertexConstants(orm::ShaderProgram_c* program) {
        // Reads binding 0 of the vertex stage. The pointer goes straight into the null buffer's
        // bytes, so it only stays valid while the program and its buffer live.
        auto* buffer = static_cast<orm::NullBuffer_c*>(program->GetVertexBindings()[0].buffer.Get());
        return reinterpret_cast<const f32*>(buffer->GetBytes().data());
    }
    orm::GfxRef<orm::Shader_c> vs, fs, vsNoTex, fsNoTex;
};

// Names are passed without the leading underscore. "Tint" is a constant, not a sampler, so it has
// no sampler index.
TEST_F(CgShaderTest, ArgumentsAreFoundWithAnUnderscoreInFront) {
    tyx_internal::DefaultVertShader shader(nullptr);
    shader.SetDeviceShader(vs.Get());
    EXPECT_EQ(shader.GetParameterIndex("GlobalColor"), 0);
    EXPECT_EQ(shader.GetParameterIndex("ModelviewProjection"), 1);
    EXPECT_EQ(shader.Arg<1>().index, 1);
    EXPECT_EQ(shader.GetParameterIndex("_GlobalColor"), -1);
    EXPECT_EQ(LastMissingArgumentText(),
              "couldn't find shader argument \"_GlobalColor\", please make sure you didn't forget the _ in your "
              "argument name.");
    tyx_internal::DefaultFragShader frag(nullptr);
    frag.SetDeviceShader(fs.Get());
    EXPECT_EQ(frag.GetSamplerIndex("Tex"), 1);
    EXPECT_EQ(frag.Arg<0>().unit, 1);
    EXPECT_EQ(frag.GetSamplerIndex("Tint"), -1);
    // Without a shader nothing is found and writes are skipped.
    tyx_internal::DefaultVertShader empty(nullptr);
    empty.BindParameters();
    EXPECT_EQ(empty.Arg<0>().index, -1);
}

// Beginning an already bound shader takes no second reference and does not raise
// vertexProgramActive past 1. End then gives back the single reference.
TEST_F(CgShaderTest, BeginTwiceHoldsOneGlWrapReference) {
    tyx_internal::DefaultVertShader shader(nullptr);
    shader.SetDeviceShader(vs.Get());
    orm::GfxRef<orm::ShaderProgram_c> program = device->GetShaderProgram(vs.Get(), fs.Get());
    ctx->SetShaderProgram(program.Get());
    const i32 refs = wrap->GetRefCount();
    const f32 colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    shader.Arg<0>().Set(colour);
    shader.Begin(*wrap);
    shader.Begin(*wrap);
    EXPECT_EQ(wrap->GetRefCount(), refs + 1);
    EXPECT_EQ(wrap->vertexProgramActive, 1);
    // While bound, a matrix set is written at once.
    math::matrix m = math::matrix::Identity();
    m.m[12] = 7;
    shader.Arg<1>().SetVertexMatrix(m);
    shader.End();
    EXPECT_EQ(wrap->GetRefCount(), refs);
    EXPECT_EQ(wrap->vertexProgramActive, 0);
    EXPECT_EQ(shader.GetBoundGlWrap(), nullptr);
    // c[1] is the green of the colour at word 0. c[4 + 12] is the matrix's translation word,
    // because the matrix starts at word 4 in this layout.
    const f32* c = VertexConstants(program.Get());
    EXPECT_EQ(c[1], 0.5f);
    EXPECT_EQ(c[4 + 12], 7.0f);
    ctx->SetShaderProgram(nullptr);
}

// Immediate draws begin the set once a quad: the constants are written only
// when the matrix or colour changed or something else wrote the buffer, and
// are bound again every time.
TEST_F(CgShaderTest, DefaultSetWritesItsConstantsOnlyWhenTheyWouldChange) {
    BeginFrame();
    DefaultShaderSet& set = *wrap->CreateDefaultShaderSet();
    set.UseShaders(vs.Get(), fs.Get(), vsNoTex.Get(), fsNoTex.Get());
    wrap->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    set.Begin();
    set.End();
    orm::GfxBuffer_c* buffer = set.GetTexturedProgram()->GetVertexBindings()[0].buffer.Get();
    const f32* c = VertexConstants(set.GetTexturedProgram());
    const u32 written = buffer->GetWriteCount();

    // Clearing the log isolates this Begin. Nothing changed, so the write count stays the same,
    // yet the buffer is still bound exactly once.
    Log().clear();
    set.Begin();
    set.End();
    EXPECT_EQ(buffer->GetWriteCount(), written);
    EXPECT_EQ(CountOf("SetVertexConstantBuffer"), 1u);

    wrap->SetColor(0.5f, 0.2f, 0.3f, 0.4f);
    set.Begin();
    set.End();
    // Changing only the red component is enough to cause a write.
    EXPECT_GT(buffer->GetWriteCount(), written);
    EXPECT_EQ(c[0], 0.5f);

    wrap->SelectModelview();
    wrap->Translate(7, 0, 0);
    set.Begin();
    set.End();
    EXPECT_EQ(c[4 + 12], wrap->ModelviewProjection().m[12]);
    EXPECT_EQ(c[4 + 12], 7.0f);

    // Another writer leaves other contents: the next Begin writes its own again.
    const std::vector<u8> zeros(buffer->GetSize(), 0);
    buffer->Update(zeros.data(), 0, buffer->GetSize());
    set.Begin();
    set.End();
    EXPECT_EQ(c[0], 0.5f);
    EXPECT_EQ(c[4 + 12], 7.0f);
}

TEST_F(CgShaderTest, DefaultSetNestsAndUploadsColourAndMatrix) {
    BeginFrame();
    DefaultShaderSet& set = *wrap->CreateDefaultShaderSet();
    set.UseShaders(vs.Get(), fs.Get(), vsNoTex.Get(), fsNoTex.Get());
    ASSERT_NE(set.GetTexturedProgram(), nullptr);
    ASSERT_NE(set.GetUntexturedProgram(), nullptr);

    // The z translation of 0.5 from the projection and the (3, 4) from the modelview both show up
    // in the combined matrix, at words 12 and 14.
    wrap->SelectProjection();
    wrap->Translate(0, 0, 0.5f);
    wrap->SelectModelview();
    wrap->Translate(3, 4, 0);
    wrap->SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    set.Begin();
    set.Begin();
    set.End();
    EXPECT_TRUE(set.IsActive());
    EXPECT_NE(set.GetTexturedFragment()->GetBoundGlWrap(), nullptr);
    const f32* c = VertexConstants(set.GetTexturedProgram());
    EXPECT_EQ(c[2], 0.3f);
    EXPECT_EQ(c[4 + 12], 3.0f);  // projection x modelview
    EXPECT_EQ(c[4 + 14], 0.5f);

    // SetColor two levels deep ends and begins once; the nesting stays.
    set.Begin();
    Log().clear();
    wrap->SetColor(0.9f, 0.8f, 0.7f, 0.6f);
    // The depth stays at 2 after the colour change, and the buffer is bound once rather than once
    // per level.
    EXPECT_EQ(set.GetBeginCount(), 2);
    EXPECT_EQ(CountOf("SetVertexConstantBuffer"), 1u);
    EXPECT_EQ(c[0], 0.9f);
    set.End();
    set.End();
    EXPECT_FALSE(set.IsActive());
    EXPECT_EQ(set.GetTexturedFragment()->GetBoundGlWrap(), nullptr);
    // An End too many is refused: the next Begin is a first level again.
    set.End();
    EXPECT_EQ(set.GetBeginCount(), 0);

    // Untextured, without the current colour: white.
    wrap->Disable(kCapTexture2D);
    EXPECT_FALSE(set.IsTextured());
    set.SetUseCurrentColour(false);
    Log().clear();
    set.Begin();
    EXPECT_EQ(CountOf("SetShaderProgram " + std::to_string(set.GetUntexturedProgram()->GetId())), 1u);
    const f32* u = VertexConstants(set.GetUntexturedProgram());
    EXPECT_EQ(u[16], 1.0f);
    EXPECT_EQ(u[17], 1.0f);
    EXPECT_EQ(u[12], 3.0f);
    // The textured fragment shader is never bound on the untextured path.
    EXPECT_EQ(set.GetTexturedFragment()->GetBoundGlWrap(), nullptr);
    set.End();
    wrap->Enable(kCapTexture2D);
    EXPECT_TRUE(set.IsTextured());
}

TEST_F(CgShaderTest, ADestroyedTextureLeavesItsUnitUnbound) {
    BeginFrame();
    tyx_internal::DefaultFragShader frag(nullptr);
    frag.SetDeviceShader(fs.Get());
    auto* texture = new Texture2DObject();
    common::StrongHandle<Texture2DObject> held(texture);
    frag.Arg<0>().SetTexture(texture);
    frag.Arg<0>().Apply();
    ASSERT_NE(texture->GetCachedSampler(), nullptr);
    EXPECT_EQ(Log().back(), "SetPixelTexture 1 " + std::to_string(texture->GetCachedSampler()->GetId()));
    // Releasing the held handle removes the texture. The next Apply then binds sampler 0 on unit 1
    // instead of the cached sampler.
    held.Release();
    frag.Arg<0>().Apply();
    EXPECT_EQ(Log().back(), "SetPixelTexture 1 0");
}

}  // namespace

namespace {

// The programs the game ships load by their ".vpo"/".fpo" names: mapped into
// data-win32/, the last character dropped, "\" and the dialect appended.
TEST_F(CgShaderTest, TheShippedDefaultProgramsLoadByName) {
    // Load resolves its data-win32 paths relative to the working directory. The test switches to
    // the game source directory for the call and switches back straight after, before any check
    // can fail.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TEST_SOURCE_DIR) + "/game");
    DefaultShaderSet& set = *wrap->CreateDefaultShaderSet();
    set.Load();
    std::filesystem::current_path(previous);
    for (CgShader* shader : std::initializer_list<CgShader*>{set.GetTexturedVertex(), set.GetTexturedFragment(),
                                                             set.GetUntexturedVertex(), set.GetUntexturedFragment()})
        EXPECT_NE(shader->GetDeviceShader(), nullptr);
    EXPECT_EQ(set.GetTexturedVertex()->GetDeviceShader()->GetSourcePath(), "data-win32/lib/tyx/cg/default.vp\\d3d11");
    EXPECT_GE(set.GetTexturedVertex()->Arg<0>().index, 0);
    EXPECT_GE(set.GetUntexturedVertex()->Arg<1>().index, 0);
    // In the shipped fragment program the first sampler argument is on unit 0.
    EXPECT_EQ(set.GetTexturedFragment()->Arg<0>().unit, 0);
    EXPECT_NE(set.GetTexturedProgram(), nullptr);
    EXPECT_NE(set.GetUntexturedProgram(), nullptr);
}

}  // namespace

/*
 * Tests the null graphics device and its immediate context by reading the text log the null
 * context keeps of what reached it. Each fixture test builds a device and clears that log, so
 * counts and lines reflect only the test's own calls. The tests cover redundant state filtering
 * and id-based identity, emulated primitives drawn through generated index buffers, and the shared
 * vertex-declaration and shader-program caches. They also cover constant-buffer writes clamped to
 * their variable, shader include preprocessing, and resource id numbering.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/null/null_device.h"

namespace {

using namespace orm;

class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = NullGfxDevice_c::Create();
        ctx = device->GetImmediateContext();
        log = &device->GetNullContext()->Log();
        // Entries made while the device was being created are dropped, so counts start at zero.
        log->clear();
    }
    // GfxRefs held in a test body are released when the body ends, before this delete runs.
    void TearDown() override { delete device; }

    NullGfxDevice_c* device = nullptr;
    GfxContext_c* ctx = nullptr;
    std::vector<std::string>* log = nullptr;
};

TEST_F(NullDeviceTest, RedundantStateIsForwardedOnceAndIdsNotAddressesDecide) {
    BlendStateDesc_s desc;
    GfxRef<BlendState_c> a = device->CreateBlendState(desc);
    ctx->SetBlendState(a.Get());
    // Setting the same state again is filtered out, so only one call is logged.
    ctx->SetBlendState(a.Get());
    EXPECT_EQ(device->GetNullContext()->CountOf("SetBlendState"), 1u);
    // Unbind, free it, and make a new one (which may well reuse the address).
    ctx->SetBlendState(nullptr);
    const u32 oldId = a->GetId();
    a = nullptr;
    GfxRef<BlendState_c> b = device->CreateBlendState(desc);
    EXPECT_NE(b->GetId(), oldId);
    ctx->SetBlendState(b.Get());
    // Three calls are logged: the first set, the unbind and b. b is forwarded even if it sits at
    // a's old address, because its id differs.
    EXPECT_EQ(device->GetNullContext()->CountOf("SetBlendState"), 3u);
    EXPECT_EQ(log->back(), "SetBlendState " + std::to_string(b->GetId()));
    ctx->SetBlendState(nullptr);
}

TEST_F(NullDeviceTest, EmulatedPrimitives) {
    struct Case {
        u32 primitive, first, count;
        std::vector<std::string> draws;
    };
    // In each expected line, the second number is the start index, the third the index count and
    // the fourth the first vertex, as the cases show. Quads 8..15 become two quads: 12 indices
    // starting at 2 × 6 = 12. For 100 + 70000, the first draw covers 65536 vertices (16384 quads,
    // 98304 indices) from vertex 100. The second covers the remaining 4464 vertices (1116 quads,
    // 6696 indices) from 100 + 65536 = 65636.
    const Case cases[] = {
        {kPrimQuads, 0, 6, {"DrawIndexed 3 0 6 0"}},                // one quad; 2 vertices dropped
        {kPrimQuads, 8, 8, {"DrawIndexed 3 12 12 0"}},
        {kPrimTriangleFan, 5, 3, {"DrawIndexed 3 0 3 5"}},          // one triangle
        {kPrimTriangleFan, 0, 2, {}},                               // no triangle
        {kPrimLineStrip, 4, 3, {"DrawIndexed 1 0 4 4"}},
        {kPrimLineStrip, 0, 1, {}},                                 // no line
        {kPrimLineStrip, 0, 0, {}},
        {kPrimTriangleList, 3, 6, {"DrawIndexed 3 3 6 0"}},
        {kPrimQuads, 0, 65536, {"DrawIndexed 3 0 98304 0"}},        // first + count = 65536: chunked
        {kPrimQuads, 100, 70000, {"DrawIndexed 3 0 98304 100", "DrawIndexed 3 0 6696 65636"}},
    };
    for (const Case& c : cases) {
        log->clear();
        device->GetNullContext()->Draw(c.primitive, c.first, c.count);
        std::vector<std::string> draws;
        for (const auto& l : *log)
            if (l.rfind("Draw", 0) == 0) draws.push_back(l);
        EXPECT_EQ(draws, c.draws) << "primitive " << c.primitive << " first " << c.first << " count " << c.count;
    }
    // The big quad draws have grown the generated quad index buffer to at least 98304 indices.
    EXPECT_GE(device->GetNullContext()->GetGeneratedCapacity(GfxDeviceContext_c::kQuadList), 98304u);
}

TEST_F(NullDeviceTest, GeneratedQuadIndices) {
    GfxBuffer_c* b = device->GetNullContext()->GetGeneratedIndices(GfxDeviceContext_c::kQuadList, 12);
    ASSERT_NE(b, nullptr);
    // Asking for 12 indices still gives a capacity of 4096.
    EXPECT_EQ(device->GetNullContext()->GetGeneratedCapacity(GfxDeviceContext_c::kQuadList), 4096u);
    const auto& bytes = static_cast<NullBuffer_c*>(b)->GetBytes();
    const u16* idx = reinterpret_cast<const u16*>(bytes.data());
    // Each quad of four vertices becomes two triangles (0 1 2, 0 2 3), with the next quad offset
    // by 4.
    const u16 expected[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(idx[i], expected[i]);
}

TEST_F(NullDeviceTest, DeclarationCacheSharesAndGrows) {
    const VertexElementShort_s pos{kSemanticPosition, 0, kComponentFloat32, 3, 0};
    GfxRef<VertexDeclaration_c> d1 = device->GetVertexDeclaration(1, &pos);
    GfxRef<VertexDeclaration_c> d2 = device->GetVertexDeclaration(1, &pos);
    // The same element list yields the same cached object. The cache starts with 64 slots, and
    // three floats give a stride of 12 bytes.
    EXPECT_EQ(d1.Get(), d2.Get());
    EXPECT_EQ(device->GetDeclarationCache().capacity, 64u);
    EXPECT_EQ(d1->GetStride(0), 12u);
    // Explicit records with a format and offset are another key.
    VertexElement_s full;
    full.semantic = kSemanticPosition;
    full.kind = kComponentFloat32;
    full.count = 3;
    full.format = 6;
    GfxRef<VertexDeclaration_c> d3 = device->GetVertexDeclarationForFormat(1, &full);
    EXPECT_NE(d3.Get(), d1.Get());
    d1 = nullptr;
    d2 = nullptr;
    d3 = nullptr;
    // The cache holds no declaration alive once every outside reference is gone.
    EXPECT_EQ(device->GetDeclarationCache().live, 0u);

    std::vector<GfxRef<VertexDeclaration_c>> keep;
    for (u32 i = 0; i < 43; ++i) {
        // Component counts cycle 1 to 4 and offsets step every fourth pass, so all 43 declarations
        // are distinct.
        const VertexElementShort_s e{kSemanticTexcoord, 0, kComponentFloat32, 1 + (i % 4), i / 4};
        keep.push_back(device->GetVertexDeclaration(1, &e));
    }
    EXPECT_EQ(device->GetDeclarationCache().capacity, 64u);
    const VertexElementShort_s e44{kSemanticColour, 1, kComponentUNorm8, 4, 0};
    keep.push_back(device->GetVertexDeclaration(1, &e44));
    // With 43 live declarations capacity stays 64; the 44th doubles it to 128.
    EXPECT_EQ(device->GetDeclarationCache().capacity, 128u);
    // Every earlier declaration is still found after the growth.
    for (u32 i = 0; i < 43; ++i) {
        const VertexElementShort_s e{kSemanticTexcoord, 0, kComponentFloat32, 1 + (i % 4), i / 4};
        EXPECT_EQ(device->GetVertexDeclaration(1, &e).Get(), keep[i].Get());
    }
}

TEST(VertexDeclaration, ElementRules) {
    VertexDeclaration_c d;
    d.AddElement(0, kSemanticTexcoord, kComponentFloat32, 2, 0, -1);
    d.AddElement(0, kSemanticTexcoord, kComponentFloat32, 2, 0, -1);
    d.AddElement(2, kSemanticTexcoord, kComponentUNorm8, 4, 0, -1);
    d.AddElement(0, kSemanticPosition, kComponentFloat32, 3, 0, -1);
    d.Finish();
    // The three texcoords are added alike, yet the third ends with semantic index 2, so repeated
    // semantics are numbered in order. Stream 0's stride is 8 + 8 + 12 = 28, and the position sits
    // at offset 16. Three streams are counted (0 to 2) although stream 1 has no element, so
    // GetFirstElement returns -1 for it.
    EXPECT_EQ(d.GetElement(2).semanticIndex, 2);
    EXPECT_EQ(d.GetStride(2), 4u);
    EXPECT_EQ(d.GetStride(0), 28u);
    EXPECT_EQ(d.GetElement(3).offset, 16u);
    EXPECT_EQ(d.GetStreamCount(), 3u);
    EXPECT_EQ(d.GetFirstElement(1), -1);
    EXPECT_EQ(d.GetFirstElement(2), 2);
}

TEST_F(NullDeviceTest, ProgramsAreSharedPerShaderPair) {
    auto ps = GfxRef<Shader_c>::Adopt(new NullShader_c(false));
    auto vs1 = GfxRef<Shader_c>::Adopt(new NullShader_c(true));
    auto vs2 = GfxRef<Shader_c>::Adopt(new NullShader_c(true));
    GfxRef<ShaderProgram_c> p1 = device->GetShaderProgram(vs1.Get(), ps.Get());
    GfxRef<ShaderProgram_c> p1again = device->GetShaderProgram(vs1.Get(), ps.Get());
    GfxRef<ShaderProgram_c> p2 = device->GetShaderProgram(vs2.Get(), ps.Get());
    EXPECT_EQ(p1.Get(), p1again.Get());
    EXPECT_NE(p1.Get(), p2.Get());
    // A program is cached per vertex and pixel shader pair. The pixel shader lists its programs,
    // and releasing p2 drops it from that list.
    EXPECT_EQ(ps->GetPrograms().size(), 2u);
    p2 = nullptr;
    EXPECT_EQ(ps->GetPrograms().size(), 1u);
    GfxBufferDesc_s bad;
    bad.Init(4, 0, 16, nullptr);
    // A buffer description initialised this way is refused, and the returned ref is empty.
    EXPECT_EQ(device->CreateBuffer(bad).Get(), nullptr);
}

TEST_F(NullDeviceTest, ConstantBufferWritesAreClampedToTheVariableAndTheLock) {
    auto* ps = new NullShader_c(false);
    auto psRef = GfxRef<Shader_c>::Adopt(ps);
    auto vs = GfxRef<Shader_c>::Adopt(new NullShader_c(true));
    ConstantBufferVariable_s vars[2] = {{0, 0, 1, "a", 0}, {4, 0, 1, "b", 0}};
    for (auto& v : vars) {
        // The name hashes are filled in from nameText before the layout is built. Each step
        // multiplies the hash, then XORs in the next byte.
        u32 h = 0x811C9DC5u;
        for (const char* p = v.nameText; *p; ++p) h = (h * 16777619u) ^ static_cast<u8>(*p);
        v.nameHash = h;
    }
    ps->Layouts().resize(1);
    ps->Layouts()[0].Set(-1, vars, 2, false, 0);
    EXPECT_EQ(ps->Layouts()[0].size, 32u);
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(vs.Get(), ps);
    ctx->SetShaderProgram(program.Get());
    ConstantBufferBinding_s* b = ctx->LockPixelConstantBuffer(-1, -1);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->mapped, nullptr);
    EXPECT_EQ(b->lockedSize, 32);
    EXPECT_EQ(b->FindVariable("b"), 1);
    float matrix[16];
    for (int i = 0; i < 16; ++i) matrix[i] = float(i);
    // A whole matrix into a 4-word variable at the end of the buffer: clamped.
    EXPECT_FALSE(b->WriteVariable(1, matrix, sizeof(matrix)));
    EXPECT_TRUE(b->WriteVariable(0, matrix, 16));
    EXPECT_FALSE(b->WriteVariable(2, matrix, 4));
    // Committing unmaps the buffer and binds it to the pixel stage once.
    ctx->CommitConstantBuffers();
    EXPECT_EQ(b->mapped, nullptr);
    auto* buffer = static_cast<NullBuffer_c*>(program->GetPixelBindings()[0].buffer.Get());
    const float* stored = reinterpret_cast<const float*>(buffer->GetBytes().data());
    EXPECT_EQ(stored[0], 0.0f);
    EXPECT_EQ(stored[4], 0.0f);
    EXPECT_EQ(stored[7], 3.0f);
    EXPECT_EQ(device->GetNullContext()->CountOf("SetPixelConstantBuffer"), 1u);

    ConstantBufferVariable_s matrixVar{0, 6, 1, nullptr, 0};
    ConstantBufferLayout_s layout;
    layout.Set(0, &matrixVar, 1, true, 0);
    EXPECT_EQ(layout.size, 64u);
    ctx->SetShaderProgram(nullptr);
}

TEST_F(NullDeviceTest, NeverBeginsAFrame) {
    EXPECT_FALSE(ctx->BeginFrame());
    EXPECT_FALSE(ctx->IsFrameActive());
}

TEST(Shader, IncludesAreReplacedAndThePlatformDefinePrepended) {
    std::string dir = (std::filesystem::temp_directory_path() / "shader_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string folder = std::string(dir) + "/shaders/";
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    std::ofstream(folder + "common.h") << "float4 Common;\n";
    NullShader_c shader(false);
    std::string text = "// top\n#include \"common.h\"\nvoid main() {}\n";
    shader.Preprocess(text, folder + "main.hlsl");
    // The include line is replaced by the file's text; its own newline is kept, which gives the
    // blank line. The platform define is put first with a CRLF line end.
    EXPECT_EQ(text, "#define Orm_WIN 1\r\n// top\nfloat4 Common;\n\nvoid main() {}\n");
    std::string plain = "no directives here\r\n\t#inc\n";
    const std::string before = plain;
    shader.Preprocess(plain, folder + "main.hlsl");
    // Text without a complete include directive, including a bare "#inc", stays unchanged and gets
    // no define.
    EXPECT_EQ(plain, before);
    std::string unterminated = "#include \"never closed\n";
    shader.Preprocess(unterminated, folder + "main.hlsl");
    EXPECT_EQ(unterminated, "#include \"never closed\n");
    ASSERT_EQ(system(("rm -rf " + std::string(dir)).c_str()), 0);
}

TEST(GfxResource, IdsIncreaseAndAreNeverZero) {
    GfxRef<VertexDeclaration_c> a(new VertexDeclaration_c());
    GfxRef<VertexDeclaration_c> b(new VertexDeclaration_c());
    EXPECT_NE(a->GetId(), 0u);
    // Each new resource takes the next id after the previous one.
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
}

}  // namespace

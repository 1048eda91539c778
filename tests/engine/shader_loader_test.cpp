// Shader loading on the null device: the compiled-variant search, the three
// kinds of file (container, bare SPIR-V, HLSL text), reflection against
// SPIRV-Cross's own, and refusal of damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/null/null_device.h"
#include "file_test_util.h"

namespace {

using namespace orm;
using filetest::HaveTool;
using filetest::Quote;
using filetest::ReadHostFile;
using filetest::Shell;
using filetest::TempDir;
using filetest::WriteHostFile;

// A vertex shader reading a float3 POSITION; used as HLSL source text and as input to the engine's
// own compiler.
const char* kVertexHlsl = "float4 main(float3 pos : POSITION) : SV_Position { return float4(pos, 1.0); }\n";

// Holds make_container.py and reflect_reference.py, found through TEST_SOURCE_DIR as the build
// defines it.
const std::string kScripts = std::string(TEST_SOURCE_DIR) + "/tests/engine/shaders/";

void PutMemoryFile(const std::string& path, const std::string& bytes) {
    // Creates every directory up to and including the last '/'; a path with no '/' gives rfind
    // npos, npos + 1 wraps to 0 and the prefix is empty.
    GetMountManager()->CreateDirectoryTree(path.substr(0, path.rfind('/') + 1).c_str());
    std::unique_ptr<Stream_c> s(GetMountManager()->OpenWrite(path.c_str(), false, 0));
    // The ASSERTs return from this void helper at once, so a failed open never reaches the write.
    ASSERT_TRUE(s) << path;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<u32>(bytes.size())), bytes.size());
}

std::string Bytes(const std::vector<u32>& words) {
    // Lays the words out in host byte order, four bytes per word.
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

// Compiles HLSL with glslangValidator, as a tool outside the engine would.
bool CompileWithGlslang(const std::string& hlsl, const std::string& stage, const std::string& out) {
    // Output is discarded, so only the exit status tells success; -S takes the stage name such as
    // "vert" or "frag".
    return Shell("glslangValidator -D -V -fhlsl_functionality1 --hlsl-iomap --hlsl-dx9-compatible --amb -e main -S " +
                 stage + " -o " + Quote(out) + " " + Quote(hlsl) + " >/dev/null") == 0;
}

class ShaderLoaderTest : public ::testing::Test {
protected:
    // Each test gets a fresh null device, deleted in TearDown.
    void SetUp() override { device = NullGfxDevice_c::Create(); }
    void TearDown() override { delete device; }

    static GfxRef<CompiledShader_c> NewShader(bool vertex) {
        // The vertex flag picks the stage, and the new shader is handed to the GfxRef with Adopt.
        return GfxRef<CompiledShader_c>::Adopt(new NullShader_c(vertex));
    }
    static std::vector<u32> CompileOwn(const char* hlsl, bool vertex) {
        GfxRef<CompiledShader_c> s = NewShader(vertex);
        // A failed compile is only a non-fatal EXPECT that prints the log, and whatever bytecode
        // the shader holds is still returned.
        EXPECT_TRUE(s->CompileSource(hlsl, static_cast<u32>(std::strlen(hlsl)))) << s->GetLog();
        return s->GetBytecode();
    }

    NullGfxDevice_c* device = nullptr;
};

// The variant search below appends the extension reported here.
TEST_F(ShaderLoaderTest, DevicesNameShadersForDirect3D11) {
    EXPECT_STREQ(device->GetShaderDialect(), "d3d11");
    EXPECT_STREQ(device->GetShaderExtension(), ".fxc");
}

TEST_F(ShaderLoaderTest, CompiledVariantSearch) {
    const std::string spirv = Bytes(CompileOwn(kVertexHlsl, true));
    // Built from a C string, so it stops at the first NUL and holds only the magic plus one byte:
    // a container that ends inside its header.
    const std::string broken = "OMFX\x10\0\0\0";
    const struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* request;
        const char* loaded;  // null: the load fails
    } cases[] = {
        {"a compiled variant beside the source wins",
         {{"Shaders/vs_2D.fxc", spirv}, {"Shaders/vs_2D", kVertexHlsl}}, "Shaders/vs_2D", "Shaders/vs_2D.fxc"},
        {"without one the source compiles", {{"Shaders/vs_2D", kVertexHlsl}}, "Shaders/vs_2D", "Shaders/vs_2D"},
        {"a .fxc name skips the search", {{"a.fxc", spirv}, {"a.fxc.fxc", spirv}}, "a.fxc", "a.fxc"},
        {"a failed variant falls back to the path", {{"b.fxc", broken}, {"b", kVertexHlsl}}, "b", "b"},
        {"the whole name + .fxc is the second candidate", {{"c.vp.fxc", spirv}, {"c.vp", kVertexHlsl}}, "c.vp",
         "c.vp.fxc"},
        {"base + .fxc comes first", {{"d.fxc", spirv}, {"d.vp.fxc", broken}}, "d.vp", "d.fxc"},
        {"a missing file", {}, "e", nullptr},
        {"Direct3D bytecode is refused", {{"f", "DXBC\1\2\3\4"}}, "f", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own numbered directory so same-named files never collide; the eighth
        // case, index 7, is the DXBC file that the checks after the loop reuse.
        const std::string root = "memory:variants/" + std::to_string(n++) + "/";
        for (const auto& [name, bytes] : c.files) PutMemoryFile(root + name, bytes);
        GfxRef<CompiledShader_c> shader = NewShader(true);
        const bool ok = shader->LoadFromFile((root + c.request).c_str());
        // The log is printed so a failed case shows why the loader refused or accepted it.
        EXPECT_EQ(ok, c.loaded != nullptr) << c.what << ": " << shader->GetLog();
        if (c.loaded) {
            // GetSourcePath tells which candidate was actually loaded, for example "d.fxc" rather
            // than "d.vp.fxc" when "d.vp" is asked for.
            EXPECT_EQ(shader->GetSourcePath(), root + c.loaded) << c.what;
        }
    }
    GfxRef<CompiledShader_c> dxbc = NewShader(false);
    // The DXBC file from case index 7 is loaded again, into a pixel shader; the log must name the
    // format, and the source path is recorded even though the load fails.
    EXPECT_FALSE(dxbc->LoadFromFile("memory:variants/7/f"));
    EXPECT_NE(dxbc->GetLog().find("DXBC"), std::string::npos);
    EXPECT_EQ(dxbc->GetSourcePath(), "memory:variants/7/f");
}

TEST_F(ShaderLoaderTest, RenderLayerNamesUseBackslashAsASeparator) {
    TempDir dir;
    // The directory is named "default.vp" and holds a file "d3d11", so the backslash name can only
    // resolve if the backslash acts as a path separator.
    ASSERT_EQ(Shell("mkdir -p " + Quote(dir / "lib/tyx/cg/default.vp")), 0);
    WriteHostFile(dir / "lib/tyx/cg/default.vp/d3d11", kVertexHlsl);
    const std::string name = dir / "lib/tyx/cg/default.vp\\d3d11";
    GfxRef<Shader_c> shader = device->LoadVertexShader(name.c_str());
    ASSERT_TRUE(shader);
    // The recorded path keeps the backslash form exactly as requested.
    EXPECT_EQ(shader->GetSourcePath(), name);
}

TEST_F(ShaderLoaderTest, CompiledHlslFollowsDirect3DSlotsAndPacking) {
    const char* source = R"(
        cbuffer Named : register(b0) { float4 tint; };
        float4x4 cm;
        row_major float4x4 rm;
        float3 v3;
        float f1;
        float4 main(float4 p : POSITION) : SV_Position { return mul(cm, p) + mul(rm, p) + tint + float4(v3, f1); }
    )";
    GfxRef<CompiledShader_c> s = NewShader(true);
    ASSERT_TRUE(s->CompileSource(source, static_cast<u32>(std::strlen(source)))) << s->GetLog();
    // The loose globals take the first slot register(b0) left free.
    EXPECT_EQ(s->GetDefaultSlot(), 1);
    const auto& layouts = *s->GetConstantBufferLayouts();
    ASSERT_EQ(layouts.size(), 2u);
    const ConstantBufferLayout_s& globals = layouts[0];
    EXPECT_EQ(globals.slot, -1);
    // Offsets and sizes of variables count 4-byte components: f1 at 35 fills the last component of
    // v3's register, and 36 components times 4 bytes give the 144-byte size.
    EXPECT_EQ(globals.size, 144u);
    ASSERT_EQ(globals.variables.size(), 4u);
    const struct {
        const char* name;
        u32 offset, classCode, size;
    } expected[] = {{"cm", 0, 4, 16}, {"rm", 16, 10, 16}, {"v3", 32, 0, 3}, {"f1", 35, 0, 1}};
    for (const auto& e : expected) {
        const int i = globals.FindVariable(e.name);
        ASSERT_GE(i, 0) << e.name;
        EXPECT_EQ(globals.variables[i].offset, e.offset) << e.name;
        EXPECT_EQ(globals.variables[i].classCode, e.classCode) << e.name;
        EXPECT_EQ(globals.variables[i].size, e.size) << e.name;
        EXPECT_STREQ(globals.variables[i].nameText, e.name);
    }
    // The named cbuffer comes second, after the globals, and keeps its declared slot 0.
    EXPECT_EQ(layouts[1].slot, 0);
    EXPECT_EQ(layouts[1].FindVariable("tint"), 0);
    EXPECT_EQ(layouts[1].size, 16u);
    EXPECT_EQ(s->GetInputs(), (std::vector<ShaderSemantic_s>{{"POSITION", 0}}));
}

TEST_F(ShaderLoaderTest, SamplersAreFiledBySlot) {
    const char* source = R"(
        sampler2D diffuse;
        sampler2D mask : register(s0);
        Texture2D tex : register(t3);
        SamplerState samp : register(s3);
        float4 main(float2 uv : TEXCOORD0) : SV_Target {
            return tex2D(diffuse, uv) * tex2D(mask, uv) + tex.Sample(samp, uv);
        }
    )";
    GfxRef<CompiledShader_c> s = NewShader(false);
    ASSERT_TRUE(s->CompileSource(source, static_cast<u32>(std::strlen(source)))) << s->GetLog();
    // mask keeps its explicit s0, diffuse gets slot 1 as the first one free, and samp keeps its
    // explicit s3.
    EXPECT_EQ(s->FindSampler("mask"), 0);
    EXPECT_EQ(s->FindSampler("diffuse"), 1);
    EXPECT_EQ(s->FindSampler("samp"), 3);
    EXPECT_EQ(s->FindSampler("tex"), -1);  // textures are not samplers

    // A sampler whose reflected name begins with '$' is filed without it.
    std::string spirv = Bytes(s->GetBytecode());
    // The search includes the terminating NUL so it matches the whole name and not a prefix of a
    // longer string.
    const size_t at = spirv.find(std::string("diffuse\0", 8));
    ASSERT_NE(at, std::string::npos);
    // The seven characters keep the same length, so the word layout of the bytecode is unchanged
    // and only the name differs.
    spirv.replace(at, 7, "$diffus");
    GfxRef<CompiledShader_c> renamed = NewShader(false);
    ASSERT_TRUE(renamed->LoadBytecode(reinterpret_cast<const u8*>(spirv.data()), spirv.size())) << renamed->GetLog();
    EXPECT_EQ(renamed->FindSampler("diffus"), 1);
    EXPECT_EQ(renamed->FindSampler("$diffus"), -1);
}

TEST_F(ShaderLoaderTest, OutsideMadeSpirvAndContainer) {
    // Skipped, not failed, when the outside tools are absent.
    if (!HaveTool("glslangValidator") || !HaveTool("python3")) GTEST_SKIP() << "glslang tools or python3 missing";
    TempDir dir;
    WriteHostFile(dir / "ps.hlsl", R"(
        float4 colour;
        sampler2D diffuse;
        sampler2D mask;
        float4 main(float2 uv : TEXCOORD0) : SV_Target { return tex2D(diffuse, uv) * tex2D(mask, uv) * colour; }
    )");
    ASSERT_TRUE(CompileWithGlslang(dir / "ps.hlsl", "frag", dir / "ps.spv"));

    GfxRef<CompiledShader_c> bare = NewShader(false);
    ASSERT_TRUE(bare->LoadFromFile((dir / "ps.spv").c_str())) << bare->GetLog();
    // glslang's bytecode gives one buffer for the loose global colour.
    ASSERT_EQ(bare->GetConstantBufferLayouts()->size(), 1u);
    EXPECT_EQ((*bare->GetConstantBufferLayouts())[0].FindVariable("colour"), 0);
    EXPECT_GE(bare->FindSampler("diffuse"), 0);

    // N = 2, M = 2: a default buffer of one variable and an empty layout for
    // slot 0. The container's tables are taken as they stand.
    ASSERT_EQ(Shell("python3 " + Quote(kScripts + "make_container.py") + " " + Quote(dir / "ps.omfx") + " " +
                    Quote(dir / "ps.spv") + " 2 diffuse,mask 16:colour/0/0/4 0"),
              0);
    // The script's arguments come back here: default slot 2, samplers diffuse and mask in that
    // order, a 16-byte layout holding colour, and an empty second layout.
    GfxRef<CompiledShader_c> container = NewShader(false);
    ASSERT_TRUE(container->LoadFromFile((dir / "ps.omfx").c_str())) << container->GetLog();
    EXPECT_EQ(container->GetSamplerNameHashes(),
              (std::vector<u32>{Fnv1HashString("diffuse"), Fnv1HashString("mask")}));
    EXPECT_EQ(container->GetDefaultSlot(), 2);
    const auto& layouts = *container->GetConstantBufferLayouts();
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].slot, -1);
    EXPECT_EQ(layouts[0].size, 16u);
    ASSERT_EQ(layouts[0].variables.size(), 1u);
    EXPECT_EQ(layouts[0].FindVariable("colour"), 0);
    EXPECT_EQ(layouts[0].variables[0].nameText, nullptr);  // names are known by hash only
    EXPECT_EQ(layouts[1].size, 0u);
    EXPECT_TRUE(layouts[1].variables.empty());
    // A program with no vertex shader; its pixel bindings follow the container's two layouts, so
    // only the first, non-empty one gets a buffer.
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(nullptr, container.Get());
    ASSERT_EQ(program->GetPixelBindings().size(), 2u);
    EXPECT_TRUE(program->GetPixelBindings()[0].buffer);
    EXPECT_FALSE(program->GetPixelBindings()[1].buffer);
}

// Prints a shader's tables the way reflect_reference.py prints SPIRV-Cross's.
std::string DescribeTables(CompiledShader_c& s) {
    // Prints "default", "layout" and "var" lines in the format that must match the reference text
    // byte for byte.
    std::ostringstream out;
    out << "default " << s.GetDefaultSlot() << "\n";
    const auto& layouts = *s.GetConstantBufferLayouts();
    for (size_t index = 0; index < layouts.size(); ++index) {
        const ConstantBufferLayout_s& l = layouts[index];
        // An empty layout is skipped, but index keeps counting, so the printed layout numbers can
        // have gaps.
        if (l.variables.empty()) continue;
        out << "layout " << index << " " << l.slot << " " << l.size << "\n";
        for (const auto& v : l.variables)
            out << "var " << index << " " << v.offset << " " << v.classCode << " " << v.size << " " << v.nameText
                << "\n";
    }
    return out.str();
}

TEST_F(ShaderLoaderTest, ReflectionAgreesWithSpirvCross) {
    if (!HaveTool("glslangValidator") || !HaveTool("spirv-cross") || !HaveTool("python3"))
        GTEST_SKIP() << "glslang tools, spirv-cross or python3 missing";
    const struct {
        const char* stage;
        const char* hlsl;
    } shaders[] = {
        {"vert", R"(
            cbuffer Named : register(b0) { float4 tint; };
            float4x4 _ModelviewProjection;
            row_major float4x4 rm;
            float3 v3; float f1;
            float arr[3];
            float4 main(float4 p : POSITION) : SV_Position {
                return mul(_ModelviewProjection, p) + mul(rm, p) + tint * v3.x * f1 * arr[2];
            })"},
        {"frag", R"(
            struct Light { float3 dir; float power; float2 range; };
            cbuffer Lights : register(b2) { Light lights[2]; float3x3 basis; row_major float2x4 skew; float4 last; };
            float2 offsets[4];
            float3x4 cm34;
            float4 main(float2 uv : TEXCOORD0) : SV_Target {
                return lights[1].power * float4(mul(basis, lights[0].dir), 1) + mul(skew, float4(uv, 0, 1)).xyxy
                     + offsets[3].xyxy + last + mul(cm34, float4(uv, 1, 1)).xyzz;
            })"},
        {"frag", R"(
            cbuffer A : register(b3) { float a[5]; float4x4 m[2]; };
            sampler2D diffuse;
            Texture2D tex;
            SamplerState linearClamp : register(s5);
            float4 main(float2 uv : TEXCOORD0) : SV_Target {
                return a[4] + m[1][2] + tex2D(diffuse, uv) + tex.Sample(linearClamp, uv);
            })"},
    };
    // For each shader, glslang compiles the HLSL, spirv-cross writes its reflection as JSON, and
    // the reference script is then run on all the JSON files; the test reads a .txt beside each.
    TempDir dir;
    std::string jsonFiles;
    for (size_t n = 0; n < std::size(shaders); ++n) {
        const std::string base = dir / ("s" + std::to_string(n));
        WriteHostFile(base + ".hlsl", shaders[n].hlsl);
        ASSERT_TRUE(CompileWithGlslang(base + ".hlsl", shaders[n].stage, base + ".spv")) << shaders[n].hlsl;
        ASSERT_EQ(Shell("spirv-cross " + Quote(base + ".spv") + " --reflect > " + Quote(base + ".json")), 0);
        jsonFiles += " " + Quote(base + ".json");
    }
    ASSERT_EQ(Shell("python3 " + Quote(kScripts + "reflect_reference.py") + jsonFiles), 0);
    for (size_t n = 0; n < std::size(shaders); ++n) {
        const std::string base = dir / ("s" + std::to_string(n));
        // The stage decides the shader kind: "vert" is a vertex shader, anything else a pixel
        // shader.
        GfxRef<CompiledShader_c> s = NewShader(std::strcmp(shaders[n].stage, "vert") == 0);
        ASSERT_TRUE(s->LoadFromFile((base + ".spv").c_str())) << s->GetLog();
        std::string expected = ReadHostFile(base + ".txt");
        std::string samplers;
        // Sampler lines are cut out of the reference text, because DescribeTables prints none;
        // they are checked one by one below.
        for (size_t at; (at = expected.find("sampler ")) != std::string::npos;) {
            const size_t end = expected.find('\n', at) + 1;
            samplers += expected.substr(at, end - at);
            expected.erase(at, end - at);
        }
        EXPECT_EQ(DescribeTables(*s), expected) << shaders[n].hlsl;
        std::istringstream lines(samplers);
        std::string word, name;
        // Each cut line reads "sampler <slot> <name>", and FindSampler must return that slot.
        int slot = 0;
        while (lines >> word >> slot >> name) EXPECT_EQ(s->FindSampler(name.c_str()), slot) << name;
    }
}

TEST_F(ShaderLoaderTest, DamagedFilesAreRefused) {
    // A pixel shader with one float4 global, used as the payload of a hand-built container.
    const std::vector<u32> spirv = CompileOwn("float4 c; float4 main() : SV_Target { return c; }", false);
    std::string container = "OMFX";
    auto put = [&](u32 v) { container.append(reinterpret_cast<const char*>(&v), 4); };
    // The header fields sit at fixed byte offsets: blob offset at 4, default slot at 8, sampler
    // count at 12, layout count at 20 and variable count at 24; the patches below rely on these.
    put(0);  // blob offset, patched below
    put(0);  // default slot
    put(1);  // one sampler
    put(Fnv1HashString("s"));
    put(1);  // one layout of one variable
    put(1);
    put(16);
    put(0), put(0), put(4), put(Fnv1HashString("c"));
    // The magic plus eleven words gives 4 + 44 = 48, so the SPIR-V starts at byte 48.
    const u32 blobOffset = static_cast<u32>(container.size());
    std::memcpy(&container[4], &blobOffset, 4);
    container += Bytes(spirv);

    // Every read runs over an exactly sized copy, so a read past the end is
    // caught by AddressSanitizer.
    auto loadContainer = [&](const std::string& bytes) {
        // At least one byte is allocated so even the zero-length cut passes a real pointer.
        std::unique_ptr<u8[]> copy(new u8[bytes.size() ? bytes.size() : 1]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        GfxRef<CompiledShader_c> s = NewShader(false);
        return s->LoadContainer(copy.get(), bytes.size());
    };
    auto loadBare = [&](const std::string& bytes) {
        std::unique_ptr<u8[]> copy(new u8[bytes.size() ? bytes.size() : 1]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        GfxRef<CompiledShader_c> s = NewShader(false);
        return s->LoadBytecode(copy.get(), bytes.size());
    };
    ASSERT_TRUE(loadContainer(container));
    ASSERT_TRUE(loadBare(Bytes(spirv)));
    // Every prefix, from empty to one byte short, must be refused.
    for (size_t cut = 0; cut < container.size(); ++cut)
        EXPECT_FALSE(loadContainer(container.substr(0, cut))) << "container cut to " << cut;
    const std::string bare = Bytes(spirv);
    for (size_t cut = 0; cut < bare.size(); ++cut) EXPECT_FALSE(loadBare(bare.substr(0, cut))) << "SPIR-V cut to " << cut;

    auto patched = [&](size_t at, u32 value) {
        std::string bytes = container;
        std::memcpy(&bytes[at], &value, 4);
        return bytes;
    };
    // 0x40000000 sampler hashes of 4 bytes each total 2^32 bytes, which is 0 in 32-bit arithmetic;
    // the load must still fail.
    EXPECT_FALSE(loadContainer(patched(12, 0x40000000u))) << "sampler count past the end";
    EXPECT_FALSE(loadContainer(patched(20, 0x10000000u))) << "layout count past the end";
    EXPECT_FALSE(loadContainer(patched(24, 0x01000000u))) << "variable count past the end";
    EXPECT_FALSE(loadContainer(patched(4, static_cast<u32>(container.size()) + 4))) << "blob past the end";
    EXPECT_FALSE(loadContainer(patched(4, 2))) << "blob inside the header";
    EXPECT_FALSE(loadContainer(patched(8, 99))) << "default slot out of range";
    // The container's SPIR-V magic word is swapped for "DXBC" while the rest of the blob stays
    // intact.
    EXPECT_FALSE(loadContainer(container.substr(0, blobOffset) + "DXBC" + bare.substr(4))) << "Direct3D bytecode";
    std::string wrongMagic = bare;
    // Changes only the first byte of the SPIR-V magic number.
    wrongMagic[0] = 4;
    EXPECT_FALSE(loadBare(wrongMagic));
    std::string garbage = bare;
    // Starting at byte 20 leaves the five-word SPIR-V header intact, so only validation of the
    // body can catch the damage.
    for (size_t i = 20; i < garbage.size(); i += 7) garbage[i] = static_cast<char>(garbage[i] ^ 0x5A);
    EXPECT_FALSE(loadBare(garbage)) << "fails validation";
    // A pixel shader is no vertex shader.
    GfxRef<CompiledShader_c> vs = NewShader(true);
    // Bytecode that loads as a pixel shader must be refused by a vertex shader.
    EXPECT_FALSE(vs->LoadBytecode(reinterpret_cast<const u8*>(bare.data()), bare.size()));
}

TEST_F(ShaderLoaderTest, InputLayoutsAreCheckedOncePerDeclaration) {
    const char* source = R"(
        float4 main(float3 pos : POSITION, float2 uv : TEXCOORD1) : SV_Position { return float4(pos.xy, uv); }
    )";
    GfxRef<CompiledShader_c> vs = NewShader(true);
    ASSERT_TRUE(vs->CompileSource(source, static_cast<u32>(std::strlen(source)))) << vs->GetLog();
    // The shader needs POSITION and TEXCOORD; positionOnly lacks the second.
    const VertexElementShort_s positionOnly[] = {{kSemanticPosition, 0, kComponentFloat32, 3, 0}};
    const VertexElementShort_s both[] = {{kSemanticPosition, 0, kComponentFloat32, 3, 0},
                                         {kSemanticTexcoord, 0, kComponentFloat32, 2, 0},
                                         {kSemanticTexcoord, 0, kComponentFloat32, 2, 0}};
    GfxRef<VertexDeclaration_c> lacking = device->GetVertexDeclaration(1, positionOnly);
    GfxRef<VertexDeclaration_c> full = device->GetVertexDeclaration(3, both);
    EXPECT_EQ(vs->GetInputLayout(lacking.Get()), nullptr);
    // A second request with the same insufficient declaration must again give null.
    EXPECT_EQ(vs->GetInputLayout(lacking.Get()), nullptr);
    EXPECT_EQ(vs->GetInputLayout(nullptr), nullptr);
    const auto* layout = vs->GetInputLayout(full.Get());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->declaration.Get(), full.Get());
    // The layout built for full is kept, so a second request returns the same pointer.
    EXPECT_EQ(vs->GetInputLayout(full.Get()), layout);
}

}  // namespace

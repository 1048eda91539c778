// Shader loading costs, per shader of a small set of typical game shaders:
//  - HlslToGlsl: HLSL compiled, reflected and translated to GLSL, as the
//    OpenGL device does at load (no GL involved);
//  - ExternalTools: the same through the command-line tools, glslangValidator
//    and then spirv-cross for the GLSL and for the reflection;
//  - ProgramFromHlsl / ProgramFromContainer: a usable GL program from an HLSL
//    file and from a shader container of the same shader.
// Times are wall-clock (the tools run as child processes). Run with
// SDL_VIDEODRIVER=offscreen for llvmpipe without a display.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/file/mount_manager.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/window/gl_surface.h"

namespace {

using namespace orm;

// One test shader: its stage (vertex when true, pixel otherwise) and its HLSL text.
struct Source {
    bool vertex;
    const char* text;
};

// Two vertex and pixel pairs, alternating stages: the first pair uses global constants and
// sampler2D, the second uses cbuffers with explicit registers, Texture2D and SamplerState objects,
// skinning and a light loop.
const Source kShaders[] = {
    {true, R"(
        float4x4 _ModelviewProjection;
        float4 _Tint;
        struct VIn { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
        struct VOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
        VOut main(VIn i) {
            VOut o;
            o.pos = mul(_ModelviewProjection, float4(i.pos, 1));
            o.uv = i.uv;
            o.colour = i.colour * _Tint;
            return o;
        })"},
    {false, R"(
        sampler2D _Texture;
        float _AlphaRef;
        float4 main(float2 uv : TEXCOORD0, float4 colour : COLOR0) : SV_Target {
            float4 c = tex2D(_Texture, uv) * colour;
            clip(c.a - _AlphaRef);
            return c;
        })"},
    {true, R"(
        cbuffer Camera : register(b0) { float4x4 viewProjection; float3 eye; float time; };
        cbuffer Object : register(b1) { float4x4 world; float4x3 bones[8]; };
        struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0;
                     float4 weights : BLENDWEIGHT; uint4 indices : BLENDINDICES; };
        struct VOut { float4 pos : SV_Position; float3 normal : NORMAL0; float3 toEye : TEXCOORD1;
                      float2 uv : TEXCOORD0; };
        VOut main(VIn i) {
            float3 p = 0, n = 0;
            for (int k = 0; k < 4; ++k) {
                p += mul(float4(i.pos, 1), bones[i.indices[k]]) * i.weights[k];
                n += mul(i.normal, (float3x3)bones[i.indices[k]]) * i.weights[k];
            }
            float4 w = mul(world, float4(p, 1));
            VOut o;
            o.pos = mul(viewProjection, w);
            o.normal = normalize(mul((float3x3)world, n));
            o.toEye = eye - w.xyz;
            o.uv = i.uv + time * 0.01;
            return o;
        })"},
    {false, R"(
        Texture2D diffuse : register(t0);
        Texture2D normals : register(t1);
        SamplerState linearWrap : register(s0);
        SamplerState pointClamp : register(s1);
        cbuffer Lights : register(b2) { float4 direction[4]; float4 colour[4]; float4 ambient; };
        float4 main(float4 pos : SV_Position, float3 normal : NORMAL0, float3 toEye : TEXCOORD1,
                    float2 uv : TEXCOORD0) : SV_Target {
            float3 n = normalize(normal + normals.Sample(pointClamp, uv).xyz * 2 - 1);
            float3 light = ambient.rgb;
            for (int k = 0; k < 4; ++k) {
                float d = saturate(dot(n, -direction[k].xyz));
                float s = pow(saturate(dot(reflect(direction[k].xyz, n), normalize(toEye))), 16);
                light += colour[k].rgb * (d + s);
            }
            return diffuse.Sample(linearWrap, uv) * float4(light, 1);
        })"},
};
// Number of shaders the benchmarks rotate through (four).
constexpr size_t kShaderCount = sizeof(kShaders) / sizeof(kShaders[0]);

void BM_HlslToGlsl(benchmark::State& state) {
    // The error text gives the reason: with a GL context current, compiling would also build
    // programs, and that would be timed too. This is why the benchmark is registered first.
    if (IsGlThread()) {
        state.SkipWithError("a GL context exists: programs would be made too");
        return;
    }
    size_t n = 0;
    for (auto _ : state) {
        // Iteration n uses shader n mod 4, so the fifth iteration goes back to shader 0.
        const Source& s = kShaders[n++ % kShaderCount];
        auto shader = GfxRef<GlShader_c>::Adopt(new GlShader_c(s.vertex));
        if (!shader->CompileSource(s.text, static_cast<u32>(std::strlen(s.text)))) {
            state.SkipWithError("compile failed");
            return;
        }
        // Uses the GLSL output so the translation is not optimised away.
        benchmark::DoNotOptimize(shader->GetGlsl().data());
    }
}

void BM_ExternalTools(benchmark::State& state) {
    // The shell's command -v returns nonzero unless both tools are found on the PATH.
    if (std::system("command -v glslangValidator >/dev/null && command -v spirv-cross >/dev/null") != 0) {
        state.SkipWithError("glslangValidator or spirv-cross missing");
        return;
    }
    // mkdtemp replaces the XXXXXX with a unique name and creates the directory; if it fails, the
    // benchmark returns without reporting an error.
    char dir[] = "/tmp/bench_shaders_XXXXXX";
    if (!mkdtemp(dir)) return;
    std::vector<std::string> commands;
    for (size_t i = 0; i < kShaderCount; ++i) {
        const std::string base = std::string(dir) + "/s" + std::to_string(i);
        // The HLSL files are written once before timing. If one cannot be opened, its tool chain
        // fails in the timed loop instead.
        if (FILE* f = std::fopen((base + ".hlsl").c_str(), "w")) {
            std::fputs(kShaders[i].text, f);
            std::fclose(f);
        }
        // Per shader: glslangValidator compiles the HLSL entry main for the given stage to SPIR-V
        // with its output discarded, then spirv-cross writes desktop GLSL 450 and a second run
        // writes the JSON reflection; && stops the chain at the first failing tool.
        commands.push_back("glslangValidator -D -V -fhlsl_functionality1 --hlsl-iomap --hlsl-dx9-compatible --amb -e main -S " +
                           std::string(kShaders[i].vertex ? "vert" : "frag") + " -o " + base + ".spv " + base +
                           ".hlsl >/dev/null && spirv-cross " + base + ".spv --version 450 --no-es --output " + base +
                           ".glsl && spirv-cross " + base + ".spv --reflect --output " + base + ".json");
    }
    // Same rotation as BM_HlslToGlsl. Each iteration runs one shader's whole chain in a child
    // shell, which is why real time is used.
    size_t n = 0;
    for (auto _ : state)
        if (std::system(commands[n++ % kShaderCount].c_str()) != 0) {
            state.SkipWithError("a tool failed");
            break;
        }
    // The temporary directory is removed whether the loop ended normally or broke on a failed
    // tool.
    std::system((std::string("rm -rf ") + dir).c_str());
}

// Makes sure memory:bench/ exists on every call, then writes the bytes to the path. If the file
// cannot be opened, nothing is written.
void PutMemoryFile(const std::string& path, const void* bytes, size_t size) {
    GetMountManager()->CreateDirectoryTree("memory:bench/");
    std::unique_ptr<Stream_c> s(GetMountManager()->OpenWrite(path.c_str(), false, 0));
    if (s) s->Write(bytes, static_cast<u32>(size));
}

// A shader container of a compiled shader: its tables and SPIR-V.
std::vector<u8> Container(GlShader_c& shader) {
    // Word 0 is later overwritten by the magic and word 1 by the header size. Word 2 holds the
    // default slot, followed by the sampler count and hashes, then the layout count and, per
    // layout, its variable count, its size and four words per variable.
    std::vector<u32> words = {0, 0, static_cast<u32>(shader.GetDefaultSlot())};
    words.push_back(static_cast<u32>(shader.GetSamplerNameHashes().size()));
    for (u32 h : shader.GetSamplerNameHashes()) words.push_back(h);
    const auto& layouts = *shader.GetConstantBufferLayouts();
    words.push_back(static_cast<u32>(layouts.size()));
    for (const ConstantBufferLayout_s& l : layouts) {
        words.push_back(static_cast<u32>(l.variables.size()));
        words.push_back(l.size);
        for (const auto& v : l.variables) words.insert(words.end(), {v.offset, v.classCode, v.size, v.nameHash});
    }
    // Header size in bytes, taken before the bytecode is appended: 3 leading words, a sampler
    // count with 2 hashes and a layout count of 0 make 7 words, or 28 bytes.
    words[1] = static_cast<u32>(words.size() * 4);
    words.insert(words.end(), shader.GetBytecode().begin(), shader.GetBytecode().end());
    std::vector<u8> bytes(words.size() * 4);
    // Words are copied in the host's byte order.
    std::memcpy(bytes.data(), words.data(), bytes.size());
    // The four magic characters replace word 0 after the copy.
    std::memcpy(bytes.data(), "OMFX", 4);
    return bytes;
}

void LoadPrograms(benchmark::State& state, bool container) {
    // A 32 x 32 offscreen surface is enough to hold a context; nothing is displayed.
    GlSurface_i* surface = CreateOffscreenGlSurface(32, 32);
    if (!surface) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    GfxDeviceDesc_s desc;
    // A vsync interval of 0 means presents do not wait for vertical sync.
    desc.display.vsyncInterval = 0;
    GfxDevice_c* device = GlDevice_c::Create(desc, surface);
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<std::string> paths;
    for (size_t i = 0; i < kShaderCount; ++i) {
        // Files go to the in-memory mount, and the extension matches what is written: a container
        // or HLSL text.
        const std::string path = "memory:bench/s" + std::to_string(i) + (container ? ".omfx" : ".hlsl");
        const Source& s = kShaders[i];
        if (container) {
            // For containers, each shader is compiled once, untimed, to obtain its tables and
            // SPIR-V.
            auto shader = GfxRef<GlShader_c>::Adopt(new GlShader_c(s.vertex));
            shader->CompileSource(s.text, static_cast<u32>(std::strlen(s.text)));
            const std::vector<u8> bytes = Container(*shader);
            PutMemoryFile(path, bytes.data(), bytes.size());
        } else {
            PutMemoryFile(path, s.text, std::strlen(s.text));
        }
        paths.push_back(path);
    }
    size_t n = 0;
    for (auto _ : state) {
        const size_t i = n++ % kShaderCount;
        auto shader = GfxRef<GlShader_c>::Adopt(new GlShader_c(kShaders[i].vertex));
        // An iteration fails if the file does not load or if no GL program results.
        if (!shader->LoadFromFile(paths[i].c_str()) || !shader->GetProgram()) {
            state.SkipWithError("load failed");
            break;
        }
    }
    delete device;
}

// Both benchmarks share LoadPrograms and differ only in the kind of file loaded.
void BM_ProgramFromHlsl(benchmark::State& state) { LoadPrograms(state, false); }
void BM_ProgramFromContainer(benchmark::State& state) { LoadPrograms(state, true); }

}  // namespace

// In this order: the first must run before any GL context exists.
BENCHMARK(BM_HlslToGlsl)->Unit(benchmark::kMillisecond)->UseRealTime();
// Benchmarks run in registration order. The external tools need no context, while the last two
// benchmarks create one.
BENCHMARK(BM_ExternalTools)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramFromHlsl)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramFromContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

#include "probe_scenes.h"

#include <cstring>
#include <functional>
#include <map>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_shader.h"

namespace orm {
namespace {

// A position-only vertex shader and a pixel shader of one colour.
const char* kPositionVs = R"(
float4 main(float3 pos : POSITION) : SV_Position { return float4(pos, 1.0); }
)";

const char* kColourPs = R"(
float4 colour;
float4 main() : SV_Target { return colour; }
)";

struct Image {
    u32 w = 0, h = 0;
    std::vector<u8> rgba;
};

class Scene {
public:
    Scene(GfxDevice_c* device, u32 w, u32 h) : device(device), ctx(device->GetImmediateContext()), w(w), h(h) {
        const VertexElementShort_s pos{kSemanticPosition, 0, kComponentFloat32, 3, 0};
        positions = device->GetVertexDeclaration(1, &pos);
    }

    GfxRef<ShaderProgram_c> Program(const char* vs, const char* ps) {
        auto v = GfxRef<Shader_c>::Adopt(new GlShader_c(true));
        auto p = GfxRef<Shader_c>::Adopt(new GlShader_c(false));
        if (!v->CompileSource(vs, static_cast<u32>(std::strlen(vs))) ||
            !p->CompileSource(ps, static_cast<u32>(std::strlen(ps))))
            return nullptr;
        return device->GetShaderProgram(v.Get(), p.Get());
    }

    // Writes variables of the bound program's default buffer of the stage. One
    // lock discards what the buffer held, so all of a draw's values go in one.
    struct Value {
        const char* name;
        const float* values;
        u32 count;
    };
    void SetConstants(bool vertex, std::initializer_list<Value> values) {
        ConstantBufferBinding_s* b = vertex ? ctx->LockVertexConstantBuffer(-1, -1) : ctx->LockPixelConstantBuffer(-1, -1);
        if (!b || !b->mapped) return;
        for (const Value& v : values) {
            const int index = b->FindVariable(v.name);
            if (index >= 0) b->WriteVariable(index, v.values, v.count * 4);
        }
    }
    void SetConstant(bool vertex, const char* name, const float* values, u32 count) {
        SetConstants(vertex, {{name, values, count}});
    }

    // Draws triangles of the vertices, of the declaration's layout.
    void Draw(VertexDeclaration_c* declaration, const std::vector<float>& vertices, u32 primitive = kPrimTriangleList) {
        GfxBufferDesc_s desc;
        desc.Init(kBufferVertex, 0, static_cast<u32>(vertices.size() * sizeof(float)), vertices.data());
        GfxRef<GfxBuffer_c> vb = device->CreateBuffer(desc);
        GfxBuffer_c* buffers[1] = {vb.Get()};
        GfxRef<VertexArray_c> va = device->CreateSingleStreamVertexArray(declaration, buffers, 1);
        ctx->SetVertexArray(va.Get());
        ctx->CommitConstantBuffers();
        const u32 stride = declaration->GetStride(0) / 4;
        ctx->GetDeviceContext()->Draw(primitive, 0, static_cast<u32>(vertices.size() / stride));
        ctx->SetVertexArray(nullptr);
    }

    // Positions of two triangles covering the pixel rectangle [x0, x1) x [y0, y1)
    // of a w x h target, at depth z.
    std::vector<float> Rect(float x0, float y0, float x1, float y1, float z = 0.0f) const {
        const float l = 2 * x0 / w - 1, r = 2 * x1 / w - 1, t = 1 - 2 * y0 / h, b = 1 - 2 * y1 / h;
        return {l, t, z, r, t, z, l, b, z, l, b, z, r, t, z, r, b, z};
    }

    void FillRect(float x0, float y0, float x1, float y1, const float colour[4], float z = 0.0f) {
        SetConstant(false, "colour", colour, 4);
        Draw(positions.Get(), Rect(x0, y0, x1, y1, z));
    }

    void Clear(float r, float g, float b, float a = 1.0f) {
        const float colour[4] = {r, g, b, a};
        ctx->GetDeviceContext()->Clear(colour, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
    }

    void Viewport(u32 width, u32 height) {
        ctx->SetViewport({0, static_cast<i32>(width), 0, static_cast<i32>(height), 0.0f, 1.0f});
    }

    // An offscreen frame buffer of `count` RGBA8 targets of the scene's size.
    GfxRef<FrameBuffer_c> Targets(u32 count, DepthStencilSurface_c* depth = nullptr) {
        FrameBufferDesc_s desc;
        desc.depth = depth;
        for (u32 i = 0; i < count; ++i) desc.colour[i] = device->CreateColourSurface({w, h, 22, 0});
        return device->CreateFrameBuffer(desc);
    }

    // Reads target `target` of the bound frame buffer.
    bool Read(u32 target, Image* out) {
        GfxBufferDesc_s pd;
        pd.Init(kBufferPixel, 4, 0, nullptr);
        GfxRef<GfxBuffer_c> copy = device->CreateBuffer(pd);
        ctx->SetCopyTarget(copy.Get());
        ctx->GetDeviceContext()->CopyColourRegion(0, 0, static_cast<i32>(w), static_cast<i32>(h), 22, target);
        const u8* p = static_cast<const u8*>(copy->Lock(kLockRead, 0, 0));
        if (p) out->rgba.assign(p, p + size_t(w) * h * 4);
        if (p) copy->Unlock();
        ctx->SetCopyTarget(nullptr);
        out->w = w;
        out->h = h;
        return p != nullptr;
    }

    GfxDevice_c* device;
    GfxContext_c* ctx;
    u32 w, h;
    GfxRef<VertexDeclaration_c> positions;
    GfxRef<ShaderProgram_c> colourProgram;
};

// Places images side by side.
Image SideBySide(const std::vector<Image>& parts) {
    Image out;
    for (const Image& p : parts) {
        out.w += p.w;
        out.h = std::max(out.h, p.h);
    }
    out.rgba.assign(size_t(out.w) * out.h * 4, 0);
    u32 x = 0;
    for (const Image& p : parts) {
        for (u32 y = 0; y < p.h; ++y)
            std::memcpy(&out.rgba[(size_t(y) * out.w + x) * 4], &p.rgba[size_t(y) * p.w * 4], size_t(p.w) * 4);
        x += p.w;
    }
    return out;
}

using SceneFn = std::function<bool(Scene&, Image*)>;

bool UseColourProgram(Scene& s) {
    s.colourProgram = s.Program(kPositionVs, kColourPs);
    if (!s.colourProgram) return false;
    s.ctx->SetShaderProgram(s.colourProgram.Get());
    return true;
}

GfxRef<RasterState_c> Raster(Scene& s, u32 cull) {
    RasterStateDesc_s desc;
    desc.cullMode = cull;
    return s.device->CreateRasterState(desc);
}

bool ClearRed(Scene& s, Image* out) {
    s.Clear(1, 0, 0);
    return s.Read(0, out);
}

// Two triangles covering clip-space y > 0: the upper half of the picture.
bool TopHalf(Scene& s, Image* out) {
    s.Clear(0, 0, 0);
    if (!UseColourProgram(s)) return false;
    GfxRef<RasterState_c> rs = Raster(s, 0);
    s.ctx->SetRasterState(rs.Get());
    const float white[4] = {1, 1, 1, 1};
    s.SetConstant(false, "colour", white, 4);
    s.Draw(s.positions.Get(), {-1, 0, 0, -1, 1, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, 1, 0, 0});
    return s.Read(0, out);
}

// Default raster state: front faces are clockwise on screen, back faces
// culled. The left triangle is clockwise (green), the right one
// counter-clockwise (blue, culled).
bool CullClockwise(Scene& s, Image* out) {
    s.Clear(0, 0, 0);
    if (!UseColourProgram(s)) return false;
    GfxRef<RasterState_c> rs = Raster(s, 2);
    s.ctx->SetRasterState(rs.Get());
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    s.SetConstant(false, "colour", green, 4);
    s.Draw(s.positions.Get(), {-0.9f, -0.5f, 0, -0.5f, 0.5f, 0, -0.1f, -0.5f, 0});
    s.SetConstant(false, "colour", blue, 4);
    s.Draw(s.positions.Get(), {0.9f, -0.5f, 0, 0.5f, 0.5f, 0, 0.1f, -0.5f, 0});
    return s.Read(0, out);
}

// Cull modes 0, 1 and 2 in three rows; each row has a clockwise triangle
// (left, red) and a counter-clockwise one (right, green).
bool CullModes(Scene& s, Image* out) {
    s.Clear(0, 0, 0);
    if (!UseColourProgram(s)) return false;
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float row = s.h / 3.0f;
    for (u32 cull = 0; cull < 3; ++cull) {
        GfxRef<RasterState_c> rs = Raster(s, cull);
        s.ctx->SetRasterState(rs.Get());
        const float top = cull * row, bottom = top + row;
        const float l = -1, m = 0, r = 1;
        const float t = 1 - 2 * top / s.h, b = 1 - 2 * bottom / s.h;
        s.SetConstant(false, "colour", red, 4);
        s.Draw(s.positions.Get(), {l, t, 0, m, t, 0, l, b, 0});  // top-left, top-right, bottom-left: clockwise
        s.SetConstant(false, "colour", green, 4);
        s.Draw(s.positions.Get(), {m, t, 0, m, b, 0, r, t, 0});  // top-left, bottom-left, top-right: counter-clockwise
    }
    return s.Read(0, out);
}

// Varyings written in one order and read in the other: the left half shows the
// colour only when they meet by semantic (green and blue from TEXCOORD3 and
// COLOR0; swapped they would give red).
bool VaryingsByName(Scene& s, Image* out) {
    const char* vs = R"(
        struct VOut { float4 colour : COLOR0; float2 uv : TEXCOORD3; float4 pos : SV_Position; };
        VOut main(float3 pos : POSITION) {
            VOut o;
            o.colour = float4(0, 1, 0, 1);
            o.uv = float2(0, 1);
            o.pos = float4(pos, 1);
            return o;
        })";
    const char* ps = R"(
        float4 main(float4 pos : SV_Position, float2 uv : TEXCOORD3, float4 colour : COLOR0) : SV_Target {
            return float4(colour.r + uv.x, colour.g, uv.y, 1);
        })";
    s.Clear(0, 0, 0);
    GfxRef<ShaderProgram_c> program = s.Program(vs, ps);
    if (!program) return false;
    s.ctx->SetShaderProgram(program.Get());
    s.Draw(s.positions.Get(), s.Rect(0, 0, s.w / 2.0f, static_cast<float>(s.h)));
    return s.Read(0, out);
}

// A DX9-style shader (sampler2D, tex2D) samples a texture drawn first into an
// offscreen target: the top half red, the bottom right quarter blue, the rest
// green.
bool Dx9Texture(Scene& s, Image* out) {
    GfxRef<FrameBuffer_c> fb = s.Targets(1);
    if (!fb || !UseColourProgram(s)) return false;
    s.ctx->SetFrameBuffer(fb.Get());
    s.Clear(0, 1, 0);
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    s.FillRect(0, 0, static_cast<float>(s.w), s.h / 2.0f, red);
    s.FillRect(s.w / 2.0f, s.h / 2.0f, static_cast<float>(s.w), static_cast<float>(s.h), blue);

    const char* vs = R"(
        void main(float3 pos : POSITION, out float2 uv : TEXCOORD0, out float4 clip : POSITION) {
            uv = float2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5);
            clip = float4(pos, 1);
        })";
    const char* ps = R"(
        sampler2D image;
        float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(image, uv); }
    )";
    GfxRef<ShaderProgram_c> program = s.Program(vs, ps);
    if (!program) return false;
    s.ctx->SetFrameBuffer(nullptr);
    s.Clear(0, 0, 0);
    s.ctx->SetShaderProgram(program.Get());
    const int unit = program->GetPixelShader()->FindSampler("image");
    if (unit < 0) return false;
    GfxRef<SamplerState_c> sampler = s.device->CreateSamplerState(TextureBinding_s(fb->GetDesc().colour[0]->GetTexture(), 1, 0));
    s.ctx->SetPixelTexture(static_cast<u32>(unit), sampler.Get());
    s.Draw(s.positions.Get(), s.Rect(0, 0, static_cast<float>(s.w), static_cast<float>(s.h)));
    s.ctx->SetPixelTexture(static_cast<u32>(unit), nullptr);
    return s.Read(0, out);
}

// mul(_ModelviewProjection, pos) with an orthographic projection of the target
// in pixels (top-left origin) times a translation by (16, 32): the rectangle
// (8, 8)-(24, 16) lands on (24, 40)-(40, 48).
bool MatrixTransform(Scene& s, Image* out) {
    const char* vs = R"(
        float4x4 _ModelviewProjection;
        float4 main(float3 pos : POSITION) : SV_Position { return mul(_ModelviewProjection, float4(pos, 1)); }
    )";
    GfxRef<ShaderProgram_c> program = s.Program(vs, kColourPs);
    if (!program) return false;
    s.Clear(0, 0, 0);
    s.ctx->SetShaderProgram(program.Get());
    // Row-major P (clip = P x pixel) and T, multiplied out, then stored by
    // columns as HLSL's column_major packing wants.
    const float W = static_cast<float>(s.w), H = static_cast<float>(s.h);
    const float P[4][4] = {{2 / W, 0, 0, -1}, {0, -2 / H, 0, 1}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float T[4][4] = {{1, 0, 0, 16}, {0, 1, 0, 32}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float columns[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += P[r][k] * T[k][c];
            columns[c * 4 + r] = sum;
        }
    s.SetConstant(true, "_ModelviewProjection", columns, 16);
    const float white[4] = {1, 1, 1, 1};
    s.SetConstant(false, "colour", white, 4);
    s.Draw(s.positions.Get(), {8, 8, 0, 24, 8, 0, 8, 16, 0, 8, 16, 0, 24, 8, 0, 24, 16, 0});
    return s.Read(0, out);
}

const char* kBlendPs = R"(
float4 source;
float4 second;
struct Out { float4 c0 : SV_Target0; float4 c1 : SV_Target1; };
Out main() { Out o; o.c0 = source; o.c1 = second; return o; }
)";

// One cell per blend record of BlendProbeCases.
bool BlendGrid(Scene& s, Image* out) {
    GfxRef<ShaderProgram_c> program = s.Program(kPositionVs, kBlendPs);
    if (!program) return false;
    s.Clear(kBlendDestination[0], kBlendDestination[1], kBlendDestination[2], kBlendDestination[3]);
    s.ctx->SetShaderProgram(program.Get());
    const std::vector<BlendProbeCase> cases = BlendProbeCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        const BlendProbeCase& c = cases[i];
        BlendStateDesc_s desc;
        desc.targets[0].blendEnable = c.enable;
        desc.SetFunc(c.srcColour, c.dstColour, c.srcAlpha, c.dstAlpha, c.colourOp, c.alphaOp);
        std::memcpy(desc.targets[0].blendColour, kBlendConstant, sizeof(kBlendConstant));
        GfxRef<BlendState_c> blend = s.device->CreateBlendState(desc);
        s.ctx->SetBlendState(blend.Get());
        s.SetConstants(false, {{"source", kBlendSource, 4}, {"second", kBlendSecond, 4}});
        const float x = static_cast<float>((i % kBlendCellsPerRow) * kBlendCell);
        const float y = static_cast<float>((i / kBlendCellsPerRow) * kBlendCell);
        s.Draw(s.positions.Get(), s.Rect(x, y, x + kBlendCell, y + kBlendCell));
    }
    s.ctx->SetBlendState(nullptr);
    return s.Read(0, out);
}

// A dual-source blend (one x source + second source colour x destination) on
// a frame buffer of four targets cleared to grey writes target 0 only; the
// four targets side by side.
bool DualSourceTargets(Scene& s, Image* out) {
    GfxRef<FrameBuffer_c> fb = s.Targets(4);
    GfxRef<ShaderProgram_c> program = s.Program(kPositionVs, kBlendPs);
    if (!fb || !program) return false;
    s.ctx->SetFrameBuffer(fb.Get());
    s.Clear(0.5f, 0.5f, 0.5f);
    s.ctx->SetShaderProgram(program.Get());
    BlendStateDesc_s desc;
    desc.SetFunc(1, 15, 1, 15, 1, 1);
    GfxRef<BlendState_c> blend = s.device->CreateBlendState(desc);
    s.ctx->SetBlendState(blend.Get());
    const float source[4] = {0.25f, 0, 0, 1};
    const float second[4] = {1, 0.5f, 0, 0};
    s.SetConstants(false, {{"source", source, 4}, {"second", second, 4}});
    s.Draw(s.positions.Get(), s.Rect(0, 0, static_cast<float>(s.w), static_cast<float>(s.h)));
    s.ctx->SetBlendState(nullptr);
    std::vector<Image> targets(4);
    for (u32 i = 0; i < 4; ++i)
        if (!s.Read(i, &targets[i])) return false;
    *out = SideBySide(targets);
    return true;
}

// Depth cleared to 0, so a less-than test fails everywhere: the left square
// is drawn with the depth test off (and compare "less", which it ignores), the
// right one with it on.
bool DepthTestOff(Scene& s, Image* out) {
    if (!UseColourProgram(s)) return false;
    const float colour[4] = {0, 0, 0, 1};
    s.ctx->GetDeviceContext()->Clear(colour, 0.0f, 0, kClearColour | kClearDepth);
    DepthStencilStateDesc_s off;
    off.depthTest = 0;
    off.depthCompare = 1;
    DepthStencilStateDesc_s on;
    on.depthCompare = 1;
    GfxRef<DepthStencilState_c> offState = s.device->CreateDepthStencilState(off);
    GfxRef<DepthStencilState_c> onState = s.device->CreateDepthStencilState(on);
    const float yellow[4] = {1, 1, 0, 1};
    s.ctx->SetDepthStencilState(offState.Get());
    s.FillRect(0, 0, s.w / 2.0f, static_cast<float>(s.h), yellow, 0.5f);
    s.ctx->SetDepthStencilState(onState.Get());
    s.FillRect(s.w / 2.0f, 0, static_cast<float>(s.w), static_cast<float>(s.h), yellow, 0.5f);
    s.ctx->SetDepthStencilState(nullptr);
    return s.Read(0, out);
}

// A vertex shader passing texture coordinates of the whole target.
const char* kUvVs = R"(
void main(float3 pos : POSITION, out float2 uv : TEXCOORD0, out float4 clip : SV_Position) {
    uv = float2(pos.x * 0.5 + 0.5, 0.5 - pos.y * 0.5);
    clip = float4(pos, 1);
}
)";

// A shader-readable 24-bit depth and stencil surface: depth 0.25 drawn over the
// left half and 0.75 over the right quarter, the rest cleared to 1, then shown
// as grey through a sampler.
bool ReadableDepth(Scene& s, Image* out) {
    DepthSurfaceDesc_s dd;
    dd.format = 37;
    dd.width = s.w;
    dd.height = s.h;
    dd.shaderReadable = 1;
    GfxRef<DepthStencilSurface_c> depth = s.device->CreateDepthStencilSurface(dd);
    if (!depth) return false;
    GfxRef<FrameBuffer_c> fb = s.Targets(1, depth.Get());
    if (!fb || !UseColourProgram(s)) return false;
    s.ctx->SetFrameBuffer(fb.Get());
    s.Clear(0, 0, 0);
    DepthStencilStateDesc_s test;
    GfxRef<DepthStencilState_c> state = s.device->CreateDepthStencilState(test);
    s.ctx->SetDepthStencilState(state.Get());
    const float white[4] = {1, 1, 1, 1};
    s.FillRect(0, 0, s.w / 2.0f, static_cast<float>(s.h), white, 0.25f);
    s.FillRect(s.w * 0.75f, 0, static_cast<float>(s.w), static_cast<float>(s.h), white, 0.75f);
    s.ctx->SetDepthStencilState(nullptr);

    const char* ps = R"(
        sampler2D depthMap;
        float4 main(float2 uv : TEXCOORD0) : SV_Target { float d = tex2D(depthMap, uv).r; return float4(d, d, d, 1); }
    )";
    GfxRef<ShaderProgram_c> program = s.Program(kUvVs, ps);
    if (!program) return false;
    s.ctx->SetFrameBuffer(nullptr);
    s.Clear(1, 0, 1);
    s.ctx->SetShaderProgram(program.Get());
    const int unit = program->GetPixelShader()->FindSampler("depthMap");
    GfxRef<SamplerState_c> sampler = s.device->CreateSamplerState(TextureBinding_s(depth->GetTexture(), 1, 0));
    if (unit < 0 || !sampler) return false;
    s.ctx->SetPixelTexture(static_cast<u32>(unit), sampler.Get());
    s.Draw(s.positions.Get(), s.Rect(0, 0, static_cast<float>(s.w), static_cast<float>(s.h)));
    s.ctx->SetPixelTexture(static_cast<u32>(unit), nullptr);
    return s.Read(0, out);
}

// Two colour targets over a 4-sample depth surface, resolve flags 1 and 0: a
// triangle drawn into both; target 0 resolved when the section ends, target 1
// averaged from its samples by a shader; then the same triangle drawn with one
// sample. The three side by side.
bool MultisampleResolve(Scene& s, Image* out) {
    const char* ps = R"(
        struct Out { float4 c0 : SV_Target0; float4 c1 : SV_Target1; };
        Out main() { Out o; o.c0 = float4(1, 0.5, 0, 1); o.c1 = float4(0, 1, 0.5, 1); return o; }
    )";
    const char* averagePs = R"(
        Texture2DMS<float4, 4> samples : register(t0);
        float4 main(float4 pos : SV_Position) : SV_Target {
            int2 at = int2(pos.xy);
            return (samples.Load(at, 0) + samples.Load(at, 1) + samples.Load(at, 2) + samples.Load(at, 3)) * 0.25;
        }
    )";
    DepthSurfaceDesc_s dd;
    dd.format = 37;
    dd.width = s.w;
    dd.height = s.h;
    dd.sampleMode = 2;
    GfxRef<DepthStencilSurface_c> depth = s.device->CreateDepthStencilSurface(dd);
    if (!depth) return false;
    FrameBufferDesc_s desc;
    desc.depth = depth;
    desc.colour[0] = s.device->CreateColourSurface({s.w, s.h, 22, 0});
    desc.colour[1] = s.device->CreateColourSurface({s.w, s.h, 22, 0});
    desc.resolve[1] = 0;
    GfxRef<FrameBuffer_c> fb = s.device->CreateFrameBuffer(desc);
    GfxRef<ShaderProgram_c> program = s.Program(kPositionVs, ps);
    GfxRef<ShaderProgram_c> average = s.Program(kPositionVs, averagePs);
    if (!fb || !program || !average) return false;
    const std::vector<float> triangle = {-0.875f, 0.8333f, 0, 0.875f, 0.5833f, 0, -0.6875f, -0.8333f, 0};

    s.ctx->SetFrameBuffer(fb.Get());
    s.Clear(0, 0, 0);
    s.ctx->SetShaderProgram(program.Get());
    s.Draw(s.positions.Get(), triangle);
    s.ctx->GetDeviceContext()->EndSection(0);

    std::vector<Image> panels(3);
    FrameBufferDesc_s resolved(nullptr, desc.colour[0].Get());
    GfxRef<FrameBuffer_c> resolvedFb = s.device->CreateFrameBuffer(resolved);
    s.ctx->SetFrameBuffer(resolvedFb.Get());
    if (!s.Read(0, &panels[0])) return false;

    Texture_c* readable = fb->GetColourTexture(1);
    if (!readable || fb->GetColourTexture(0)) return false;
    GfxRef<SamplerState_c> sampler = s.device->CreateSamplerState(TextureBinding_s(readable, 1, 0));
    s.ctx->SetFrameBuffer(nullptr);
    s.Clear(1, 0, 1);
    s.ctx->SetShaderProgram(average.Get());
    s.ctx->SetPixelTexture(0, sampler.Get());
    s.Draw(s.positions.Get(), s.Rect(0, 0, static_cast<float>(s.w), static_cast<float>(s.h)));
    s.ctx->SetPixelTexture(0, nullptr);
    if (!s.Read(0, &panels[1])) return false;

    s.Clear(0, 0, 0);
    s.ctx->SetShaderProgram(program.Get());
    s.Draw(s.positions.Get(), triangle);
    if (!s.Read(0, &panels[2])) return false;
    *out = SideBySide(panels);
    return true;
}

const std::vector<std::pair<std::string, SceneFn>>& Scenes() {
    static const std::vector<std::pair<std::string, SceneFn>> scenes = {
        {"clear_red", ClearRed},
        {"top_half", TopHalf},
        {"cull_clockwise", CullClockwise},
        {"cull_modes", CullModes},
        {"varyings_by_name", VaryingsByName},
        {"dx9_texture", Dx9Texture},
        {"matrix_transform", MatrixTransform},
        {"blend_grid", BlendGrid},
        {"dual_source_targets", DualSourceTargets},
        {"depth_test_off", DepthTestOff},
        {"readable_depth", ReadableDepth},
        {"multisample_resolve", MultisampleResolve},
    };
    return scenes;
}

}  // namespace

const std::vector<std::string>& ProbeSceneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& scene : Scenes()) n.push_back(scene.first);
        return n;
    }();
    return names;
}

bool RenderProbeScene(GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba) {
    GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display) return false;
    const SceneFn* fn = nullptr;
    for (const auto& scene : Scenes())
        if (scene.first == name) fn = &scene.second;
    if (!fn) return false;
    Scene s(device, display->GetWidth(), display->GetHeight());
    if (!s.ctx->BeginFrame()) return false;
    s.ctx->SetFrameBuffer(nullptr);
    s.Viewport(s.w, s.h);
    Image image;
    const bool ok = (*fn)(s, &image);
    s.ctx->SetShaderProgram(nullptr);
    s.ctx->SetFrameBuffer(nullptr);
    s.ctx->EndFrame();
    if (!ok) return false;
    *width = image.w;
    *height = image.h;
    *rgba = std::move(image.rgba);
    return true;
}

}  // namespace orm

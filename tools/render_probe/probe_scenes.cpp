#include "probe_scenes.h"

#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_shader.h"

namespace orm {
namespace {

const char* kVertexSource = R"(
float4 main(float3 pos : POSITION) : SV_Position { return float4(pos, 1.0); }
)";

const char* kPixelSource = R"(
float4 colour;
float4 main() : SV_Target { return colour; }
)";

struct Scene {
    GfxDevice_c* device;
    GfxContext_c* ctx;
    GfxRef<ShaderProgram_c> program;
    GfxRef<VertexDeclaration_c> declaration;
};

bool MakeProgram(Scene& s) {
    auto vs = GfxRef<Shader_c>::Adopt(new GlShader_c(true));
    auto ps = GfxRef<Shader_c>::Adopt(new GlShader_c(false));
    if (!vs->CompileSource(kVertexSource, static_cast<u32>(std::strlen(kVertexSource))) ||
        !ps->CompileSource(kPixelSource, static_cast<u32>(std::strlen(kPixelSource))))
        return false;
    s.program = s.device->GetShaderProgram(vs.Get(), ps.Get());
    const VertexElementShort_s pos{kSemanticPosition, 0, kComponentFloat32, 3, 0};
    s.declaration = s.device->GetVertexDeclaration(1, &pos);
    return s.program && s.declaration;
}

// Draws a triangle list in one colour through the default constant buffer.
void DrawTriangles(Scene& s, const std::vector<float>& xyz, const float colour[4]) {
    GfxBufferDesc_s desc;
    desc.Init(kBufferVertex, 0, static_cast<u32>(xyz.size() * sizeof(float)), xyz.data());
    GfxRef<GfxBuffer_c> vb = s.device->CreateBuffer(desc);
    GfxBuffer_c* buffers[1] = {vb.Get()};
    GfxRef<VertexArray_c> va = s.device->CreateSingleStreamVertexArray(s.declaration.Get(), buffers, 1);
    s.ctx->SetShaderProgram(s.program.Get());
    s.ctx->SetVertexArray(va.Get());
    if (ConstantBufferBinding_s* b = s.ctx->LockPixelConstantBuffer(-1, -1)) {
        const int index = b->FindVariable("colour");
        if (b->mapped && index >= 0) b->WriteVariable(index, colour, 16);
    }
    s.ctx->CommitConstantBuffers();
    s.ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, static_cast<u32>(xyz.size() / 3));
    s.ctx->SetVertexArray(nullptr);
}

void Clear(Scene& s, float r, float g, float b) {
    const float colour[4] = {r, g, b, 1.0f};
    s.ctx->GetDeviceContext()->Clear(colour, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
}

}  // namespace

const std::vector<std::string>& ProbeSceneNames() {
    static const std::vector<std::string> names = {"clear_red", "top_half", "cull_clockwise"};
    return names;
}

bool RenderProbeScene(GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba) {
    GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display) return false;
    Scene s{device, device->GetImmediateContext(), nullptr, nullptr};
    if (!s.ctx->BeginFrame()) return false;
    s.ctx->SetFrameBuffer(nullptr);
    const u32 w = display->GetWidth();
    const u32 h = display->GetHeight();
    s.ctx->SetViewport({0, static_cast<i32>(w), 0, static_cast<i32>(h), 0.0f, 1.0f});
    bool known = true;
    if (name == "clear_red") {
        Clear(s, 1.0f, 0.0f, 0.0f);
    } else if (name == "top_half") {
        // Two triangles covering clip-space y > 0: the upper half of the picture.
        Clear(s, 0.0f, 0.0f, 0.0f);
        if (!MakeProgram(s)) return false;
        RasterStateDesc_s raster;
        raster.cullMode = 0;
        GfxRef<RasterState_c> rs = device->CreateRasterState(raster);
        s.ctx->SetRasterState(rs.Get());
        const float white[4] = {1, 1, 1, 1};
        DrawTriangles(s, {-1, 0, 0, -1, 1, 0, 1, 1, 0, -1, 0, 0, 1, 1, 0, 1, 0, 0}, white);
        s.ctx->SetRasterState(nullptr);
    } else if (name == "cull_clockwise") {
        // Default raster state: front faces are clockwise on screen, back faces
        // culled. The left triangle is clockwise (green), the right one
        // counter-clockwise (blue, culled).
        Clear(s, 0.0f, 0.0f, 0.0f);
        if (!MakeProgram(s)) return false;
        RasterStateDesc_s raster;  // cull mode 2
        GfxRef<RasterState_c> rs = device->CreateRasterState(raster);
        s.ctx->SetRasterState(rs.Get());
        const float green[4] = {0, 1, 0, 1};
        const float blue[4] = {0, 0, 1, 1};
        DrawTriangles(s, {-0.9f, -0.5f, 0, -0.5f, 0.5f, 0, -0.1f, -0.5f, 0}, green);
        DrawTriangles(s, {0.9f, -0.5f, 0, 0.5f, 0.5f, 0, 0.1f, -0.5f, 0}, blue);
        s.ctx->SetRasterState(nullptr);
    } else {
        known = false;
    }
    bool ok = false;
    if (known) {
        GfxBufferDesc_s pd;
        pd.Init(kBufferPixel, 4, 0, nullptr);
        GfxRef<GfxBuffer_c> copy = device->CreateBuffer(pd);
        s.ctx->SetCopyTarget(copy.Get());
        s.ctx->GetDeviceContext()->CopyColourRegion(0, 0, static_cast<i32>(w), static_cast<i32>(h), 22, 0);
        if (const u8* p = static_cast<const u8*>(copy->Lock(kLockRead, 0, 0))) {
            rgba->assign(p, p + size_t(w) * h * 4);
            copy->Unlock();
            ok = true;
        }
        s.ctx->SetCopyTarget(nullptr);
        *width = w;
        *height = h;
    }
    s.ctx->EndFrame();
    return ok;
}

}  // namespace orm

/*
 * Holds one process-wide set of device objects shared by the render layer: a unit quad, static
 * line and point expansion buffers with their vertex declarations, and square and round A8 point
 * textures. CreateSharedDrawingResources builds the set once, guarded by the made flag. On any
 * failure it releases all of it, so the getters, which return null until made, never expose a
 * partial set. ReleaseSharedDrawingResources drops every reference and clears the flag, so a later
 * create starts afresh.
 */
#include "lib/tyx/shared_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/gfx/pixel_format.h"

#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vram_buffer.h"

namespace tyx {
namespace {

struct SharedDrawing {
    ExpansionResources expansion;
    VertexArrayBinding unitQuad;
    PointShape square, disc;
    bool made = false;
};

SharedDrawing& Shared() {
    // Never destroyed, so its device references go only through ReleaseSharedDrawingResources,
    // never at static destruction.
    static SharedDrawing* shared = new SharedDrawing();  // lives to the end of the process
    return *shared;
}

orm::GfxRef<orm::GfxBuffer_c> StaticVertexBuffer(orm::GfxDevice_c* device, const void* data, u32 size) {
    orm::GfxBufferDesc_s desc;
    desc.Init(orm::kBufferVertex, DeviceBufferUsage(1, true), size, data);
    return device->CreateBuffer(desc);
}

bool MakeUnitQuad(orm::GfxDevice_c* device, VertexArrayBinding* out) {
    // Eight floats per vertex, 32 bytes: the position (x, y, 0, 1), then u, v and two zeros.
    f32 vertices[4][8] = {
        {-1, -1, 0, 1, 0, 0, 0, 0},
        {1, -1, 0, 1, 1, 0, 0, 0},
        {-1, 1, 0, 1, 0, 1, 0, 0},
        {1, 1, 0, 1, 1, 1, 0, 0},
    };
    // A non-negative sign flips v so that row 0 is at the top: the y = -1 corners get v = 1 and
    // the y = 1 corners get v = 0.
    if (device->GetTexCoordSign() >= 0.0f) {
        vertices[0][5] = vertices[1][5] = 1;
        vertices[2][5] = vertices[3][5] = 0;
    }
    common::StrongHandle<VertexArraySpec> spec(new VertexArraySpec());
    spec->Attribute(0) = {4, 0, 32, 0, 0};
    spec->Attribute(8) = {4, 0, 32, 4, 0};
    spec->SetEnabledMask(1u << 0 | 1u << 8);
    common::StrongHandle<VramBufferRef0> buffer(new VramBufferRef0());
    if (!buffer->CreateDeviceBuffer(sizeof vertices, vertices, 1)) return false;
    *out = VertexArrayBinding(spec.Get(), buffer.Get(), 0);
    return true;
}

bool MakePointShape(orm::GfxDevice_c* device, bool round, PointShape* out) {
    orm::GfxRef<orm::Texture_c> texture = device->CreateTexture();
    if (!texture || !texture->Create(kPointShapeSize, kPointShapeSize, kPointShapeLevels, orm::kPixelA8, 1, 0))
        return false;
    // Sized for level 0 and reused; each smaller level (32, 16, 8, 4) fills only its first size x
    // size bytes.
    std::vector<u8> texels(kPointShapeSize * kPointShapeSize);
    for (u32 level = 0; level < kPointShapeLevels; ++level) {
        FillPointShapeLevel(round, kPointShapeSize >> level, texels.data());
        if (!texture->UpdateLevel(level, texels.data())) return false;
    }
    out->binding = orm::TextureBinding_s(texture.Get(), 2, 1);
    out->sampler = device->CreateSamplerState(out->binding);
    return out->sampler != nullptr;
}

}  // namespace

void FillPointShapeLevel(bool round, u32 size, u8* texels) {
    // r is the centre in texel coordinates. For size 4, r = 1.5: texel (1, 1) has d = 0.707, so r
    // - d = 0.79 and t = 201; texel (0, 1) has d = 1.58, so t = 0.
    const double r = (double(size) - 1.0) / 2.0;
    for (u32 y = 0; y < size; ++y)
        for (u32 x = 0; x < size; ++x) {
            u8& t = texels[y * size + x];
            if (round) {
                const double d = std::sqrt((x - r) * (x - r) + (y - r) * (y - r));
                t = static_cast<u8>(std::clamp(r - d, 0.0, 1.0) * 255.0);
            } else {
                t = (x == 0 || y == 0 || x + 1 == size || y + 1 == size) ? 35 : 255;
            }
        }
}

bool CreateSharedDrawingResources() {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device) return false;
    SharedDrawing& s = Shared();
    if (s.made) return true;
    if (!MakeUnitQuad(device, &s.unitQuad)) return false;

    // The strip runs from end 0 to end 1: the pair at u = 0.5 appears once with end 0 and again
    // with end 1.
    const f32 lineVertices[8][3] = {{0, 0, 0},   {0, 1, 0},   {0.5f, 0, 0}, {0.5f, 1, 0},
                                    {0.5f, 0, 1}, {0.5f, 1, 1}, {1, 0, 1},   {1, 1, 1}};
    const f32 pointVertices[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    using orm::kComponentFloat32, orm::kComponentUNorm8;
    // The last field is 1 for the four per-segment elements and 0 for the per-vertex (u, v, end)
    // read from the line buffer.
    const orm::VertexElementShort_s lineElements[5] = {
        {orm::kSemanticPosition, 0, kComponentFloat32, 3, 1}, {orm::kSemanticColour, 0, kComponentUNorm8, 4, 1},
        {orm::kSemanticTexcoord, 0, kComponentFloat32, 3, 1}, {orm::kSemanticColour, 0, kComponentUNorm8, 4, 1},
        {orm::kSemanticTexcoord, 1, kComponentFloat32, 3, 0},
    };
    const orm::VertexElementShort_s pointElements[3] = {
        {orm::kSemanticPosition, 0, kComponentFloat32, 3, 1},
        {orm::kSemanticColour, 0, kComponentUNorm8, 4, 1},
        {orm::kSemanticTexcoord, 1, kComponentFloat32, 2, 0},
    };
    ExpansionResources& e = s.expansion;
    e.lineBuffer = StaticVertexBuffer(device, lineVertices, sizeof lineVertices);
    e.pointBuffer = StaticVertexBuffer(device, pointVertices, sizeof pointVertices);
    e.lineDeclaration = device->GetVertexDeclaration(5, lineElements);
    e.pointDeclaration = device->GetVertexDeclaration(3, pointElements);
    // && stops at the first failure, so the disc is made only once the square has been.
    s.made = e.lineBuffer && e.pointBuffer && e.lineDeclaration && e.pointDeclaration &&
             MakePointShape(device, false, &s.square) && MakePointShape(device, true, &s.disc);
    // Also drops the unit quad and anything else already made.
    if (!s.made) ReleaseSharedDrawingResources();
    return s.made;
}

void ReleaseSharedDrawingResources() {
    SharedDrawing& s = Shared();
    s.expansion = {};
    s.unitQuad = VertexArrayBinding();
    s.square = {};
    s.disc = {};
    s.made = false;
}

const ExpansionResources* GetExpansionResources() {
    const SharedDrawing& s = Shared();
    return s.made ? &s.expansion : nullptr;
}

const PointShape* GetPointShape(bool round) {
    const SharedDrawing& s = Shared();
    return s.made ? (round ? &s.disc : &s.square) : nullptr;
}

void DrawUnitQuad() {
    SharedDrawing& s = Shared();
    // Draws nothing when the thread has no GlWrap or the resources are not made.
    if (GlWrap* wrap = GetGlWrap(); wrap && s.made) s.unitQuad.Draw(*wrap, orm::kPrimTriangleStrip, 0, 4);
}

}  // namespace tyx

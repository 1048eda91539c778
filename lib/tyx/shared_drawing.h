// Drawing resources shared by the whole render layer, made once at render
// start-up: the unit quad, the point and line expansion buffers and the A8
// shapes of square and round points.
#pragma once
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/vertex_declaration.h"

namespace tyx {

class GlWrap;

struct ExpansionResources {
    // Per segment: position, colour, the other end's position and colour; per
    // vertex: (u, v, end) from the line buffer.
    orm::GfxRef<orm::VertexDeclaration_c> lineDeclaration;
    orm::GfxRef<orm::GfxBuffer_c> lineBuffer;
    // Per point: position and colour; per vertex: (u, v) from the point buffer.
    orm::GfxRef<orm::VertexDeclaration_c> pointDeclaration;
    orm::GfxRef<orm::GfxBuffer_c> pointBuffer;
};

// A point shape: a 32x32 A8 texture with 4 levels, every level filled,
// sampled with point filtering and border addressing.
struct PointShape {
    orm::TextureBinding_s binding;
    orm::GfxRef<orm::SamplerState_c> sampler;
};

constexpr u32 kPointShapeSize = 32;
constexpr u32 kPointShapeLevels = 4;
// The texels of one level of a shape of the given edge: the square is 255
// inside and 35 on its one-texel border; the disc is clamp(r - d, 0, 1) x 255
// (truncated), r = (size - 1) / 2 and d the texel's distance from the centre.
void FillPointShapeLevel(bool round, u32 size, u8* texels);

// Makes the unit quad, the expansion resources and the point shapes on the
// device (false when there is no device or one of them cannot be made).
bool CreateSharedDrawingResources();
void ReleaseSharedDrawingResources();
// Null until made.
const ExpansionResources* GetExpansionResources();
const PointShape* GetPointShape(bool round);

// Draws the unit quad ((-1,-1)..(1,1), texture coordinates with row 0 at the
// top) as a triangle strip through the calling thread's GlWrap.
void DrawUnitQuad();

}  // namespace tyx

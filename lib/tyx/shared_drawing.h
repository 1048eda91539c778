// Drawing resources shared by the whole render layer, made once at render
// start-up: the unit quad and the point and line expansion buffers.
#pragma once
#include "engine/gfx/gfx_buffer.h"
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

// Makes the unit quad and the expansion resources on the device (false when
// there is no device or a buffer cannot be made).
bool CreateSharedDrawingResources();
void ReleaseSharedDrawingResources();
// Null until made.
const ExpansionResources* GetExpansionResources();

// Draws the unit quad ((-1,-1)..(1,1), texture coordinates with row 0 at the
// top) as a triangle strip through the calling thread's GlWrap.
void DrawUnitQuad();

}  // namespace tyx

// One quad over the visible world with a repeating decoration texture (world
// coordinates scaled by the repeat size) and the viewport's place on the
// screen (for drawing the inside of buildings or caves), drawn with whatever
// programs and textures are bound.
#pragma once
#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace plexa2d {
class OrthoView;
}

namespace kiln {

class TileInsideDecoration : public common::StrongHandledObject<TileInsideDecoration> {
public:
    // Vertex format 28: position (x, y, 0, 1), texture (u, v, screen x, screen y).
    struct Vertex {
        f32 position[4];
        f32 texture[4];
    };

    void SetScreenSize(f32 x, f32 y) { m_screenSize[0] = x, m_screenSize[1] = y; }
    void SetDecorationTextureSize(f32 x, f32 y) { m_textureSize[0] = x, m_textureSize[1] = y; }
    void SetDecorationTextureOffset(f32 x, f32 y) { m_textureOffset[0] = x, m_textureOffset[1] = y; }

    // The quad's four corners for a view.
    void MakeQuad(plexa2d::OrthoView& view, Vertex out[4]) const;
    void Draw(plexa2d::OrthoView& view) const;

private:
    f32 m_screenSize[4] = {0, 0, 0, 0};
    f32 m_textureSize[4] = {0, 0, 0, 0};
    f32 m_textureOffset[4] = {0, 0, 0, 0};
};

}  // namespace kiln

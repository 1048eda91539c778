// Geometry of the full-screen effects. The script binds programs, textures and
// blend state before it draws them; these classes only produce and draw
// vertices:
// - PostEffectScreenCurve: a strip of quads between two concentric arcs that
//   bends a rectangular image into a circular arc, built once into a device
//   buffer;
// - PostEffectWater and PostEffectPaperOverlay: one quad over a camera's
//   visible world area, texture coordinates in screen space and in world space;
// - PostEffectVignette: one quad between two points, coordinates 0..1 over the
//   quad and a texture tiled at its own pixel size over the screen.
#pragma once
#include <memory>
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/v4.h"
#include "lib/tyx/vram_buffer.h"

namespace plexa2d {
class OrthoView;
}

namespace kiln {

class PostEffectScreenCurve : public common::StrongHandledObject<PostEffectScreenCurve> {
public:
    // Most segments a mesh may have.
    static constexpr i32 kMaxSegments = 4096;

    struct Vertex {
        f32 x, y, u, v;
    };

    // Replaces the mesh: `segments` quads between the arcs through the
    // rectangle's top corners turned about the bottom corners by +-angle
    // (radians). An angle of 0 or a height of 0 gives the unbent rectangle;
    // no mesh for segments <= 0; segments are capped at kMaxSegments.
    void GenerateVertices(f32 width, f32 height, f32 angle, i32 segments);
    // Draws the mesh as quads with the current render state; nothing without one.
    void Draw();
    // Drops the mesh and its buffer.
    void Release();

    bool HasMesh() const { return m_mesh != nullptr; }
    i32 GetVertexCount() const { return m_vertexCount; }
    tyx::VramBufferRef0* GetBuffer() const { return m_mesh ? m_mesh->GetBufferRef() : nullptr; }

    // The 4 x segments vertices GenerateVertices writes, in order.
    static std::vector<Vertex> BuildVertices(f32 width, f32 height, f32 angle, i32 segments);

private:
    std::unique_ptr<tyx::VertexArrayBinding> m_mesh;
    i32 m_vertexCount = 0;
};

// One vertex of the overlays: position x, y, z, w and two texture coordinate
// pairs (water hands over x, y and the pairs only).
struct OverlayVertex {
    f32 position[4];
    f32 screen[2];
    f32 world[2];
};

// Screen coordinates of pixel point p on a screen of size s: (0, 0) when both
// components lie below 0, (1, 1) when both lie beyond s, else p / s.
void ScreenCoordinates(f32 px, f32 py, const math::v4& s, f32 out[2]);

// The quad over the camera's visible world area: screen coordinates of the
// viewport corners (screen size s) and world coordinates over texture size t.
void BuildOverlayQuad(plexa2d::OrthoView& camera, const math::v4& s, const math::v4& t, OverlayVertex out[4]);

class PostEffectWater : public common::StrongHandledObject<PostEffectWater> {
public:
    void SetScreenSize(f32 x, f32 y) { m_screenSize.x = x, m_screenSize.y = y; }
    void SetNormalTextureSize(f32 x, f32 y) { m_textureSize.x = x, m_textureSize.y = y; }
    void Draw(plexa2d::OrthoView& camera);

private:
    math::v4 m_screenSize{0, 0, 0, 0};
    math::v4 m_textureSize{0, 0, 0, 0};
};

class PostEffectPaperOverlay : public common::StrongHandledObject<PostEffectPaperOverlay> {
public:
    void SetPaperTextureSize(f32 x, f32 y) { m_textureSize.x = x, m_textureSize.y = y; }
    void SetScreenSize(f32 x, f32 y) { m_screenSize.x = x, m_screenSize.y = y; }
    void Draw(plexa2d::OrthoView& camera);

private:
    math::v4 m_textureSize{0, 0, 0, 0};
    math::v4 m_screenSize{0, 0, 0, 0};
};

class PostEffectVignette : public common::StrongHandledObject<PostEffectVignette> {
public:
    void SetVignetteTextureSize(f32 x, f32 y) { m_textureSize.x = x, m_textureSize.y = y; }
    void SetScreenSize(f32 x, f32 y) { m_screenSize.x = x, m_screenSize.y = y; }
    void Draw(f32 x0, f32 y0, f32 x1, f32 y1);
    // The four vertices Draw hands over.
    void BuildQuad(f32 x0, f32 y0, f32 x1, f32 y1, OverlayVertex out[4]) const;

private:
    math::v4 m_textureSize{0, 0, 0, 0};
    math::v4 m_screenSize{0, 0, 0, 0};
};

}  // namespace kiln

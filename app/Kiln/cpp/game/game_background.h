// The game background: a picture anchored to the world. Draw covers a world
// rectangle with one quad whose texture coordinates follow from the world
// position, the world size of one repetition and an offset, so the picture
// moves with the world and repeats; flag 1 stops the repetition below the
// texture's lower edge, flag 2 above its upper edge. The quad is drawn with
// whatever texture, program and states are bound at the time.
#pragma once
#include "app/Kiln/cpp/tiles/tile_world_base.h"
#include "lib/tyx/texture_object.h"

namespace kiln {

class GameBackground : public common::StrongHandledObject<GameBackground> {
public:
    static constexpr i32 kVertexFormat = 28;
    enum : i32 { kClipBelow = 1, kClipAbove = 2 };

    // Format 28: position (x, y, 0, 1), texture coordinates (s, t, 0, 0).
    struct Vertex {
        f32 position[4];
        f32 texCoord[4];
    };

    // Holds the texture and takes its size in texels as the repetition size.
    void SetBgTexture(tyx::TextureObject* texture);
    void SetBgTextureSize(f32 w, f32 h) { m_size = {w, h, 0, 0}; }
    void SetBgTextureOffset(f32 x, f32 y) { m_offset = {x, y, 0, 0}; }
    // Drops the texture; size and offset stay.
    void Release() { m_texture.Release(); }
    const Float4& GetSize() const { return m_size; }
    const Float4& GetOffset() const { return m_offset; }
    tyx::TextureObject* GetTexture() const { return m_texture.Get(); }

    // The quad for the rectangle between p0 (the lower corner) and p1; false
    // when nothing is to be drawn (clipped away, or a size component 0).
    bool BuildQuad(Float4 p0, Float4 p1, i32 flags, Vertex out[4]) const;
    void Draw(Float4 p0, Float4 p1, i32 flags) const;

private:
    Float4 m_size;
    Float4 m_offset;
    common::StrongHandle<tyx::TextureObject> m_texture;
};

}  // namespace kiln

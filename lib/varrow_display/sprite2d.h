// 2D sprites: one textured quad each, whose look (a texture cut into a grid
// of equal tiles, shaders and render modes) comes from a shared SpriteInfo
// and whose frame selects the tile.
#pragma once
#include "lib/tyx/texture_object.h"
#include "lib/varrow_display/drawable.h"

class gmMachine;

namespace plexa2d {

class Sprite2D;

class SpriteInfo : public SimpleBindableObject {
public:
    enum : i32 { kShaderUpdateNone = 0, kShaderUpdateVecs = 1 };

    SpriteInfo();
    SpriteInfo(const SpriteInfo& other) = default;

    void Bind(BindableObject* previous) override;
    void SetVertexShader(cg_internal::VertexProgram* shader) override { SimpleBindableObject::SetVertexShader(shader); }

    // The texture must not be null.
    void SetTexture(tyx::TextureObject* texture, i32 columns, i32 rows);
    // Links the program, makes the texture binding and finds "Vec0".."Vec2";
    // both shaders must be set.
    void SetShaderUpdateType(i32 type);
    // Tile size in pixels (integer divisions).
    f32 TileWidth() const { return f32(srcWidth / columns); }
    f32 TileHeight() const { return f32(srcHeight / rows); }
    // With update type 1: the sprite's three vectors into the bound program.
    void UploadVertVecs(const Sprite2D& sprite) const;

    orm::GfxRef<orm::SamplerState_c> textureBinding;
    u8 vecRegisters[3] = {255, 255, 255};
    i32 columns = 1;
    i32 rows = 1;
    f32 tileUv[4] = {1, 1, 0, 0};
    i32 srcWidth = 1;
    i32 srcHeight = 1;
    f32 halfTilePixels[4] = {0, 0, 0, 0};
    common::StrongHandle<tyx::TextureObject> texture;
    i32 shaderUpdateType = kShaderUpdateNone;
};

class Sprite2D : public DrawableObjectHasFrame {
public:
    // The info must not be null.
    Sprite2D(SpriteInfo* info, SpriteMng* manager);

    i32 GetScriptTypeId() const override;
    bool CullTest(const f32 centre[4], const f32 halfSize[4]) override;
    void GetBounds(f32 out[4]) const override;
    void Draw(BindableObject* info, u32 infoIndex) override;

    void SetSize(f32 x, f32 y);
    void FitToTextureSize();
    SpriteInfo* Info() const { return static_cast<SpriteInfo*>(infos[0].Get()); }
    f32 Radius() const;

    f32 size[4] = {0, 0, 0, 0};
    f32 halfSize[4] = {0, 0, 0, 0};
    f32 uvOverscan[4] = {0, 0, 0, 0};
    f32 vertexVectors[3][4] = {};

private:
    // The tile size of the info the sprite was made with (kept after Release).
    f32 m_tileWidth = 1, m_tileHeight = 1;
};

// The script types SpriteInfo and Sprite2D with their constants.
void RegisterSpriteBindings(gmMachine* machine);

}  // namespace plexa2d

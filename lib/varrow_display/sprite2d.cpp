/*
 * Gives sprites their shared look and draws each one as a textured quad, then exposes both to
 * scripts. A SpriteInfo holds what many sprites share: a texture cut into a grid of equal tiles,
 * the linked vertex and fragment programs, a sampler binding and render modes. Call SetTexture
 * before SetShaderUpdateType, because the sampler binding is made only when a texture is already
 * set. Each Sprite2D turns its frame into a tile's UV rectangle and writes one quad of four
 * vertices into the shared quad buffer. Under the per-sprite vector update type, each quad is
 * flushed at once after its own vectors are uploaded. RegisterSpriteBindings registers both script
 * types, records the Sprite2D type id and sets the update-type globals.
 */
#include "lib/varrow_display/sprite2d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/varrow_display/info_bind.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

// Script type id of Sprite2D, filled in by RegisterSpriteBindings; GetScriptTypeId answers 0 until
// that has run.
i32 g_sprite2DType = 0;

}  // namespace

// --- SpriteInfo ------------------------------------------------------------------------

SpriteInfo::SpriteInfo() {
    // Defaults of every new info; Clone copies whatever values the source info has at that moment.
    blendMode = 0;
    depthMode = 0;
    maskMode = 1;
    lineMode = 0;
    alphaMode = 0;
}

// Callers must pass c and r of 1 or more, as gmfInfoSetTexture checks. Example: a 100 x 64 texture
// in a 3 x 2 grid gives tileUv (0.333, 0.5) and halfTilePixels (16.5, 16), because 100 / 3 is
// integer-divided to 33 before halving.
void SpriteInfo::SetTexture(tyx::TextureObject* t, i32 c, i32 r) {
    // Reassigns the strong handle only when the texture changes, so setting the same texture again
    // leaves the handle as it is.
    if (texture.Get() != t) texture = t;
    columns = c;
    rows = r;
    tileUv[0] = 1.0f / f32(c);
    tileUv[1] = 1.0f / f32(r);
    // A null texture leaves a source size of 0 x 0.
    srcWidth = t ? t->GetWidth() : 0;
    srcHeight = t ? t->GetHeight() : 0;
    halfTilePixels[0] = f32(srcWidth / c) * 0.5f;
    halfTilePixels[1] = f32(srcHeight / r) * 0.5f;
}

// Relinks from the current vertex and fragment shaders on every call, so run it again after either
// shader changes.
void SpriteInfo::SetShaderUpdateType(i32 type) {
    shaderUpdateType = type;
    shaderProgram = cg_internal::LinkPrograms(vertexShader.Get(), fragmentShader.Get());
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // Without a texture, device or device texture, the previous textureBinding is kept.
    if (texture && device && texture->GetTexture()) {
        // Point sampling, border addressing, over the levels the texture has
        // written (a minified sprite never samples an empty level).
        orm::TextureBinding_s binding(texture->GetTexture(), 2, 1);
        binding.maxLod = texture->GetSampling().maxLod;
        textureBinding = device->CreateSamplerState(binding);
    }
    // Registers are looked up in the program linked just above, so this must follow the link.
    FindVecRegisters(shaderProgram.Get(), vecRegisters);
}

// Render state is applied even without a current context; the texture on unit 0 and the program
// are set only when a context exists.
void SpriteInfo::Bind(BindableObject*) {
    ApplyRenderState();
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) {
        ctx->SetPixelTexture(0, textureBinding.Get());
        ctx->SetShaderProgram(shaderProgram.Get());
    }
}

// Writes the sprite's own vectors into the registers found by SetShaderUpdateType.
void SpriteInfo::UploadVertVecs(const Sprite2D& sprite) const {
    plexa2d::UploadVertVecs(vecRegisters, sprite.vertexVectors);
}

// --- Sprite2D ---------------------------------------------------------------------------

Sprite2D::Sprite2D(SpriteInfo* info, SpriteMng* m) : DrawableObjectHasFrame(m, info) { FitToTextureSize(); }

// Sizes a new sprite to one tile of its info's texture.
i32 Sprite2D::GetScriptTypeId() const { return g_sprite2DType; }

// Tile size is refreshed from the info first, so a texture change shows up here; without an info
// the last tile size stays. Overscan example: tile width 32 and x 48 give (48 - 32) / 32 = 0.5.
void Sprite2D::SetSize(f32 x, f32 y) {
    if (const SpriteInfo* info = Info()) {
        m_tileWidth = info->TileWidth();
        m_tileHeight = info->TileHeight();
    }
    size[0] = x;
    size[1] = y;
    halfSize[0] = x / 2;
    halfSize[1] = y / 2;
    uvOverscan[0] = (x - m_tileWidth) / m_tileWidth;
    uvOverscan[1] = (y - m_tileHeight) / m_tileHeight;
}

void Sprite2D::FitToTextureSize() {
    if (const SpriteInfo* info = Info()) {
        m_tileWidth = info->TileWidth();
        m_tileHeight = info->TileHeight();
    }
    SetSize(m_tileWidth, m_tileHeight);
}

// Half diagonal of the scaled quad, so the circle covers the quad at any angle. Example: halfSize
// (3, 4) at scale 1 gives 5.
f32 Sprite2D::Radius() const {
    const f32 w = halfSize[0] * scale[0], h = halfSize[1] * scale[1];
    return std::sqrt(w * w + h * h);
}

// Square of side 2r around the position, as minX, minY, maxX, maxY.
void Sprite2D::GetBounds(f32 out[4]) const {
    const f32 r = Radius();
    out[0] = position[0] - r;
    out[1] = position[1] - r;
    out[2] = position[0] + r;
    out[3] = position[1] + r;
}

// c is the view's centre and h its half extents. The sprite counts as in view when its radius
// reaches past the gap on both axes. Example: position x 110, c 0 and h 100 leave a gap of 10, so
// r must exceed 10. kInView is set or cleared to match.
bool Sprite2D::CullTest(const f32 c[4], const f32 h[4]) {
    const f32 r = Radius();
    const bool in = r > std::fabs(position[0] - c[0]) - h[0] && r > std::fabs(position[1] - c[1]) - h[1];
    flags = in ? flags | kInView : flags & ~u32(kInView);
    return in;
}

// The bindable must be this sprite's SpriteInfo, since it is cast without a check.
void Sprite2D::Draw(BindableObject* bindable, u32) {
    const SpriteInfo& info = *static_cast<SpriteInfo*>(bindable);
    const bool vecs = info.shaderUpdateType == SpriteInfo::kShaderUpdateVecs;
    // Vectors go up before the quad is written and are flushed right after it. This draws the quad
    // with its own vectors before the next sprite replaces them; otherwise quads stay batched.
    if (vecs) info.UploadVertVecs(*this);
    // Truncated toward zero (saturating), then taken as unsigned.
    const i64 whole = frame != frame ? 0 : frame >= 9.2e18f ? INT64_MAX : frame <= -9.2e18f ? INT64_MIN : i64(frame);
    // The cast to u32 keeps the low 32 bits, so frame -1 becomes 4294967295 and selects a tile by
    // that value.
    const u32 f = u32(whole);
    // Frames wrap row by row. Example: 4 columns and 2 rows at frame 9 give column 1 and row (9 /
    // 4) % 2 = 0.
    const u32 column = f % u32(info.columns), row = (f / u32(info.columns)) % u32(info.rows);
    // Half the overscan is moved to each side, keeping the tile centred. Example: tileUv 0.25,
    // column 1 and overscan 0.5 give u0 = 0 and u1 = 0.75.
    const f32 u0 = info.tileUv[0] * f32(column) - uvOverscan[0] * 0.5f;
    const f32 v0 = info.tileUv[1] * f32(row) - uvOverscan[1] * 0.5f;
    const f32 u1 = u0 + info.tileUv[0] + uvOverscan[0];
    const f32 v1 = v0 + info.tileUv[1] + uvOverscan[1];
    SharedQuadBuffer* quads = GetSharedQuadBuffer();
    SpriteVertex* v = quads ? quads->AllocQuads(1) : nullptr;
    // When there is no buffer or no room, nothing is drawn; under the vector update type the
    // vectors have already been uploaded.
    if (!v) return;
    // Each corner holds its u and v, then its sign on each axis (-1 or 1).
    const f32 corners[4][4] = {{u0, v1, -1, 1}, {u1, v1, 1, 1}, {u1, v0, 1, -1}, {u0, v0, -1, -1}};
    // All four vertices carry the same centre, depth, angle, colour, scaled half size and pivot;
    // only uvCorner differs.
    for (int i = 0; i < 4; ++i) {
        SpriteVertex& o = v[i];
        o.position[0] = position[0];
        o.position[1] = position[1];
        o.position[2] = depth;
        o.position[3] = angle;
        std::memcpy(o.colour, colour, sizeof colour);
        o.sizePivot[0] = halfSize[0] * scale[0];
        o.sizePivot[1] = halfSize[1] * scale[1];
        o.sizePivot[2] = pivot[0];
        o.sizePivot[3] = pivot[1];
        std::memcpy(o.uvCorner, corners[i], sizeof corners[i]);
    }
    if (vecs) quads->Flush();
}

// ---------------------------------------------------------------------------
// Script bindings

namespace {

void PushInfo(gmThread* thread, SpriteInfo* info) { StrongWrapper<SpriteInfo>::Push(thread, info); }

// Declares args and self in the calling function and returns an exception when the call is not
// made on a SpriteInfo.
#define INFO_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    SpriteInfo* self = args.Self<SpriteInfo>();       \
    if (!self) return GM_EXCEPTION

int gmfNewSpriteInfo(gmThread* thread) {
    // The strong handle holds the new info while it is pushed.
    common::StrongHandle<SpriteInfo> info(new SpriteInfo());
    PushInfo(thread, info.Get());
    return GM_OK;
}

int gmfInfoClone(gmThread* thread) {
    INFO_CALL("Clone()");
    // A memberwise copy that copies the handles, so texture and programs are shared with the
    // source.
    common::StrongHandle<SpriteInfo> copy(new SpriteInfo(*self));
    PushInfo(thread, copy.Get());
    return GM_OK;
}

int gmfInfoSetTexture(gmThread* thread) {
    INFO_CALL("SetTexture( texture, columns, rows )");
    tyx::TextureObject* texture = StrongWrapper<tyx::TextureObject>::FromVariable(thread->GetMachine(), args.Arg(0));
    i32 columns = 0, rows = 0;
    // The integers are read before the texture is checked, so a bad column or row argument is
    // reported first.
    if (!args.Int(1, "columns", columns) || !args.Int(2, "rows", rows)) return GM_EXCEPTION;
    if (!texture) return args.Error("SetTexture needs a texture");
    // This check keeps SetTexture from dividing by a zero or negative grid.
    if (columns < 1 || rows < 1) return args.Error("a tile grid of %d x %d", columns, rows);
    self->SetTexture(texture, columns, rows);
    return GM_OK;
}

int gmfInfoGetTexture(gmThread* thread) {
    INFO_CALL("GetTexture()");
    StrongWrapper<tyx::TextureObject>::Push(thread, self->texture.Get());
    return GM_OK;
}

int gmfInfoGetSrcSize(gmThread* thread) {
    INFO_CALL("GetSrcSize()");
    thread->PushVector3(f32(self->srcWidth), f32(self->srcHeight), 0.0f);
    return GM_OK;
}

int gmfInfoGetTileSize(gmThread* thread) {
    INFO_CALL("GetTileSize()");
    thread->PushVector3(self->TileWidth(), self->TileHeight(), 0.0f);
    return GM_OK;
}

#undef INFO_CALL

// Same as INFO_CALL, but for calls made on a Sprite2D.
#define SPRITE_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Sprite2D* self = args.Self<Sprite2D>();           \
    if (!self) return GM_EXCEPTION

int gmfNewSprite2D(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewSprite2D( spriteInfo, [spriteMng] )"));
    SpriteInfo* info = nullptr;
    // The info is required; the second argument is given to Sprite2D as whatever FromVariable
    // makes of it.
    if (!args.Object(0, "spriteInfo", info)) return GM_EXCEPTION;
    SpriteMng* manager = StrongWrapper<SpriteMng>::FromVariable(thread->GetMachine(), args.Arg(1));
    common::StrongHandle<Sprite2D> sprite(new Sprite2D(info, manager));
    StrongWrapper<Sprite2D>::Push(thread, sprite.Get());
    return GM_OK;
}

int gmfSetSize(gmThread* thread) {
    SPRITE_CALL("SetSize( vector )");
    f32 x = 0, y = 0, z = 0;
    // The z component is read but unused.
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    self->SetSize(x, y);
    return GM_OK;
}

int gmfSetSizeX(gmThread* thread) {
    SPRITE_CALL("SetSizeX( val )");
    f32 x = 0;
    if (!args.FloatOrInt(0, "val", x)) return GM_EXCEPTION;
    // Keeps the stored unscaled height and refreshes the overscan through SetSize.
    self->SetSize(x, self->size[1]);
    return GM_OK;
}

int gmfSetSizeY(gmThread* thread) {
    SPRITE_CALL("SetSizeY( val )");
    f32 y = 0;
    if (!args.FloatOrInt(0, "val", y)) return GM_EXCEPTION;
    self->SetSize(self->size[0], y);
    return GM_OK;
}

int gmfGetSize(gmThread* thread) {
    SPRITE_CALL("GetSize()");
    // Answers the drawn size, with scale applied, while SetSize takes the size before scale.
    thread->PushVector3(self->size[0] * self->scale[0], self->size[1] * self->scale[1], 0.0f);
    return GM_OK;
}

int gmfFitToTextureSize(gmThread* thread) {
    SPRITE_CALL("FitToTextureSize()");
    self->FitToTextureSize();
    return GM_OK;
}

int gmfSetFrame(gmThread* thread) {
    SPRITE_CALL("SetFrame( val )");
    // Stores the value with its fraction; Draw uses only the truncated whole part.
    if (!args.FloatOrInt(0, "val", self->frame)) return GM_EXCEPTION;
    return GM_OK;
}

int gmfGetFrameCount(gmThread* thread) {
    SPRITE_CALL("GetFrameCount()");
    const SpriteInfo* info = self->Info();
    // Multiplied wide: a grid of more tiles than an int holds answers the
    // int's largest.
    const i64 count = info ? i64(info->columns) * i64(info->rows) : 0;
    // Example: a 70000 x 70000 grid gives 4.9e9, which is clamped to 2147483647; with no info the
    // answer is 0.
    thread->PushInt(i32(std::clamp<i64>(count, 0, INT32_MAX)));
    return GM_OK;
}

int gmfGetSpriteInfo(gmThread* thread) {
    SPRITE_CALL("GetSpriteInfo()");
    PushInfo(thread, self->Info());
    return GM_OK;
}

#undef SPRITE_CALL

// The info's methods: the file's own handlers plus the InfoBind handlers shared with other info
// types.
const gmBindingRecord kInfoRecords[] = {
    GM_BIND_METHOD_RECORD("Clone", gmfInfoClone),
    GM_BIND_METHOD_RECORD("SetTexture", gmfInfoSetTexture),
    GM_BIND_METHOD_RECORD("GetTexture", gmfInfoGetTexture),
    GM_BIND_METHOD_RECORD("GetSrcSize", gmfInfoGetSrcSize),
    GM_BIND_METHOD_RECORD("GetTileSize", gmfInfoGetTileSize),
    GM_BIND_METHOD_RECORD("SetRenderPass", InfoBind<SpriteInfo>::SetRenderPass),
    GM_BIND_METHOD_RECORD("GetRenderPass", InfoBind<SpriteInfo>::GetRenderPass),
    GM_BIND_METHOD_RECORD("SetVertBin", InfoBind<SpriteInfo>::SetVertBin),
    GM_BIND_METHOD_RECORD("GetVertBin", InfoBind<SpriteInfo>::GetVertBin),
    GM_BIND_METHOD_RECORD("SetFragBin", InfoBind<SpriteInfo>::SetFragBin),
    GM_BIND_METHOD_RECORD("GetFragBin", InfoBind<SpriteInfo>::GetFragBin),
    GM_BIND_METHOD_RECORD("SetBlendMode", InfoBind<SpriteInfo>::SetBlendMode),
    GM_BIND_METHOD_RECORD("SetDepthMode", InfoBind<SpriteInfo>::SetDepthMode),
    GM_BIND_METHOD_RECORD("SetMaskMode", InfoBind<SpriteInfo>::SetMaskMode),
    GM_BIND_METHOD_RECORD("SetAlphaMode", InfoBind<SpriteInfo>::SetAlphaMode),
    GM_BIND_METHOD_RECORD("SetShaderUpdateType", InfoBind<SpriteInfo>::SetShaderUpdateType),
};

const gmBindingRecord kSpriteRecords[] = {
    GM_BIND_METHOD_RECORD("SetSize", gmfSetSize),
    GM_BIND_METHOD_RECORD("SetSizeX", gmfSetSizeX),
    GM_BIND_METHOD_RECORD("SetSizeY", gmfSetSizeY),
    GM_BIND_METHOD_RECORD("GetSize", gmfGetSize),
    GM_BIND_METHOD_RECORD("FitToTextureSize", gmfFitToTextureSize),
    GM_BIND_METHOD_RECORD("SetFrame", gmfSetFrame),
    GM_BIND_METHOD_RECORD("GetFrameCount", gmfGetFrameCount),
    GM_BIND_METHOD_RECORD("SetVertVec", VertVecBind<Sprite2D>::SetVertVec),
    GM_BIND_METHOD_RECORD("SetVertVecV2", VertVecBind<Sprite2D>::SetVertVecV2),
    GM_BIND_METHOD_RECORD("SetVertVecF", VertVecBind<Sprite2D>::SetVertVecF),
    GM_BIND_METHOD_RECORD("GetSpriteInfo", gmfGetSpriteInfo),
};

// Built once on first use; the inherited drawable records named here come first, then the sprite's
// own records. The vector is static, so the data() pointer that RegisterSpriteBindings stores
// stays valid.
const std::vector<gmBindingRecord>& Sprite2DRecords() {
    static const std::vector<gmBindingRecord> records = [] {
        std::vector<gmBindingRecord> r = DrawableRecords(
            {"Release", "IsInsideScreen", "SetColor", "SetRGB", "SetAlpha", "SetPos", "SetDepth", "SetPriority",
             "SetScale", "SetPivot", "SetAngle", "SetVisible", "SetGroup", "GetColor", "GetRGB", "GetAlpha",
             "GetPos", "GetDepth", "GetPriority", "GetScale", "GetPivot", "GetAngle", "GetFrame", "GetVisible",
             "SetParams"});
        r.insert(r.end(), std::begin(kSpriteRecords), std::end(kSpriteRecords));
        return r;
    }();
    return records;
}

GM_DOC_TYPE_PAGE("SpriteInfo", "sprites",
                 "The look many sprites share: a texture cut into a grid of equal tiles, the vertex and fragment "
                 "programs, the render pass and the blend, depth, mask and alpha modes.",
                 "Made by `K.NewSpriteInfo()` (or `Clone`); it goes when the last value holding it (sprites "
                 "included) is collected.",
                 "sprites.md");
GM_DOC_TYPE_PAGE("Sprite2D", "sprites",
                 "One textured quad drawn by a sprite manager: it shows one tile of its info's texture at a "
                 "position, scale, angle and colour.",
                 "Made by `K.NewSprite2D( spriteInfo, mng )`; `Release` takes it out of its manager, and it goes when "
                 "the last value holding it is collected.",
                 "sprites.md");

// Script documentation rows; they describe behaviour and change nothing at run time.
const gmDocRow kSpriteInfoDocs[] = {
    INFO_BIND_DOC_ROWS,
    INFO_BIN_GETTER_DOC_ROWS,
    {"Clone", "", "SpriteInfo -- a new info",
     "A copy of the info with every setting; the texture and shaders are shared, not copied."},
    {"SetTexture",
     "texture: Texture -- the image to cut into tiles; columns: int -- tile columns, 1 or more; rows: int -- tile rows, 1 or more",
     "nothing",
     "Shows the texture cut into a grid of columns x rows equal tiles; a sprite's frame picks the tile. No texture "
     "or a grid below 1 x 1 is an error and the call fails."},
    {"GetTexture", "", "Texture or null -- null before SetTexture", "The info's texture."},
    {"GetSrcSize", "", "vector -- (width, height, 0) of the texture in pixels", "The size of the whole texture."},
    {"GetTileSize", "", "vector -- (width, height, 0) of one tile in whole pixels",
     "The texture's size divided by the grid, rounded down."},
};
GM_DOC_TYPE("SpriteInfo", kSpriteInfoDocs);

const gmDocRow kSprite2DDocs[] = {
    VERT_VEC_DOC_ROWS,
    {"SetSize", "val: vector -- (width, height) in pixels before scale", "nothing",
     "Sets the quad's size; beyond the tile's size the tile's texture repeats or clamps. A value of another kind is "
     "an error and the call fails."},
    {"SetSizeX", "val: float or int -- width in pixels before scale", "nothing",
     "Sets the width and keeps the height. A value of another kind is an error and the call fails."},
    {"SetSizeY", "val: float or int -- height in pixels before scale", "nothing",
     "Sets the height and keeps the width. A value of another kind is an error and the call fails."},
    {"GetSize", "", "vector -- (width, height, 0) in pixels, scale applied", "The size the sprite is drawn at."},
    {"FitToTextureSize", "", "nothing", "Sets the size to one tile of the info's texture, in pixels."},
    {"SetFrame", "val: float or int -- tile number, counted row by row from the top left", "nothing",
     "Selects the tile shown by the integer part of the frame; frames past the last wrap round. A value of another "
     "kind is an error and the call fails."},
    {"GetFrameCount", "", "int -- columns x rows of the info",
     "The number of tiles the sprite can show; a grid of more tiles than an int holds (2147483647) answers that "
     "largest int."},
    {"GetSpriteInfo", "", "SpriteInfo", "The info the sprite was made with."},
};
GM_DOC_TYPE("Sprite2D", kSprite2DDocs);

const gmDocRow kSpriteFunctionDocs[] = {
    {"NewSpriteInfo", "...: any (ignored)", "SpriteInfo",
     "Makes a sprite info with no texture (a 1 x 1 grid), no programs, render pass 0, no blending and RGB writes."},
    {"NewSprite2D",
     "spriteInfo: SpriteInfo -- the info that gives its texture, tiles and drawing modes; mng: SpriteMng or any = null -- the manager that draws it, anything else leaves it "
     "undrawn",
     "Sprite2D",
     "Makes a sprite of the info's tile size showing frame 0, at (0, 0) with group 0 (set a group to draw it). "
     "A first argument that is not a sprite info is an error and the call fails."},
};
GM_DOC_TABLE("K", kSpriteFunctionDocs);

const gmDocRow kSpriteConstantDocs[] = {
    {"g_SPRITE_SHADER_UPDATE_NONE", "", "int -- 0",
     "Info shader update type: the info's sprites share the program's vectors and draw in one batch."},
    {"g_SPRITE_SHADER_UPDATE_VECS", "", "int -- 1",
     "Info shader update type: each sprite hands its own `SetVertVec` vectors to the program."},
};
GM_DOC_TABLE("globals", kSpriteConstantDocs);

}  // namespace

// Must run before sprites are made, because GetScriptTypeId and the drawable and frame-animated
// registrations use the type id set here.
void RegisterSpriteBindings(gmMachine* machine) {
    static const gmBindingClass kInfoClass = {"SpriteInfo", "K", kInfoRecords,
                                              int(sizeof(kInfoRecords) / sizeof(kInfoRecords[0]))};
    StrongWrapper<SpriteInfo>::Register(machine, kInfoClass, &gmfNewSpriteInfo);
    const std::vector<gmBindingRecord>& records = Sprite2DRecords();
    // Static, so it holds the records pointer for as long as the program runs.
    static const gmBindingClass kSpriteClass = {"Sprite2D", "K", records.data(), int(records.size())};
    g_sprite2DType = StrongWrapper<Sprite2D>::Register(machine, kSpriteClass, &gmfNewSprite2D);
    AddDrawableScriptType<Sprite2D>(g_sprite2DType);
    SetFrameAnimatedScriptType(g_sprite2DType);
    // The values scripts pass to SetShaderUpdateType.
    machine->GetGlobals()->SetByName(machine, "g_SPRITE_SHADER_UPDATE_NONE", gmVariable::Int(0));
    machine->GetGlobals()->SetByName(machine, "g_SPRITE_SHADER_UPDATE_VECS", gmVariable::Int(1));
}

}  // namespace plexa2d

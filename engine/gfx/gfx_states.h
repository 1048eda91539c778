// Render-state descriptions and the device state objects built from them.
#pragma once
#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/texture.h"

namespace orm {


struct BlendTargetDesc_s {
    u8 blendEnable = 1;
    u8 alphaToCoverage = 0;  // read from record 0 only
    u32 srcColour = 1;
    u32 dstColour = 0;
    u32 srcAlpha = 1;
    u32 dstAlpha = 0;
    u32 colourOp = 1;
    u32 alphaOp = 1;
    float blendColour[4] = {0, 0, 0, 0};  // read from record 0 only
    u8 writeMask = 15;
};

struct BlendStateDesc_s {
    static constexpr int kMaxTargets = 8;
    BlendTargetDesc_s targets[kMaxTargets];
    void SetFunc(u32 srcC, u32 dstC, u32 srcA, u32 dstA, u32 opC, u32 opA) {
        targets[0].srcColour = srcC;
        targets[0].dstColour = dstC;
        targets[0].srcAlpha = srcA;
        targets[0].dstAlpha = dstA;
        targets[0].colourOp = opC;
        targets[0].alphaOp = opA;
    }
};

struct StencilFaceDesc_s {
    u32 failOp = 0;
    u32 depthFailOp = 0;
    u32 passOp = 0;
    u32 compare = 7;
};

struct DepthStencilStateDesc_s {
    u8 depthWrite = 1;
    u8 depthTest = 1;
    u32 depthCompare = 1;
    u8 stencilEnable = 0;
    u8 twoSidedStencil = 0;
    u8 stencilRef = 0;
    u8 stencilReadMask = 0xFF;
    u8 stencilWriteMask = 0xFF;
    StencilFaceDesc_s front;
    StencilFaceDesc_s back;
};

struct RasterStateDesc_s {
    u32 fillMode = 2;  // 1 wireframe, 2 solid
    u32 cullMode = 2;  // 0 none, 1 counter-clockwise front faces, 2 clockwise front faces
    i32 depthBias = 0;
    float depthBiasClamp = 0;
    float slopeScaledDepthBias = 0;
    u8 depthClip = 1;
    u8 scissorTest = 0;
    u8 multisample = 0;
    u8 antialiasedLines = 0;
};

// What a texture unit binds: the texture together with the way it is sampled.
struct TextureBinding_s {
    GfxRef<Texture_c> texture;
    u32 addressU = 0, addressV = 0, addressW = 0;  // 0 wrap, 1 clamp, 2 border
    u32 magFilter = 0, minFilter = 0, mipFilter = 0;  // 0/1 point, 2 linear
    u32 maxAnisotropy = 0;
    float borderColour[4] = {0, 0, 0, 0};
    float mipLodBias = 0;
    float minLod = 0;
    float maxLod = 3.402823e38f;  // the highest level sampled
    TextureBinding_s() = default;
    TextureBinding_s(Texture_c* tex, u32 addressMode, u32 filter);
};

class BlendState_c : public GfxResource_c {
public:
    virtual u32 Reserved2() { return 0; }
};
class DepthStencilState_c : public GfxResource_c {};
class RasterState_c : public GfxResource_c {};
class SamplerState_c : public GfxResource_c {};

}  // namespace orm

// The render layer's OpenGL-like state machine, one per rendering thread. Code
// above it enables capabilities, sets blend, depth and stencil state, the colour
// mask, viewport, scissor, clear values, a current colour and matrices as a
// fixed-function OpenGL program does; the GlWrap keeps all of it in plain fields
// and builds the device's blend, depth-stencil and raster objects lazily, at the
// next draw or clear after a change.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/gfx_states.h"
#include "lib/tyx/frame_buffer_object.h"
#include "lib/tyx/gl_matricies.h"

namespace orm {
class FrameBuffer_c;
}

namespace tyx {

class DefaultShaderSet;

// Capability codes (OpenGL's) and the render-layer ones with a device effect.
enum Capability_e : i32 {
    kCapBlend = 258,
    kCapCullFace = 260,
    kCapDepthTest = 262,
    kCapScissorTest = 264,
    kCapTexture2D = 771,
};

// The capability's bit in the capability mask; 0 for codes without one.
i32 CapabilityIndex(i32 code);

struct GlRect {
    i32 x = 0, y = 0, width = 1, height = 1;
};

// Saved viewport and scissor rectangles; pushing and popping never touch the
// live ones.
class ViewportStack {
public:
    static constexpr i32 kDepth = 6;
    struct Entry {
        GlRect viewport;
        GlRect scissor;
    };
    // Refused (false) when all six entries are in use.
    bool Push();
    // Refused (false) at the bottom entry.
    bool Pop();
    Entry& TopViewportEntry() { return m_entries[m_depth - 1]; }
    i32 GetViewportDepth() const { return m_depth; }

private:
    i32 m_depth = 1;
    Entry m_entries[kDepth];
};

namespace glwrap_internal {
// The vertex attributes enabled for the draw in progress (bit n: attribute n).
struct VertexClientState {
    u32 enabledAttributes = 0;
};
}  // namespace glwrap_internal

// The count comes first so that the last release deletes the object at its
// own address.
class GlWrap : public common::StrongHandledObject<GlWrap, false, true>,
               public glwrap_internal::FrameBufferBindState,
               public GlMatricies,
               public ViewportStack,
               public glwrap_internal::VertexClientState {
public:
    static constexpr i32 kCapabilityDepth = 8;

    GlWrap();
    ~GlWrap() override;

    // Capabilities.
    void Enable(i32 code);
    void Disable(i32 code);
    // The device part only; the mask is left alone.
    void SetCapability(i32 code, bool on);
    void SetCapabilityByIndex(i32 index, bool on);
    // Refused (false) when the stack is full.
    bool PushCapabilities();
    // Refused (false) at the bottom level.
    bool PopCapabilities();
    void ApplyCapabilityChanges(u32 oldMask, u32 newMask);
    u32 GetCapabilityMask() const { return m_capabilityMasks[m_capabilityLevel - 1]; }
    i32 GetCapabilityLevel() const { return m_capabilityLevel; }
    bool IsCapabilityEnabled(i32 code) const { return (GetCapabilityMask() >> CapabilityIndex(code)) & 1u; }

    // Blend, colour mask, depth and stencil.
    void BlendFunc(u32 source, u32 destination);
    void BlendFuncSeparate(u32 colourSource, u32 colourDestination, u32 alphaSource, u32 alphaDestination);
    void SetBlendEquation(u32 equation);
    void SetBlendColor(f32 red, f32 green, f32 blue, f32 alpha);
    void SetColorMask(bool red, bool green, bool blue, bool alpha);
    void SetDepthFunc(u32 function);
    void SetDepthMask(bool on);
    void SetStencilFunc(u32 function, i32 reference, u32 mask);
    void SetStencilOp(u32 fail, u32 depthFail, u32 pass);
    void SetStencilMask(u32 mask);

    // Colour and clear.
    // Restarts the default shader set when it is begun, which uploads the colour.
    void SetColor(f32 red, f32 green, f32 blue, f32 alpha);
    const f32* GetColor() const { return m_colour; }
    void SetClearColor(f32 red, f32 green, f32 blue, f32 alpha);
    const f32* GetClearColor() const { return m_clearColour; }
    void SetClearDepthStencil(f32 depth, u32 stencil);
    void Clear(u32 mask);

    // Viewport and scissor, measured from the bottom left of the target.
    void Viewport(i32 x, i32 y, i32 width, i32 height);
    void Scissor(i32 x, i32 y, i32 width, i32 height);
    const GlRect& GetViewport() const { return m_viewport; }
    const GlRect& GetScissor() const { return m_scissor; }
    // Bottom-left to top-left coordinates of the bound target (inside a frame).
    void ToWindowCoords(i64* x, i64* y, i64 height) const;

    // State objects.
    void CreateStateObjects();
    void ApplyStates();
    orm::BlendState_c* GetBlendStateObject() const { return m_blendState.Get(); }
    orm::DepthStencilState_c* GetDepthStencilStateObject() const { return m_depthStencilState.Get(); }
    orm::RasterState_c* GetRasterStateObject() const { return m_rasterState.Get(); }
    // Ready-made state objects (the display library's presets) used in place of
    // the descriptions' until a description changes; null drops the object so
    // that the next draw builds it from the description again.
    void UseBlendStateObject(orm::BlendState_c* state) {
        if (m_blendState.Get() != state) m_blendState = state;
    }
    void UseDepthStencilStateObject(orm::DepthStencilState_c* state) {
        if (m_depthStencilState.Get() != state) m_depthStencilState = state;
    }
    void UseRasterStateObject(orm::RasterState_c* state) {
        if (m_rasterState.Get() != state) m_rasterState = state;
    }
    const orm::BlendTargetDesc_s& GetBlendDesc() const { return m_blendDesc.targets[0]; }
    const orm::DepthStencilStateDesc_s& GetDepthStencilDesc() const { return m_depthStencilDesc; }
    const orm::RasterStateDesc_s& GetRasterDesc() const { return m_rasterDesc; }

    // Per-frame reset: the current colour back to white, uploaded at once when
    // the default shaders are begun.
    void ResetForFrame();

    // Render start-up's own description edits.
    orm::DepthStencilStateDesc_s& EditDepthStencilDesc() {
        m_depthStencilState = nullptr;
        return m_depthStencilDesc;
    }
    orm::RasterStateDesc_s& EditRasterDesc() {
        m_rasterState = nullptr;
        return m_rasterDesc;
    }

    // The GlWrap that ran render start-up releases what it made when it goes.
    void SetOwnsRenderLayer(bool owns) { m_ownsRenderLayer = owns; }

    DefaultShaderSet* GetDefaultShaderSet() const { return m_defaultShaderSet; }
    // Makes the set this GlWrap owns (replacing any other).
    DefaultShaderSet* CreateDefaultShaderSet();
    u8 vertexProgramActive = 0;
    u8 fragmentProgramActive = 0;

private:
    u32& CurrentMask() { return m_capabilityMasks[m_capabilityLevel - 1]; }
    void SetBlendEnable(bool on);
    void SetDepthTest(bool on);

    GlRect m_viewport;
    GlRect m_scissor{0, 0, 0, 0};
    DefaultShaderSet* m_defaultShaderSet = nullptr;  // owned
    f32 m_colour[4] = {1, 1, 1, 1};
    orm::GfxRef<orm::DepthStencilState_c> m_depthStencilState;
    orm::DepthStencilStateDesc_s m_depthStencilDesc;
    orm::GfxRef<orm::BlendState_c> m_blendState;
    orm::BlendStateDesc_s m_blendDesc;
    orm::GfxRef<orm::RasterState_c> m_rasterState;
    orm::RasterStateDesc_s m_rasterDesc;
    u32 m_capabilityMasks[kCapabilityDepth] = {};
    i32 m_capabilityLevel = 1;
    f32 m_clearColour[4] = {1, 1, 1, 1};
    f32 m_clearDepth = 0.0f;
    u32 m_clearStencil = 0;
    bool m_ownsRenderLayer = false;
};

// The calling thread's GlWrap (null until created).
GlWrap* GetGlWrap();
// Creates the calling thread's GlWrap holding one reference (the thread's own).
GlWrap* CreateThreadGlWrap();
// Drops the thread's reference; the GlWrap goes with its last one.
void ReleaseThreadGlWrap();

// Switches the default shader set between its textured and untextured programs.
void SetTexturingEnabled(f32 value);

// Copies a region of the bound colour target into the bound copy target: format
// kind 1 reads as pixel format 21, anything else as 9.
void CopyColourTargetRegion(i32 x, i32 y, i32 width, i32 height, i32 formatKind);

}  // namespace tyx

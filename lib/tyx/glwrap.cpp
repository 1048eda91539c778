/*
 * Implements the per-thread GlWrap. Capability enables are kept as bit masks on a small stack.
 * Blend, depth-stencil and raster settings go into descriptions whose device objects are dropped
 * whenever a setting changes; CreateStateObjects rebuilds them, and ApplyStates calls it and then
 * binds the objects at a clear. Viewport and scissor keep bottom-left rectangles and, inside an
 * active frame, are flipped into the bound target's top-left space and clamped to the int range
 * before they reach the context. Free functions create, fetch and release the thread's GlWrap
 * through the per-thread record, and pass texturing and region copies on to the shader set and the
 * device context.
 */
#include "lib/tyx/glwrap.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/per_thread_record.h"
#include "engine/framework/render_hooks.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/render_startup.h"

namespace tyx {
namespace {

// Writes the field and reports true only when the converted value differs. Callers drop a cached
// state object only on a real change, so setting a value that is already there keeps the object
// that was built earlier.
template <typename T, typename V>
bool Assign(T& field, V value) {
    if (field == static_cast<T>(value)) return false;
    field = static_cast<T>(value);
    return true;
}

// The height of a frame buffer's targets: colour target 0, else the depth surface.
i32 TargetHeight(const orm::FrameBuffer_c* frameBuffer) {
    // Colour target 0 wins when both exist. A frame buffer with neither target gives 0, so the y
    // flip then produces negative values.
    const orm::FrameBufferDesc_s& d = frameBuffer->GetDesc();
    if (d.colour[0]) return static_cast<i32>(d.colour[0]->height);
    return d.depth ? static_cast<i32>(d.depth->height) : 0;
}

// An edge computed wide, as the device takes it: held to the int range, so
// that a rectangle reaching past it (a script may give any int) ends there.
i32 Edge(i64 at) { return static_cast<i32>(std::clamp<i64>(at, INT32_MIN, INT32_MAX)); }

}  // namespace

// Maps a code to a bit number for the capability mask. Bits 13 and 0 get no code here, and every
// unknown code lands on bit 0, which SetCapabilityByIndex ignores. Worked example: kCapBlend (258)
// maps to 1, so Enable(258) sets bit 0x2. kCapTexture2D (771) maps to 16, the bit that
// ApplyCapabilityChanges treats separately.
i32 CapabilityIndex(i32 code) {
    switch (code) {
        case 258: return 1;
        case 259: return 2;
        case 260: return 3;
        case 261: return 4;
        case 262: return 5;
        case 263: return 6;
        case 264: return 7;
        case 265: return 8;
        case 272: return 9;
        case 273: return 10;
        case 274: return 11;
        case 275: return 12;
        case 30: return 14;
        case 31: return 15;
        case 771: return 16;
        default: return 0;
    }
}

bool ViewportStack::Push() {
    if (m_depth >= kDepth) return false;
    // The new top starts as a copy of the entry below it, so a push leaves the visible values
    // unchanged until they are edited.
    m_entries[m_depth] = m_entries[m_depth - 1];
    ++m_depth;
    return true;
}

bool ViewportStack::Pop() {
    if (m_depth <= 1) return false;
    --m_depth;
    return true;
}

GlWrap::GlWrap() = default;

GlWrap::~GlWrap() {
    // Clears the thread's pointer only when it still names this object, so GetGlWrap never hands
    // out a destroyed GlWrap.
    orm::PerThreadRecord& record = orm::GetPerThreadRecord();
    if (record.glWrap == this) record.glWrap = nullptr;
    if (m_ownsRenderLayer) ShutdownRenderLayer();
    delete m_defaultShaderSet;
    m_defaultShaderSet = nullptr;
    m_rasterState = nullptr;
    m_blendState = nullptr;
    m_depthStencilState = nullptr;
    ResetFrameBufferBindings();
}

// ---- capabilities

void GlWrap::Enable(i32 code) {
    // The mask bit is set even for codes with no device effect, so IsCapabilityEnabled reports
    // them and a later pop can compare them.
    CurrentMask() |= 1u << CapabilityIndex(code);
    if (code == kCapTexture2D)
        SetTexturingEnabled(1.0f);
    else
        SetCapability(code, true);
}

void GlWrap::Disable(i32 code) {
    CurrentMask() &= ~(1u << CapabilityIndex(code));
    if (code == kCapTexture2D)
        SetTexturingEnabled(0.0f);
    else
        SetCapability(code, false);
}

void GlWrap::SetBlendEnable(bool on) {
    if (Assign(m_blendDesc.targets[0].blendEnable, on ? 1 : 0)) m_blendState = nullptr;
}

void GlWrap::SetDepthTest(bool on) {
    if (Assign(m_depthStencilDesc.depthTest, on ? 1 : 0)) m_depthStencilState = nullptr;
}

void GlWrap::SetCapability(i32 code, bool on) {
    switch (code) {
        case kCapBlend:
            SetBlendEnable(on);
            break;
        case kCapCullFace:
            if (Assign(m_rasterDesc.cullMode, on ? 2 : 0)) m_rasterState = nullptr;
            break;
        case kCapDepthTest:
            SetDepthTest(on);
            break;
        case kCapScissorTest:
            if (Assign(m_rasterDesc.scissorTest, on ? 1 : 0)) m_rasterState = nullptr;
            break;
        default:
            break;
    }
}

// The indices are those CapabilityIndex gives: 1 for kCapBlend (258) and 5 for kCapDepthTest
// (262).
void GlWrap::SetCapabilityByIndex(i32 index, bool on) {
    // Only blending and the depth test come back at a pop; a popped cull-face
    // or scissor bit is not restored at the device.
    if (index == 1)
        SetBlendEnable(on);
    else if (index == 5)
        SetDepthTest(on);
}

bool GlWrap::PushCapabilities() {
    if (m_capabilityLevel >= kCapabilityDepth) return false;
    // The new level copies the mask below it, so pushing changes no device state; only
    // PopCapabilities applies differences.
    m_capabilityMasks[m_capabilityLevel] = m_capabilityMasks[m_capabilityLevel - 1];
    ++m_capabilityLevel;
    return true;
}

bool GlWrap::PopCapabilities() {
    if (m_capabilityLevel <= 1) return false;
    --m_capabilityLevel;
    // Diffs the mask being left against the one now on top and replays only the bits that differ.
    // Worked example: if blend was enabled after the push, the popped mask has 0x2 and the
    // restored one lacks it, so blending is switched off.
    ApplyCapabilityChanges(m_capabilityMasks[m_capabilityLevel], m_capabilityMasks[m_capabilityLevel - 1]);
    return true;
}

void GlWrap::ApplyCapabilityChanges(u32 oldMask, u32 newMask) {
    if (oldMask == newMask) return;
    // Covers bits 0 to 15 only. Texturing, bit 16, switches shader programs instead of device
    // state, so it is handled after the loop.
    for (i32 index = 0; index < 16; ++index) {
        const u32 bit = 1u << index;
        if (!(oldMask & bit) && (newMask & bit))
            SetCapabilityByIndex(index, true);
        else if ((oldMask & bit) && !(newMask & bit))
            SetCapabilityByIndex(index, false);
    }
    const u32 texturing = 1u << 16;
    if (((oldMask ^ newMask) & texturing) && m_defaultShaderSet) m_defaultShaderSet->SetTextured(newMask & texturing);
}

// ---- blend, colour mask, depth and stencil

void GlWrap::BlendFunc(u32 source, u32 destination) { BlendFuncSeparate(source, destination, source, destination); }

void GlWrap::BlendFuncSeparate(u32 colourSource, u32 colourDestination, u32 alphaSource, u32 alphaDestination) {
    orm::BlendTargetDesc_s& b = m_blendDesc.targets[0];
    b.srcColour = colourSource;
    b.dstColour = colourDestination;
    b.srcAlpha = alphaSource;
    b.dstAlpha = alphaDestination;
    m_blendState = nullptr;
}

void GlWrap::SetBlendEquation(u32 equation) {
    m_blendDesc.targets[0].colourOp = equation;
    m_blendDesc.targets[0].alphaOp = equation;
    m_blendState = nullptr;
}

void GlWrap::SetBlendColor(f32 red, f32 green, f32 blue, f32 alpha) {
    f32* c = m_blendDesc.targets[0].blendColour;
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
    m_blendState = nullptr;
}

void GlWrap::SetColorMask(bool red, bool green, bool blue, bool alpha) {
    // Packs the channels as red = bit 0, green = 1, blue = 2, alpha = 3. Worked example: (true,
    // true, true, false) gives 0x7.
    const u32 mask = u32(red) | u32(green) << 1 | u32(blue) << 2 | u32(alpha) << 3;
    if (Assign(m_blendDesc.targets[0].writeMask, mask)) m_blendState = nullptr;
}

void GlWrap::SetDepthFunc(u32 function) {
    if (Assign(m_depthStencilDesc.depthCompare, function)) m_depthStencilState = nullptr;
}

void GlWrap::SetDepthMask(bool on) {
    if (Assign(m_depthStencilDesc.depthWrite, on ? 1 : 0)) m_depthStencilState = nullptr;
}

// One mask value serves both the read and the write mask, and only the low 8 bits of the mask and
// the reference are kept.
void GlWrap::SetStencilFunc(u32 function, i32 reference, u32 mask) {
    m_depthStencilDesc.front.compare = function;
    m_depthStencilDesc.stencilRef = static_cast<u8>(reference);
    m_depthStencilDesc.stencilReadMask = static_cast<u8>(mask);
    m_depthStencilDesc.stencilWriteMask = static_cast<u8>(mask);
    m_depthStencilState = nullptr;
}

void GlWrap::SetStencilOp(u32 fail, u32 depthFail, u32 pass) {
    m_depthStencilDesc.front.failOp = fail;
    m_depthStencilDesc.front.depthFailOp = depthFail;
    m_depthStencilDesc.front.passOp = pass;
    m_depthStencilState = nullptr;
}

void GlWrap::SetStencilMask(u32 mask) {
    m_depthStencilDesc.stencilReadMask = static_cast<u8>(mask);
    m_depthStencilDesc.stencilWriteMask = static_cast<u8>(mask);
    m_depthStencilState = nullptr;
}

// ---- colour and clear

void GlWrap::SetColor(f32 red, f32 green, f32 blue, f32 alpha) {
    m_colour[0] = red;
    m_colour[1] = green;
    m_colour[2] = blue;
    m_colour[3] = alpha;
    if (m_defaultShaderSet) m_defaultShaderSet->Restart();
}

void GlWrap::SetClearColor(f32 red, f32 green, f32 blue, f32 alpha) {
    m_clearColour[0] = red;
    m_clearColour[1] = green;
    m_clearColour[2] = blue;
    m_clearColour[3] = alpha;
}

void GlWrap::SetClearDepthStencil(f32 depth, u32 stencil) {
    m_clearDepth = depth;
    m_clearStencil = stencil;
    // The state object changes only with the masks (the present sets these
    // every frame).
    if (m_depthStencilDesc.stencilReadMask == 0xFF && m_depthStencilDesc.stencilWriteMask == 0xFF) return;
    // Either mask differing from 0xFF sets both to 0xFF.
    m_depthStencilDesc.stencilReadMask = 0xFF;
    m_depthStencilDesc.stencilWriteMask = 0xFF;
    m_depthStencilState = nullptr;
}

void GlWrap::Clear(u32 mask) {
    // Builds and binds the current state objects first, so the clear runs with the state set
    // before it.
    ApplyStates();
    if (orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext())
        dc->Clear(m_clearColour, m_clearDepth, m_clearStencil, mask);
}

void GlWrap::ResetForFrame() { SetColor(1.0f, 1.0f, 1.0f, 1.0f); }

DefaultShaderSet* GlWrap::CreateDefaultShaderSet() {
    // Deletes any earlier set, so pointers to it held elsewhere dangle after this call.
    delete m_defaultShaderSet;
    m_defaultShaderSet = new DefaultShaderSet(this);
    return m_defaultShaderSet;
}

// ---- viewport and scissor

void GlWrap::ToWindowCoords(i64* x, i64* y, i64 height) const {
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    // Outside an active frame the coordinates are left as given.
    if (!ctx || !ctx->IsFrameActive()) return;
    orm::FrameBuffer_c* bound = ctx->GetFrameBuffer();
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    // Only the display's back buffer is offset by the window position. Other bound targets use
    // their own origin.
    if (bound && display && display->GetBackBuffer().Get() == bound) {
        framework::RenderHooks_i* app = framework::GetRenderHooks();
        *x += app->GetWindowOffsetX();
        *y += app->GetWindowOffsetY();
    }
    // Flips the rectangle's bottom edge to a top edge. Worked example: target height 720, y = 10,
    // height 100 gives 720 - 10 - 100 = 610.
    if (bound) *y = TargetHeight(bound) - *y - height;
}

void GlWrap::Viewport(i32 x, i32 y, i32 width, i32 height) {
    // The rectangle is stored even when no frame is active, so GetViewport and a later push still
    // see it.
    m_viewport = {x, y, width, height};
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx || !ctx->IsFrameActive()) return;
    i64 left = x, top = y;
    ToWindowCoords(&left, &top, height);
    // The edges are summed in i64 and clamped. Worked example: x = INT32_MAX - 10 with width 100
    // gives a right edge of INT32_MAX instead of wrapping to a negative value.
    ctx->SetViewport({Edge(left), Edge(left + width), Edge(top), Edge(top + height), 0.0f, 1.0f});
}

void GlWrap::Scissor(i32 x, i32 y, i32 width, i32 height) {
    // Negative sizes are stored as 0 and used for the device edges below.
    m_scissor = {x, y, width < 0 ? 0 : width, height < 0 ? 0 : height};
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx || !ctx->IsFrameActive()) return;
    i64 left = x, top = y;
    ToWindowCoords(&left, &top, height);
    ctx->SetScissorRect({Edge(left), Edge(left + m_scissor.width), Edge(top), Edge(top + m_scissor.height)});
}

// ---- state objects

void GlWrap::CreateStateObjects() {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device) return;
    // Only the dropped objects are built, so an unchanged description reuses its object. With no
    // device, nothing is built.
    if (!m_depthStencilState) m_depthStencilState = device->CreateDepthStencilState(m_depthStencilDesc);
    if (!m_rasterState) m_rasterState = device->CreateRasterState(m_rasterDesc);
    if (!m_blendState) m_blendState = device->CreateBlendState(m_blendDesc);
}

void GlWrap::ApplyStates() {
    CreateStateObjects();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx) return;
    ctx->SetBlendState(m_blendState.Get());
    ctx->SetRasterState(m_rasterState.Get());
    ctx->SetDepthStencilState(m_depthStencilState.Get());
}

// ---- the thread's GlWrap

GlWrap* GetGlWrap() { return orm::GetPerThreadRecord().glWrap; }

GlWrap* CreateThreadGlWrap() {
    orm::PerThreadRecord& record = orm::GetPerThreadRecord();
    if (!record.glWrap) {
        // The thread's reference is taken here; a later call on the same thread returns the same
        // object without adding another.
        record.glWrap = new GlWrap();
        record.glWrap->AddRef();
    }
    return record.glWrap;
}

void ReleaseThreadGlWrap() {
    orm::PerThreadRecord& record = orm::GetPerThreadRecord();
    if (GlWrap* wrap = record.glWrap) {
        // The record is cleared before the release, so the destructor's check finds nothing to
        // clear and GetGlWrap returns null during teardown.
        record.glWrap = nullptr;
        wrap->ReleaseRef();
    }
}

void SetTexturingEnabled(f32 value) {
    GlWrap* wrap = GetGlWrap();
    // Any nonzero value selects the textured programs. The call acts on the calling thread's
    // GlWrap, and does nothing when there is no GlWrap or no shader set.
    if (DefaultShaderSet* set = wrap ? wrap->GetDefaultShaderSet() : nullptr) set->SetTextured(value != 0.0f);
}

void CopyColourTargetRegion(i32 x, i32 y, i32 width, i32 height, i32 formatKind) {
    if (orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext())
        dc->CopyColourRegion(x, y, width, height, formatKind == 1 ? 21u : 9u, 0);
}

}  // namespace tyx

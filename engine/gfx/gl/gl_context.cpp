/*
 * Carries out device context calls on OpenGL: an immediate context keeps a shadow copy of blend,
 * depth, stencil, raster, scissor and write-mask state, so each setter issues GL calls only for
 * what changed, and a recording context stores each call as a closure that later runs against the
 * immediate context. Draws pass through PrepareDraw, which rebuilds the program pipeline and
 * rechecks the input layout only after a setter marked them dirty. Clears, resolves and window
 * reads lift the scissor test and write masks, then restore them from the shadow, so the shadow
 * must match GL. SetFrameBuffer tracks whether drawing goes to the window, whose rows count from
 * the bottom, and flips the clip origin to match.
 */
#include "engine/gfx/gl/gl_context.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_device.h"

namespace orm {
namespace {

// Maps a blend factor code to a GL factor. The alpha flag picks the alpha form where a code has
// both colour and alpha variants: code 2 gives GL_SRC_COLOR for colour and GL_SRC_ALPHA for alpha.
// Codes 11 and 13 map alike, as do 12 and 14. Codes 15 to 18 are the second-source factors that
// IsDualSource looks for, and any unknown code gives GL_ZERO.
GLenum BlendFactor(u32 code, bool alpha) {
    switch (code) {
        case 0:
            return GL_ZERO;
        case 1:
            return GL_ONE;
        case 2:
            return alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        case 3:
            return alpha ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE_MINUS_SRC_COLOR;
        case 4:
            return GL_SRC_ALPHA;
        case 5:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 6:
            return GL_SRC_ALPHA_SATURATE;
        case 7:
            return alpha ? GL_DST_ALPHA : GL_DST_COLOR;
        case 8:
            return alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_DST_COLOR;
        case 9:
            return GL_DST_ALPHA;
        case 10:
            return GL_ONE_MINUS_DST_ALPHA;
        case 11:
        case 13:
            return alpha ? GL_CONSTANT_ALPHA : GL_CONSTANT_COLOR;
        case 12:
        case 14:
            return alpha ? GL_ONE_MINUS_CONSTANT_ALPHA : GL_ONE_MINUS_CONSTANT_COLOR;
        case 15:
            return alpha ? GL_SRC1_ALPHA : GL_SRC1_COLOR;
        case 16:
            return alpha ? GL_ONE_MINUS_SRC1_ALPHA : GL_ONE_MINUS_SRC1_COLOR;
        case 17:
            return GL_SRC1_ALPHA;
        case 18:
            return GL_ONE_MINUS_SRC1_ALPHA;
        default:
            return GL_ZERO;
    }
}

// Codes 2 to 5 are subtract, reverse subtract, min and max; every other code, 0 and 1 included,
// gives add. Callers handle op 0 as a plain copy before they reach this.
GLenum BlendEquation(u32 op) {
    switch (op) {
        case 2:
            return GL_FUNC_SUBTRACT;
        case 3:
            return GL_FUNC_REVERSE_SUBTRACT;
        case 4:
            return GL_MIN;
        case 5:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

GLenum CompareFunc(u32 code) {
    // Codes 0 to 6 index the table. Code 7 and anything above give GL_ALWAYS, which matches the
    // stencil face default compare of 7.
    static const GLenum table[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL};
    return code < 7 ? table[code] : GL_ALWAYS;
}

GLenum StencilOp(u32 code) {
    // Codes 0 to 7 index the table; any larger code keeps the stored stencil value.
    static const GLenum table[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return code < 8 ? table[code] : GL_KEEP;
}

// Dual-source blending: record 0 blends with a second-source factor.
bool IsDualSource(const GlBlendState_c* state) {
    // A null state, or one whose record 0 has blending off, is never dual-source, whatever its
    // factors say.
    if (!state || !state->desc.targets[0].blendEnable) return false;
    const BlendTargetDesc_s& t = state->desc.targets[0];
    // An op of 0 means that channel copies without blending, so its factors are ignored. Otherwise
    // any factor code of 15 or above is a second-source one: srcColour 15 with colourOp 1 makes
    // this true.
    return (t.colourOp != 0 && (t.srcColour >= 15 || t.dstColour >= 15)) ||
           (t.alphaOp != 0 && (t.srcAlpha >= 15 || t.dstAlpha >= 15));
}

// Returns the device's immediate GL context, or null when no device exists; the cast assumes the
// current device is the GL one.
GlDeviceContext_c* ImmediateGl() {
    auto* device = static_cast<GlDevice_c*>(GetGfxDevice());
    return device ? device->GetGlImmediate() : nullptr;
}

}  // namespace

// Seeds the shadow with GL's initial blend state (ONE, ZERO, ADD) and full write masks for all
// eight targets, so the first ApplyBlend issues only the calls that differ from GL's starting
// values.
GlDeviceContext_c::GlDeviceContext_c() {
    for (int i = 0; i < 8; ++i) {
        m_shadow.srcRgb[i] = m_shadow.srcA[i] = GL_ONE;
        m_shadow.dstRgb[i] = m_shadow.dstA[i] = GL_ZERO;
        m_shadow.eqRgb[i] = m_shadow.eqA[i] = GL_FUNC_ADD;
        m_shadow.mask[i] = 15;
    }
    // The empty vertex array stands in whenever no vertex array is set. It is created only on the
    // GL thread, so a context made on another thread keeps the name 0.
    if (IsGlThread()) glCreateVertexArrays(1, &m_emptyVao);
}

GlDeviceContext_c::~GlDeviceContext_c() {
    // Each GL name is deleted only if it was created and this runs on the GL thread; otherwise it
    // is not deleted here.
    if (m_emptyVao && IsGlThread()) glDeleteVertexArrays(1, &m_emptyVao);
    if (m_scratchFbo && IsGlThread()) glDeleteFramebuffers(1, &m_scratchFbo);
    if (m_scratchTexture && IsGlThread()) glDeleteTextures(1, &m_scratchTexture);
    if (m_statePipeline && IsGlThread()) glDeleteProgramPipelines(1, &m_statePipeline);
}

bool GlDeviceContext_c::BeginFrame() {
    auto* device = static_cast<GlDevice_c*>(GetGfxDevice());
    // Any pending display mode change is applied before the base class begins the frame, so the
    // whole frame is drawn at the new mode.
    if (device && device->GetGlDisplay()) device->GetGlDisplay()->ApplyPendingModeChange();
    return GfxDeviceContext_c::BeginFrame();
}

int GlDeviceContext_c::EndFrame() {
    // Presenting blits, which the scissor test would clip.
    if (m_shadow.scissor) {
        glDisable(GL_SCISSOR_TEST);
        // The shadow flag is cleared too, so the next raster state that wants scissoring enables
        // it again.
        m_shadow.scissor = false;
    }
    return GfxDeviceContext_c::EndFrame();
}

void GlDeviceContext_c::EndSection(int last) {
    (void)last;
    // Resolves a multisampled frame buffer when a section ends; nothing happens when no frame
    // buffer is bound or its sample mode is 0.
    if (!m_frameBuffer || !m_frameBuffer->GetSampleMode()) return;
    // A resolve is a blit: neither the scissor nor the write mask may clip it.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_frameBuffer->Resolve();
    // Only target 0's write mask was forced open, so only that one is restored; the scissor test
    // comes back only if the shadow has it on.
    const u8 m = m_shadow.mask[0];
    glColorMaski(0, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    if (m_shadow.scissor) glEnable(GL_SCISSOR_TEST);
}

// Clears the buffers named in mask. The window takes glClear, frame buffer objects take the
// per-buffer glClearBuffer calls. Afterwards the scissor test and the colour, depth and stencil
// write masks are put back from the shadow, because the clear had to open them.
void GlDeviceContext_c::Clear(const float colour[4], float depth, u32 stencil, u32 mask) {
    // Clears ignore write masks and the scissor rectangle.
    glDisable(GL_SCISSOR_TEST);
    if (m_window) {
        // The window's buffers take the classic clear: some drivers ignore
        // the per-buffer one on window surfaces.
        GLbitfield bits = 0;
        if (mask & kClearColour) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(colour[0], colour[1], colour[2], colour[3]);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        const u32 depthStencil = mask & (kClearDepth | kClearStencil);
        auto* device = static_cast<GlDevice_c*>(GetGfxDevice());
        GlDisplay_c* display = device ? device->GetGlDisplay() : nullptr;
        // Without a display the key is 0, but the skip test below also requires a display, so it
        // never applies then.
        const u64 key = display ? display->GetWindowDepthKey() : 0;
        WindowDepth& held = m_windowDepth;
        // Skips a window depth or stencil clear that would write what the window already holds:
        // the held values must be known, for the same window depth key, and match each part asked
        // for. Stencil values are held and compared in their low 8 bits. Only a full
        // depth-and-stencil clear records new held values; a partial one forgets them. For
        // example, two full clears to depth 1 and stencil 0, with held still known in between,
        // clear only colour the second time.
        if (depthStencil && display && held.known && held.key == key && (!(mask & kClearDepth) || held.depth == depth) &&
            (!(mask & kClearStencil) || held.stencil == (stencil & 0xFF)))
            mask &= ~depthStencil;
        else if (depthStencil == (kClearDepth | kClearStencil))
            held = {true, depth, stencil & 0xFF, key};
        else if (depthStencil)
            held.known = false;
        if (mask & kClearDepth) {
            // The depth write mask must be open for the clear to reach the buffer; it is put back
            // from the shadow at the end.
            glDepthMask(GL_TRUE);
            glClearDepthf(depth);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (mask & kClearStencil) {
            // All stencil bits are opened for the clear; the shadow's stencil write mask is
            // restored at the end.
            glStencilMask(0xFF);
            glClearStencil(static_cast<GLint>(stencil));
            bits |= GL_STENCIL_BUFFER_BIT;
        }
        if (bits) glClear(bits);
    } else if (mask & kClearColour) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // With a frame buffer object bound, every bound draw buffer is cleared, and none if
        // m_boundTargets is 0; with nothing bound, only draw buffer 0 is cleared.
        const u32 targets = m_frameBuffer ? m_boundTargets : 1;
        for (u32 i = 0; i < targets; ++i) glClearBufferfv(GL_COLOR, static_cast<GLint>(i), colour);
    }
    // Off the window, a single call clears depth and stencil together when both are asked for;
    // otherwise only the one requested is cleared.
    if (!m_window && (mask & (kClearDepth | kClearStencil))) {
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        if ((mask & kClearDepth) && (mask & kClearStencil))
            glClearBufferfi(GL_DEPTH_STENCIL, 0, depth, static_cast<GLint>(stencil));
        else if (mask & kClearDepth)
            glClearBufferfv(GL_DEPTH, 0, &depth);
        else {
            const GLint s = static_cast<GLint>(stencil);
            glClearBufferiv(GL_STENCIL, 0, &s);
        }
    }
    // Put back what the shadow says is set.
    if (m_shadow.scissor) glEnable(GL_SCISSOR_TEST);
    // All eight colour masks are restored, because the window path used glColorMask, which sets
    // every draw buffer at once.
    for (GLuint i = 0; i < 8; ++i) {
        const u8 m = m_shadow.mask[i];
        glColorMaski(i, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    }
    // Depth and stencil write masks go back to the shadow's values, undoing the opened masks
    // above.
    glDepthMask(m_shadow.depthWrite ? GL_TRUE : GL_FALSE);
    glStencilMask(m_shadow.stencilWriteMask);
}

void GlDeviceContext_c::ClearColourTarget(u32 target, const float colour[4]) {
    // Targets 4 and above are ignored, as are targets past those bound to a frame buffer object.
    if (target >= 4 || (m_frameBuffer && target >= m_boundTargets)) return;
    // The window has one colour buffer, so any accepted target clears it through Clear with only
    // the colour bit set.
    if (m_window) {
        Clear(colour, 1.0f, 0, kClearColour);
        return;
    }
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(target, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearBufferfv(GL_COLOR, static_cast<GLint>(target), colour);
    // Only this target's mask is restored, since only this one was opened.
    const u8 m = m_shadow.mask[target];
    glColorMaski(target, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    if (m_shadow.scissor) glEnable(GL_SCISSOR_TEST);
}

void GlDeviceContext_c::SetViewport(const Viewport_s& v) {
    // The viewport is kept so ApplyViewport can redo the row flip whenever the target switches
    // between the window and frame buffer objects or the window height changes.
    m_viewport = v;
    ApplyViewport();
    // The depth range is not affected by the row flip, so it is set only here.
    glDepthRangef(v.nearDepth, v.farDepth);
}

void GlDeviceContext_c::SetScissorRect(const ScissorRect_s& r) {
    // Kept for the same reason as the viewport, so ApplyScissor can redo the row flip.
    m_scissor = r;
    ApplyScissor();
}

// Frame buffer objects keep row 0 at the top, so "top" is a row index as it
// is; the window's rows count from the bottom. The sizes and the window row
// are computed wide and held to what GL takes (no negative size): any int
// edge may come from a script.
void GlDeviceContext_c::ApplyViewport() {
    const Viewport_s& v = m_viewport;
    // glViewport takes a corner and a size, so the edges become a row and two extents.
    glViewport(v.left, WindowRow(v.top, v.bottom), Extent(v.left, v.right), Extent(v.top, v.bottom));
}

void GlDeviceContext_c::ApplyScissor() {
    const ScissorRect_s& r = m_scissor;
    glScissor(r.left, WindowRow(r.top, r.bottom), Extent(r.left, r.right), Extent(r.top, r.bottom));
}

// A new program makes the linked pipeline and the input-layout check stale; PrepareDraw redoes
// both at the next draw.
void GlDeviceContext_c::SetShaderProgram(ShaderProgram_c* program) {
    m_program = static_cast<GlShaderProgram_c*>(program);
    m_pipelineDirty = true;
    m_inputLayoutDirty = true;
}

void GlDeviceContext_c::SetVertexArray(VertexArray_c* array) {
    m_vertexArray = static_cast<GlVertexArray_c*>(array);
    m_inputLayoutDirty = true;
    // GL keeps the element buffer inside the vertex array, so the current index buffer is attached
    // again to whichever array is now bound, which is the empty array when none is set.
    glBindVertexArray(m_vertexArray ? m_vertexArray->Realize() : m_emptyVao);
    if (m_indexBuffer) glVertexArrayElementBuffer(m_vertexArray ? m_vertexArray->Realize() : m_emptyVao,
                                                  m_indexBuffer->Realize());
}

void GlDeviceContext_c::SetIndexBuffer(GfxBuffer_c* buffer) {
    m_indexBuffer = static_cast<GlBuffer_c*>(buffer);
    // The index buffer is attached to the current vertex array instead of being bound on its own;
    // null detaches it with the name 0.
    const GLuint vao = m_vertexArray ? m_vertexArray->Realize() : m_emptyVao;
    glVertexArrayElementBuffer(vao, m_indexBuffer ? m_indexBuffer->Realize() : 0);
}

void GlDeviceContext_c::SetVertexTexture(u32 unit, SamplerState_c* sampler) {
    // Vertex texture units start at kGlVertexUnitBase in GL, and units 16 and above are dropped.
    // The texture comes from the sampler state's own binding, so a null sampler unbinds both
    // texture and sampler.
    if (unit >= 16) return;
    auto* s = static_cast<GlSamplerState_c*>(sampler);
    auto* tex = s ? static_cast<GlTexture_c*>(s->desc.texture.Get()) : nullptr;
    glBindTextureUnit(kGlVertexUnitBase + unit, tex ? tex->Realize() : 0);
    glBindSampler(kGlVertexUnitBase + unit, s ? s->Realize() : 0);
}

void GlDeviceContext_c::SetPixelTexture(u32 unit, SamplerState_c* sampler) {
    // Same as SetVertexTexture, but the units start at kGlPixelUnitBase.
    if (unit >= 16) return;
    auto* s = static_cast<GlSamplerState_c*>(sampler);
    auto* tex = s ? static_cast<GlTexture_c*>(s->desc.texture.Get()) : nullptr;
    glBindTextureUnit(kGlPixelUnitBase + unit, tex ? tex->Realize() : 0);
    glBindSampler(kGlPixelUnitBase + unit, s ? s->Realize() : 0);
}

void GlDeviceContext_c::SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                                const ConstantBufferLayout_s*) {
    // A negative slot asks for the vertex shader's default slot. With no program or shader it
    // stays negative and the call is dropped, as are slots 14 and above. The layout argument plays
    // no part.
    if (slot < 0) {
        auto* vs = m_program ? static_cast<GlShader_c*>(m_program->GetVertexShader()) : nullptr;
        slot = vs ? vs->GetDefaultSlot() : -1;
    }
    if (slot < 0 || slot >= 14) return;
    auto* buffer = static_cast<GlBuffer_c*>(binding.buffer.Get());
    glBindBufferBase(GL_UNIFORM_BUFFER, kGlVertexBlockBase + static_cast<GLuint>(slot), buffer ? buffer->Realize() : 0);
}

void GlDeviceContext_c::SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                               const ConstantBufferLayout_s*) {
    // Same slot rules as SetVertexConstantBuffer, using the pixel shader's default slot and block
    // bindings from kGlPixelBlockBase.
    if (slot < 0) {
        auto* ps = m_program ? static_cast<GlShader_c*>(m_program->GetPixelShader()) : nullptr;
        slot = ps ? ps->GetDefaultSlot() : -1;
    }
    if (slot < 0 || slot >= 14) return;
    auto* buffer = static_cast<GlBuffer_c*>(binding.buffer.Get());
    glBindBufferBase(GL_UNIFORM_BUFFER, kGlPixelBlockBase + static_cast<GLuint>(slot), buffer ? buffer->Realize() : 0);
}

// Chooses which colour attachments a frame buffer object draws to: the first count of them, and
// with count 0 GL_NONE, so nothing is written. m_boundTargets keeps the count for Clear and
// ClearColourTarget; with no frame buffer bound it is 0.
void GlDeviceContext_c::BindTargets(u32 count) {
    if (!m_frameBuffer) {
        m_boundTargets = 0;
        return;
    }
    if (m_frameBuffer->IsWindow()) {
        m_boundTargets = 1;  // the window's back buffer, always drawn
        return;
    }
    static const GLenum attachments[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                          GL_COLOR_ATTACHMENT3};
    const GLuint fbo = m_frameBuffer->Realize();
    if (count)
        glNamedFramebufferDrawBuffers(fbo, static_cast<GLsizei>(count), attachments);
    else {
        const GLenum none = GL_NONE;
        glNamedFramebufferDrawBuffers(fbo, 1, &none);
    }
    m_boundTargets = count;
}

// Binds the frame buffer, with null binding GL name 0, and picks its draw buffers, only one under
// dual-source blending. Then it works out whether drawing lands on the window: with nothing bound,
// the display's back buffer decides. Moving between the window and frame buffer objects flips the
// clip origin and reapplies viewport and scissor. Staying on the window at a new height only
// reapplies them, because the window row depends on height. Always returns true.
bool GlDeviceContext_c::SetFrameBuffer(FrameBuffer_c* frameBuffer) {
    m_frameBuffer = static_cast<GlFrameBuffer_c*>(frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer ? m_frameBuffer->Realize() : 0);
    BindTargets(m_frameBuffer ? (IsDualSource(m_blend.Get()) ? 1 : m_frameBuffer->GetTargetCount()) : 0);
    // GL's name 0 is the window when the display draws into it directly.
    bool window = m_frameBuffer && m_frameBuffer->IsWindow();
    i32 height = m_frameBuffer ? static_cast<i32>(m_frameBuffer->GetHeight()) : 0;
    if (!m_frameBuffer) {
        auto* device = static_cast<GlDevice_c*>(GetGfxDevice());
        GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
        const GfxRef<FrameBuffer_c> back = display ? display->GetBackBuffer() : nullptr;
        window = back && static_cast<GlFrameBuffer_c*>(back.Get())->IsWindow();
        height = display ? static_cast<i32>(display->GetHeight()) : 0;
    }
    if (window != m_window) {
        // The same clip space lands upright in either: top row first in frame
        // buffer objects, bottom row first in the window.
        glClipControl(window ? GL_LOWER_LEFT : GL_UPPER_LEFT, GL_ZERO_TO_ONE);
        m_window = window;
        m_windowHeight = height;
        m_pipelineDirty = true;  // pixel shaders reading their position differ
        ApplyViewport();
        ApplyScissor();
    } else if (window && height != m_windowHeight) {
        m_windowHeight = height;
        ApplyViewport();
        ApplyScissor();
    }
    return true;
}

// Sends a blend state to GL through the shadow. A null state means one default record with
// blending off on every target. Alpha to coverage and the blend colour come from record 0 only.
void GlDeviceContext_c::ApplyBlend(const GlBlendState_c* state) {
    BlendStateDesc_s defaults;
    const BlendStateDesc_s& d = state ? state->desc : defaults;
    const u32 count = state ? state->count : 1;
    Shadow& s = m_shadow;
    const bool a2c = d.targets[0].alphaToCoverage != 0;
    if (a2c != s.alphaToCoverage) {
        a2c ? glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE) : glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        s.alphaToCoverage = a2c;
    }
    if (std::memcmp(d.targets[0].blendColour, s.blendColour, sizeof(s.blendColour)) != 0) {
        glBlendColor(d.targets[0].blendColour[0], d.targets[0].blendColour[1], d.targets[0].blendColour[2],
                     d.targets[0].blendColour[3]);
        std::memcpy(s.blendColour, d.targets[0].blendColour, sizeof(s.blendColour));
    }
    for (GLuint i = 0; i < 8; ++i) {
        // One record drives every target unless the state was made for several;
        // then targets past its count neither blend nor write.
        const bool unlisted = count > 1 && i >= count;
        // A state with a count of 1 drives all eight targets from record 0. With count 3, targets
        // 0 to 2 use their own records and targets 3 to 7 are unlisted: no blending and a write
        // mask of 0.
        const BlendTargetDesc_s& t = d.targets[i < count ? i : 0];
        // Op 0, or an add of ONE and ZERO, passes the source through unchanged, so blending stays
        // off for a target when both channels are such copies.
        const bool plainCopyColour = t.colourOp == 0 || (t.colourOp == 1 && t.srcColour == 1 && t.dstColour == 0);
        const bool plainCopyAlpha = t.alphaOp == 0 || (t.alphaOp == 1 && t.srcAlpha == 1 && t.dstAlpha == 0);
        const bool enable = state && !unlisted && t.blendEnable && !(plainCopyColour && plainCopyAlpha);
        if (enable != s.blend[i]) {
            enable ? glEnablei(GL_BLEND, i) : glDisablei(GL_BLEND, i);
            s.blend[i] = enable;
        }
        // Factors and equations are sent only while blending is on. With blending off the shadow
        // keeps what GL last held, so turning blending on again compares against GL's real values.
        if (enable) {
            // A channel with op 0 becomes ONE, ZERO, ADD, so it still copies while the other
            // channel blends.
            const GLenum sr = t.colourOp == 0 ? GL_ONE : BlendFactor(t.srcColour, false);
            const GLenum dr = t.colourOp == 0 ? GL_ZERO : BlendFactor(t.dstColour, false);
            const GLenum sa = t.alphaOp == 0 ? GL_ONE : BlendFactor(t.srcAlpha, true);
            const GLenum da = t.alphaOp == 0 ? GL_ZERO : BlendFactor(t.dstAlpha, true);
            const GLenum er = t.colourOp == 0 ? GL_FUNC_ADD : BlendEquation(t.colourOp);
            const GLenum ea = t.alphaOp == 0 ? GL_FUNC_ADD : BlendEquation(t.alphaOp);
            if (sr != s.srcRgb[i] || dr != s.dstRgb[i] || sa != s.srcA[i] || da != s.dstA[i]) {
                glBlendFuncSeparatei(i, sr, dr, sa, da);
                s.srcRgb[i] = sr, s.dstRgb[i] = dr, s.srcA[i] = sa, s.dstA[i] = da;
            }
            if (er != s.eqRgb[i] || ea != s.eqA[i]) {
                glBlendEquationSeparatei(i, er, ea);
                s.eqRgb[i] = er, s.eqA[i] = ea;
            }
        }
        // The write mask keeps its low four bits, red, green, blue and alpha as bits 0 to 3;
        // unlisted targets write nothing.
        const u8 mask = unlisted ? 0 : t.writeMask & 15;
        if (mask != s.mask[i]) {
            glColorMaski(i, mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1);
            s.mask[i] = mask;
        }
    }
}

void GlDeviceContext_c::SetBlendState(BlendState_c* state) {
    // Taken before m_blend is replaced, so a change in dual-source blending can be detected.
    const bool wasDual = IsDualSource(m_blend.Get());
    m_blend = static_cast<GlBlendState_c*>(state);
    ApplyBlend(m_blend.Get());
    // The pipeline is built for dual-source blending or not, so a change forces a rebuild at the
    // next draw.
    if (IsDualSource(m_blend.Get()) != wasDual) m_pipelineDirty = true;
    // Dual-source blending runs with exactly one render target bound.
    const u32 wanted = m_frameBuffer ? (IsDualSource(m_blend.Get()) ? 1 : m_frameBuffer->GetTargetCount()) : 0;
    // Draw buffers are cut to one under dual-source blending, or back to the frame buffer's count
    // when it ends.
    if (wanted != m_boundTargets) BindTargets(wanted);
}

// A null state turns depth test and depth writes off and leaves stencil off, as in the descriptor
// defaults.
void GlDeviceContext_c::ApplyDepthStencil(const GlDepthStencilState_c* state) {
    DepthStencilStateDesc_s off;
    off.depthTest = 0;
    off.depthWrite = 0;
    const DepthStencilStateDesc_s& d = state ? state->desc : off;
    Shadow& s = m_shadow;
    const bool test = d.depthTest != 0;
    if (test != s.depthTest) {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        s.depthTest = test;
    }
    const bool write = d.depthWrite != 0;
    if (write != s.depthWrite) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        s.depthWrite = write;
    }
    // With the test off the function is pinned to GL_ALWAYS, so the shadow holds one value for
    // that case.
    const GLenum func = test ? CompareFunc(d.depthCompare) : GL_ALWAYS;
    if (func != s.depthFunc) {
        glDepthFunc(func);
        s.depthFunc = func;
    }
    const bool stencil = d.stencilEnable != 0;
    if (stencil != s.stencil) {
        stencil ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
        s.stencil = stencil;
    }
    if (stencil) {
        // One-sided stencil uses the front face's settings for both faces.
        const StencilFaceDesc_s& back = d.twoSidedStencil ? d.back : d.front;
        // Stencil functions and ops are sent on every call that has stencil on, with no shadow
        // check; only the stencil write mask is shadowed, and only while stencil is on.
        glStencilFuncSeparate(GL_FRONT, CompareFunc(d.front.compare), d.stencilRef, d.stencilReadMask);
        glStencilFuncSeparate(GL_BACK, CompareFunc(back.compare), d.stencilRef, d.stencilReadMask);
        glStencilOpSeparate(GL_FRONT, StencilOp(d.front.failOp), StencilOp(d.front.depthFailOp),
                            StencilOp(d.front.passOp));
        glStencilOpSeparate(GL_BACK, StencilOp(back.failOp), StencilOp(back.depthFailOp), StencilOp(back.passOp));
        if (d.stencilWriteMask != s.stencilWriteMask) {
            glStencilMask(d.stencilWriteMask);
            s.stencilWriteMask = d.stencilWriteMask;
        }
    }
}

void GlDeviceContext_c::SetDepthStencilState(DepthStencilState_c* state) {
    ApplyDepthStencil(static_cast<GlDepthStencilState_c*>(state));
}

// A null raster state means the defaults: solid fill, cull mode 2, scissor off, depth clip on and
// no bias.
void GlDeviceContext_c::ApplyRaster(const GlRasterState_c* state) {
    RasterStateDesc_s defaults;
    const RasterStateDesc_s& d = state ? state->desc : defaults;
    Shadow& s = m_shadow;
    // Only code 1 gives wireframe; any other fill code fills.
    const GLenum mode = d.fillMode == 1 ? GL_LINE : GL_FILL;
    if (mode != s.polygonMode) {
        glPolygonMode(GL_FRONT_AND_BACK, mode);
        s.polygonMode = mode;
    }
    // Cull codes other than 1 and 2, 0 included, turn culling off.
    const bool cull = d.cullMode == 1 || d.cullMode == 2;
    if (cull != s.cull) {
        cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        s.cull = cull;
    }
    if (cull) {
        // Cull mode 1: front faces are counter-clockwise on screen; 2: clockwise.
        // GL judges winding as it is seen with either clip origin.
        const GLenum front = d.cullMode == 1 ? GL_CCW : GL_CW;
        if (front != s.frontFace) {
            glFrontFace(front);
            s.frontFace = front;
        }
    }
    const bool scissor = d.scissorTest != 0;
    if (scissor != s.scissor) {
        scissor ? glEnable(GL_SCISSOR_TEST) : glDisable(GL_SCISSOR_TEST);
        s.scissor = scissor;
    }
    // Depth clip off is done with depth clamping, so fragments past the near or far plane are
    // clamped to it, not clipped.
    const bool clamp = d.depthClip == 0;
    if (clamp != s.depthClamp) {
        clamp ? glEnable(GL_DEPTH_CLAMP) : glDisable(GL_DEPTH_CLAMP);
        s.depthClamp = clamp;
    }
    // Polygon offset turns on only for a non-zero constant or slope bias; a clamp on its own does
    // not enable it.
    const bool offset = d.depthBias != 0 || d.slopeScaledDepthBias != 0.0f;
    if (offset != s.polygonOffset) {
        offset ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        s.polygonOffset = offset;
    }
    if (offset && (s.offsetFactor != d.slopeScaledDepthBias || s.offsetUnits != float(d.depthBias) ||
                   s.offsetClamp != d.depthBiasClamp)) {
        // glPolygonOffsetClamp takes the slope factor, then the constant units, then the clamp.
        // Values are sent only while offset is on and only when they differ from the shadow.
        glPolygonOffsetClamp(d.slopeScaledDepthBias, float(d.depthBias), d.depthBiasClamp);
        s.offsetFactor = d.slopeScaledDepthBias;
        s.offsetUnits = float(d.depthBias);
        s.offsetClamp = d.depthBiasClamp;
    }
    // Antialiased lines apply when multisampling is off, as in Direct3D.
    const bool smooth = d.antialiasedLines != 0 && d.multisample == 0;
    if (smooth != s.lineSmooth) {
        smooth ? glEnable(GL_LINE_SMOOTH) : glDisable(GL_LINE_SMOOTH);
        s.lineSmooth = smooth;
    }
}

void GlDeviceContext_c::SetRasterState(RasterState_c* state) { ApplyRaster(static_cast<GlRasterState_c*>(state)); }

// Maps a primitive code to a GL mode. An unknown code sets ok to false and returns triangles; Draw
// and DrawInstanced hand such calls to the base class.
GLenum GlDeviceContext_c::Topology(u32 primitive, bool* ok) const {
    *ok = true;
    switch (primitive) {
        case kPrimPoints:
            return GL_POINTS;
        case kPrimLineList:
            return GL_LINES;
        case kPrimLineStrip:
            return GL_LINE_STRIP;
        case kPrimTriangleList:
            return GL_TRIANGLES;
        case kPrimTriangleStrip:
            return GL_TRIANGLE_STRIP;
        default:
            *ok = false;
            return GL_TRIANGLES;
    }
}

// Gets GL ready for a draw and reports whether it may go ahead. The vertex shader comes from the
// vertex state if one is set, otherwise from the program. Returns false when shaders were asked
// for but no pipeline came out, or when the vertex shader has no input layout for the current
// declaration. With no vertex shader the layout counts as valid.
bool GlDeviceContext_c::PrepareDraw() {
    // A draw with no vertex array set still needs a vertex array bound in core GL, so the empty
    // one is bound.
    if (!m_vertexArray) glBindVertexArray(m_emptyVao);
    auto* vs = static_cast<GlShader_c*>(m_vertexState ? m_vertexState->shader.Get()
                                                      : m_program ? m_program->GetVertexShader() : nullptr);
    if (m_pipelineDirty) {
        m_pipelineDirty = false;
        const bool dual = IsDualSource(m_blend.Get());
        // Separate vertex and pixel states are composed into m_statePipeline. Otherwise the
        // program realizes a pipeline for the current dual-source and window flags, which are the
        // two inputs that mark the pipeline dirty elsewhere.
        if (m_vertexState || m_pixelState) {
            auto* ps = static_cast<GlShader_c*>(m_pixelState ? m_pixelState->shader.Get()
                                                             : m_program ? m_program->GetPixelShader() : nullptr);
            m_pipeline = GlComposePipeline(&m_statePipeline, vs, ps, dual, m_window);
        } else {
            m_pipeline = m_program ? m_program->Realize(dual, m_window) : 0;
        }
        glBindProgramPipeline(m_pipeline);
    }
    // Shaders that could not be made draw nothing.
    if ((m_program || m_vertexState || m_pixelState) && !m_pipeline) return false;
    if (m_inputLayoutDirty) {
        m_inputLayoutDirty = false;
        VertexDeclaration_c* declaration = m_vertexState ? m_vertexState->declaration.Get()
                                           : m_vertexArray ? m_vertexArray->GetDeclaration()
                                                           : nullptr;
        // The result is cached until a setter marks the input layout dirty again.
        m_inputLayoutValid = !vs || vs->GetInputLayout(declaration) != nullptr;
    }
    return m_inputLayoutValid;
}

void GlDeviceContext_c::SetVertexState(VertexState_c* state) {
    // Setting a vertex state also binds its samplers to vertex units 0 upward and its uniform
    // buffers to vertex block slots 0 upward, in list order. A null state only marks pipeline and
    // layout dirty and leaves earlier bindings in place.
    m_vertexState = static_cast<GlVertexState_c*>(state);
    m_pipelineDirty = true;
    m_inputLayoutDirty = true;
    if (!m_vertexState) return;
    const GlPipelineBindings_s& b = m_vertexState->bindings;
    for (size_t i = 0; i < b.samplers.size(); ++i) SetVertexTexture(static_cast<u32>(i), b.samplers[i].Get());
    for (size_t i = 0; i < b.buffers.size(); ++i) {
        auto* buffer = static_cast<GlBuffer_c*>(b.buffers[i].Get());
        glBindBufferBase(GL_UNIFORM_BUFFER, kGlVertexBlockBase + static_cast<GLuint>(i), buffer ? buffer->Realize() : 0);
    }
}

void GlDeviceContext_c::SetPixelState(PixelState_c* state) {
    m_pixelState = static_cast<GlPixelState_c*>(state);
    m_pipelineDirty = true;
    if (!m_pixelState) return;
    // A pixel state carries its own blend state, applied through SetBlendState so changes in
    // dual-source blending still reach the draw buffers. Samplers and buffers bind as in
    // SetVertexState, but the input layout is not marked dirty.
    SetBlendState(m_pixelState->blend.Get());
    const GlPipelineBindings_s& b = m_pixelState->bindings;
    for (size_t i = 0; i < b.samplers.size(); ++i) SetPixelTexture(static_cast<u32>(i), b.samplers[i].Get());
    for (size_t i = 0; i < b.buffers.size(); ++i) {
        auto* buffer = static_cast<GlBuffer_c*>(b.buffers[i].Get());
        glBindBufferBase(GL_UNIFORM_BUFFER, kGlPixelBlockBase + static_cast<GLuint>(i), buffer ? buffer->Realize() : 0);
    }
}

// Unknown primitives go to the base class. When PrepareDraw fails the draw is dropped without
// notice, and NoteWindowDraw runs only for draws that reach GL.
void GlDeviceContext_c::Draw(u32 primitive, u32 first, u32 count) {
    bool ok = false;
    const GLenum mode = Topology(primitive, &ok);
    if (!ok) {
        GfxDeviceContext_c::Draw(primitive, first, count);
        return;
    }
    if (!PrepareDraw()) return;
    NoteWindowDraw();
    glDrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
}

void GlDeviceContext_c::DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) {
    bool ok = false;
    const GLenum mode = Topology(primitive, &ok);
    if (!PrepareDraw()) return;
    NoteWindowDraw();
    // Indices are 16-bit, so the byte offset into the element buffer is firstIndex times 2:
    // firstIndex 300 starts at byte 600.
    glDrawElementsBaseVertex(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                             reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * 2), baseVertex);
}

void GlDeviceContext_c::DrawInstanced(u32 primitive, u32 first, u32 count, u32 firstInstance, u32 instanceCount) {
    bool ok = false;
    const GLenum mode = Topology(primitive, &ok);
    if (!ok) {
        GfxDeviceContext_c::DrawInstanced(primitive, first, count, firstInstance, instanceCount);
        return;
    }
    if (!PrepareDraw()) return;
    NoteWindowDraw();
    // Draws instanceCount instances, numbering them from firstInstance as the base instance.
    glDrawArraysInstancedBaseInstance(mode, static_cast<GLint>(first), static_cast<GLsizei>(count),
                                      static_cast<GLsizei>(instanceCount), firstInstance);
}

void GlDeviceContext_c::DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                                             u32 instanceCount) {
    bool ok = false;
    const GLenum mode = Topology(primitive, &ok);
    if (!PrepareDraw()) return;
    NoteWindowDraw();
    // Same 16-bit index offset as DrawIndexed, with a base vertex of 0 and firstInstance as the
    // base instance.
    glDrawElementsInstancedBaseVertexBaseInstance(mode, static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT,
                                                  reinterpret_cast<const void*>(static_cast<uintptr_t>(firstIndex) * 2),
                                                  static_cast<GLsizei>(instanceCount), 0, firstInstance);
}

void GlDeviceContext_c::ExecuteCommandList(CommandList_c* list) {
    auto* gl = static_cast<GlCommandList_c*>(list);
    if (!gl) return;
    // Each recorded closure acts on the immediate GL context, whichever context runs the list; a
    // null list is ignored.
    for (auto& command : gl->commands) command();
}

void GlDeviceContext_c::CopyTexture(Texture_c* dst, Texture_c* src) {
    auto* d = static_cast<GlTexture_c*>(dst);
    auto* s = static_cast<GlTexture_c*>(src);
    // Copies mip level 0 of one 2D texture into another only when both exist and have the same
    // width and height; otherwise nothing happens.
    if (!d || !s || d->width != s->width || d->height != s->height) return;
    glCopyImageSubData(s->Realize(), GL_TEXTURE_2D, 0, 0, 0, 0, d->Realize(), GL_TEXTURE_2D, 0, 0, 0, 0,
                       static_cast<GLsizei>(s->width), static_cast<GLsizei>(s->height), 1);
}

void GlDeviceContext_c::CopyBuffer(GfxBuffer_c* dst, GfxBuffer_c* src) {
    auto* d = static_cast<GlBuffer_c*>(dst);
    auto* s = static_cast<GlBuffer_c*>(src);
    if (!d || !s) return;
    // Copies from offset 0 as many bytes as the smaller buffer holds: a 256-byte source into a
    // 1024-byte destination copies 256 bytes.
    glCopyNamedBufferSubData(s->Realize(), d->Realize(), 0, 0, std::min(s->GetSize(), d->GetSize()));
}

void GlDeviceContext_c::SetCopyTarget(GfxBuffer_c* pixelBuffer) {
    // The cast leaves the target null for any buffer that is not a GL pixel buffer, and
    // CopyColourRegion then does nothing.
    m_copyTarget = dynamic_cast<GlPixelBuffer_c*>(pixelBuffer);
}

// Reads a colour region into the copy target; the format argument plays no part. A window source
// allows only target 0 and a positive size, and is first flipped upright into a scratch frame
// buffer and read from its corner. A frame buffer object source is read from the chosen attachment
// at x, y. Either way, the read binding goes back to the current frame buffer at the end.
void GlDeviceContext_c::CopyColourRegion(i32 x, i32 y, i32 w, i32 h, u32 format, u32 target) {
    (void)format;
    if (!m_copyTarget || target >= 4) return;
    // Nothing bound stands for the display's back buffer. When that is a frame
    // buffer object, GL's name 0 is only the surface the present blits it
    // into, bottom row first and undefined after the swap: the copy reads the
    // back buffer itself.
    GlFrameBuffer_c* source = m_frameBuffer.Get();
    GfxRef<FrameBuffer_c> back;
    if (!source) {
        GfxDevice_c* device = GetGfxDevice();
        GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
        back = display ? display->GetBackBuffer() : nullptr;
        source = static_cast<GlFrameBuffer_c*>(back.Get());
    }
    if (m_window || (source && source->IsWindow())) {
        if (target != 0 || w <= 0 || h <= 0) return;
        // The height for the flip comes from the context when it draws to the window, and from the
        // back buffer otherwise.
        ReadWindowRegion(x, y, w, h, m_window ? m_windowHeight : static_cast<i32>(source->GetHeight()));
        m_copyTarget->ReadFrom(0, 0, w, h);
    } else {
        const GLuint fbo = source ? source->Realize() : 0;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        if (fbo) glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0 + target);
        m_copyTarget->ReadFrom(x, y, w, h);
    }
    // Puts the read binding back to the frame buffer drawn to, undoing the scratch or source
    // binding used for the copy.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_frameBuffer ? m_frameBuffer->Realize() : 0);
}

// Grows the scratch texture to at least w by h, then blits the window region into it upside down
// so that scratch row 0 is the region's top. With a window height of 720, y 10 and h 100, the blit
// reads window rows 610 to 710 and writes them to scratch rows 100 down to 0. It ends with the
// scratch frame buffer bound for reading, which the following ReadFrom(0, 0, w, h) relies on.
void GlDeviceContext_c::ReadWindowRegion(i32 x, i32 y, i32 w, i32 h, i32 windowHeight) {
    if (w > m_scratchWidth || h > m_scratchHeight || !m_scratchFbo) {
        if (m_scratchTexture) glDeleteTextures(1, &m_scratchTexture);
        if (!m_scratchFbo) glCreateFramebuffers(1, &m_scratchFbo);
        // Each side only grows: a 100 by 50 read after a 50 by 200 one makes the scratch 100 by
        // 200. The texture is made anew because texture storage cannot be resized once set.
        m_scratchWidth = std::max(w, m_scratchWidth);
        m_scratchHeight = std::max(h, m_scratchHeight);
        glCreateTextures(GL_TEXTURE_2D, 1, &m_scratchTexture);
        glTextureStorage2D(m_scratchTexture, 1, GL_RGBA8, m_scratchWidth, m_scratchHeight);
        glNamedFramebufferTexture(m_scratchFbo, GL_COLOR_ATTACHMENT0, m_scratchTexture, 0);
        glNamedFramebufferReadBuffer(m_scratchFbo, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(m_scratchFbo, GL_COLOR_ATTACHMENT0);
    }
    // A blit is clipped by the scissor test and the write mask: neither applies.
    glDisable(GL_SCISSOR_TEST);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const i32 bottom = windowHeight - y - h;
    // Read what draws went to (some drivers start the window's read buffer
    // at the front).
    GLint drawn = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER0, &drawn);
    glNamedFramebufferReadBuffer(0, static_cast<GLenum>(drawn));
    glBlitNamedFramebuffer(0, m_scratchFbo, x, bottom, x + w, bottom + h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Restores target 0's mask and the scissor test from the shadow, undoing the opening above.
    const u8 m = m_shadow.mask[0];
    glColorMaski(0, m & 1, (m >> 1) & 1, (m >> 2) & 1, (m >> 3) & 1);
    if (m_shadow.scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_scratchFbo);
}

void GlDeviceContext_c::BeginEvent(const char* name, void*) {
    // A debug group is pushed only when the entry point is loaded and a name is given; a length of
    // -1 means the name ends at its null character.
    if (name && glPushDebugGroup) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name);
}

void GlDeviceContext_c::EndEvent() {
    if (glPopDebugGroup) glPopDebugGroup();
}

// ---- recording context

GfxDeviceContext_c* GlRecordingContext_c::Target() { return ImmediateGl(); }

void GlRecordingContext_c::BeginCommandList(void*, void*) {
    // Starting a recording drops any commands not yet handed to a list.
    m_commands.clear();
    // A recording starts without state: give it the viewport its context caches.
    if (GfxContext_c* ctx = GetCurrentGfxContext()) {
        const Viewport_s v = ctx->GetViewport();
        // The viewport is copied into the closure by value.
        m_commands.push_back([v] { Target()->SetViewport(v); });
    }
}

void GlRecordingContext_c::FinishCommandList(CommandList_c* list) {
    auto* gl = static_cast<GlCommandList_c*>(list);
    // A null list drops the recorded commands.
    if (gl) gl->commands = std::move(m_commands);
    m_commands.clear();
    SetFrameBuffer(nullptr);
}

// Each recorded call becomes a closure that copies its arguments by value and calls the same
// method on the immediate GL context when the list runs. Object pointers are first wrapped in a
// GfxRef, so the closure holds a reference that keeps the object alive as long as the closure
// exists.
#define RECORD(body) m_commands.push_back([=] { body; })

void GlRecordingContext_c::EndSection(int last) { RECORD(Target()->EndSection(last)); }
void GlRecordingContext_c::SetVertexState(VertexState_c* state) {
    GfxRef<VertexState_c> s(state);
    RECORD(Target()->SetVertexState(s.Get()));
}
void GlRecordingContext_c::SetPixelState(PixelState_c* state) {
    GfxRef<PixelState_c> s(state);
    RECORD(Target()->SetPixelState(s.Get()));
}
void GlRecordingContext_c::Clear(const float colour[4], float depth, u32 stencil, u32 mask) {
    // The caller's colour is copied into an array, so the closure does not point at the caller's
    // storage.
    std::array<float, 4> c{colour[0], colour[1], colour[2], colour[3]};
    RECORD(Target()->Clear(c.data(), depth, stencil, mask));
}
void GlRecordingContext_c::ClearColourTarget(u32 target, const float colour[4]) {
    std::array<float, 4> c{colour[0], colour[1], colour[2], colour[3]};
    RECORD(Target()->ClearColourTarget(target, c.data()));
}
void GlRecordingContext_c::SetViewport(const Viewport_s& v) { RECORD(Target()->SetViewport(v)); }
void GlRecordingContext_c::SetScissorRect(const ScissorRect_s& r) { RECORD(Target()->SetScissorRect(r)); }
void GlRecordingContext_c::SetShaderProgram(ShaderProgram_c* program) {
    GfxRef<ShaderProgram_c> p(program);
    RECORD(Target()->SetShaderProgram(p.Get()));
}
void GlRecordingContext_c::SetVertexArray(VertexArray_c* array) {
    GfxRef<VertexArray_c> a(array);
    RECORD(Target()->SetVertexArray(a.Get()));
}
void GlRecordingContext_c::SetIndexBuffer(GfxBuffer_c* buffer) {
    GfxRef<GfxBuffer_c> b(buffer);
    RECORD(Target()->SetIndexBuffer(b.Get()));
}
void GlRecordingContext_c::SetVertexTexture(u32 unit, SamplerState_c* sampler) {
    GfxRef<SamplerState_c> s(sampler);
    RECORD(Target()->SetVertexTexture(unit, s.Get()));
}
void GlRecordingContext_c::SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                                   const ConstantBufferLayout_s* layout) {
    // The recorded copy keeps the buffer but clears the mapped pointer.
    ConstantBufferBinding_s b = binding;
    b.mapped = nullptr;
    RECORD(Target()->SetVertexConstantBuffer(slot, b, layout));
}
void GlRecordingContext_c::SetPixelTexture(u32 unit, SamplerState_c* sampler) {
    GfxRef<SamplerState_c> s(sampler);
    RECORD(Target()->SetPixelTexture(unit, s.Get()));
}
void GlRecordingContext_c::SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                                  const ConstantBufferLayout_s* layout) {
    ConstantBufferBinding_s b = binding;
    b.mapped = nullptr;
    RECORD(Target()->SetPixelConstantBuffer(slot, b, layout));
}
void GlRecordingContext_c::SetBlendState(BlendState_c* state) {
    GfxRef<BlendState_c> s(state);
    RECORD(Target()->SetBlendState(s.Get()));
}
bool GlRecordingContext_c::SetFrameBuffer(FrameBuffer_c* frameBuffer) {
    GfxRef<FrameBuffer_c> f(frameBuffer);
    RECORD(Target()->SetFrameBuffer(f.Get()));
    // Always reports success, because the frame buffer is bound only when the list runs.
    return true;
}
void GlRecordingContext_c::SetRasterState(RasterState_c* state) {
    GfxRef<RasterState_c> s(state);
    RECORD(Target()->SetRasterState(s.Get()));
}
void GlRecordingContext_c::SetDepthStencilState(DepthStencilState_c* state) {
    GfxRef<DepthStencilState_c> s(state);
    RECORD(Target()->SetDepthStencilState(s.Get()));
}
void GlRecordingContext_c::Draw(u32 primitive, u32 first, u32 count) { RECORD(Target()->Draw(primitive, first, count)); }
void GlRecordingContext_c::DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) {
    RECORD(Target()->DrawIndexed(primitive, firstIndex, indexCount, baseVertex));
}
void GlRecordingContext_c::DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                                                u32 instanceCount) {
    RECORD(Target()->DrawIndexedInstanced(primitive, firstIndex, indexCount, firstInstance, instanceCount));
}

#undef RECORD

}  // namespace orm

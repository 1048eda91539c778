/*
 * Fits the game's frame into the window. From the client size it picks a content rectangle whose
 * aspect ratio is clamped between 30:17 and 16:9. When that rectangle does not fill the window, it
 * also builds an off-screen colour and depth target of the content's size, a blit quad and a
 * vertex array of black bars. BindBackBuffer opens the frame's section on that target, or on the
 * back buffer when there is none. Present draws the engine's 2D batch, runs queued captures, blits
 * the target into the back buffer, draws the bars and ends the frame. It then reapplies the window
 * size if a change was deferred or the size or display scale moved.
 */
#include "lib/tyx/window.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/input/mouse_reader.h"
#include "engine/render2d/graphics_2d.h"
#include "engine/window/gl_surface.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/glwrap.h"

namespace tyx {
namespace {

constexpr f32 kMinAspect = 1.7647059f;  // 30:17
constexpr f32 kMaxAspect = 1.7777778f;  // 16:9
constexpr u32 kColourFormat = 21;
constexpr u32 kDepthFormat = 37;

// Toggled between 0 and 1 at the end of each Present, after EndFrame.
u32 g_frameParity = 0;

// Null when no device exists, and each caller checks for that before use.
orm::GfxContext_c* Context() {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    return device ? device->GetImmediateContext() : nullptr;
}

// Both rectangles are given as x from, x to, y from, y to, so this covers width by height from the
// origin.
void SetWholeViewport(orm::GfxContext_c* ctx, i32 width, i32 height) {
    ctx->SetViewport({0, width, 0, height, 0.0f, 1.0f});
    ctx->SetScissorRect({0, width, 0, height});
}

}  // namespace

u32 GetFrameParity() { return g_frameParity; }

Window& Window::Get() {
    static Window* window = new Window();  // lives to the end of the process
    return *window;
}

bool Window::QueryClientSize(i32* width, i32* height) const {
    // A query installed by SetClientSizeQuery replaces both device lookups below.
    if (m_clientSizeQuery) return m_clientSizeQuery(width, height);
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // An OpenGL device with a surface is asked first; otherwise the display's size is used.
    if (auto* gl = dynamic_cast<orm::GlDevice_c*>(device); gl && gl->GetSurface()) {
        gl->GetSurface()->GetDrawableSize(width, height);
        return true;
    }
    if (orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr) {
        *width = static_cast<i32>(display->GetWidth());
        *height = static_cast<i32>(display->GetHeight());
        return true;
    }
    // With neither a device nor a display, ApplyWindowSize returns early and leaves every size and
    // target unchanged.
    return false;
}

void Window::Init() {
    m_content = Rect{};
    // With these limits the branches of ApplyWindowSize that scale the target down never run,
    // since no int is larger.
    m_maxWidth = m_maxHeight = 0x7FFFFFFF;
    m_resizePending = 0;
    // Makes the first BindBackBuffer clear depth and stencil.
    m_clearPending = 1;
    m_blitProgram = LoadCgProgram("lib/varrow_misc/cg/blit.vpo", "lib/varrow_misc/cg/blit.fpo");
    m_untexturedProgram = LoadCgProgram("lib/tyx/cg/default_notex.vpo", "lib/tyx/cg/default_notex.fpo");
    if (orm::GfxDevice_c* device = orm::GetGfxDevice()) {
        orm::DepthStencilStateDesc_s desc;
        desc.depthWrite = 0;
        desc.depthTest = 0;
        // Shared by the blit and the bars so that neither tests nor writes depth.
        m_noDepth = device->CreateDepthStencilState(desc);
    }
    // Must come before SetContentViewport, which reads the m_content this computes.
    ApplyWindowSize();
    SetContentViewport();
    if (GlWrap* wrap = GetGlWrap()) wrap->SetClearColor(0, 0, 0, 1);
    // ReleaseResources removes this handler again.
    if (orm::GfxWindow_c* window = orm::GfxWindow_c::Get()) window->SetChangeHandler(this);
    m_debugFont = orm::ResourceRef<orm::Font_c>::Adopt(orm::GetFont("Fonts/Courier New_10.fnt", false));
    // The engine's 2D drawing addresses the 1920x1080 content space.
    if (orm::Graphics2DSystem_c* g2d = orm::GetGraphics2DSystem()) g2d->SetProjection(0, 1920, 0, 1080);
    // IsFrameTargetBound reports false until this is set.
    m_initialised = true;
}

void Window::ApplyWindowSize() {
    i32 w = 0, h = 0;
    // A minimised window reports no size: keep the targets as they are.
    if (!QueryClientSize(&w, &h) || w <= 0 || h <= 0) return;
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    m_backWidth = w;
    m_backHeight = h;
    // First the whole window; replaced further down by the content's share when an intermediate
    // target is made.
    framework::GetFrameworkMouseReader().SetScreenSize(w, h);
    m_targetWidth = w;
    m_targetHeight = h;

    // A 1280x1024 window has ratio 1.25, which clamps to 1.7647, so ch = 1280 / 1.7647 ≈ 725 ≤
    // 1024, giving content 1280x725 and bars at top and bottom. A 2560x1080 window clamps to
    // 1.7778, so ch = 1440 > 1080, and the next branch applies.
    const f32 aspect = std::clamp(static_cast<f32>(w) / static_cast<f32>(h), kMinAspect, kMaxAspect);
    f32 cw = static_cast<f32>(w), ch = static_cast<f32>(w) / aspect;
    if (ch > static_cast<f32>(h)) {
        // Within the height limit the content takes the full height and a narrower width. For
        // 2560x1080 that is cw = 1.7778 × 1080 = 1920, which leaves side bars.
        if (h <= m_maxHeight) {
            cw = aspect * static_cast<f32>(h);
            ch = static_cast<f32>(h);
        } else {
            // A window taller than m_maxHeight scales the target to m_maxHeight while keeping the
            // window's ratio, and the content is fitted inside it.
            m_targetHeight = m_maxHeight;
            m_targetWidth = static_cast<i32>(static_cast<f32>(w) * m_maxHeight / h);
            ch = static_cast<f32>(m_maxHeight);
            cw = std::min(aspect * ch, static_cast<f32>(m_targetWidth));
        }
    } else if (w > m_maxWidth) {
        m_targetWidth = m_maxWidth;
        m_targetHeight = static_cast<i32>(static_cast<f32>(h) * m_maxWidth / w);
        cw = static_cast<f32>(m_maxWidth);
        ch = std::min(cw / aspect, static_cast<f32>(m_targetHeight));
    }
    const f32 tw = static_cast<f32>(m_targetWidth), th = static_cast<f32>(m_targetHeight);
    i32 contentW = static_cast<i32>(cw + 0.5f), contentH = static_cast<i32>(ch + 0.5f);
    // When the content fills the target, no bars and no intermediate target are made, and the game
    // draws straight into the back buffer.
    const bool fills = contentW == m_targetWidth && contentH == m_targetHeight;

    m_bars = nullptr;
    m_barsFlag = 0;
    if (!fills && device) {
        f32 a, b, c, d;
        // The values are clip-space edges. For content 725.33 high in a 1024 target, a = 298.67 /
        // 1024 − 1 ≈ −0.708, so the bottom bar spans y from −1 to −0.708 and the top bar spans
        // 0.708 to 1.
        if (contentW == m_targetWidth) {  // bars at top and bottom
            b = 1.0f;
            c = -1.0f;
            a = (th - ch) / th - 1.0f;
            d = -a;
        } else {  // bars at the sides
            a = 1.0f;
            d = -1.0f;
            b = (tw - cw) / tw - 1.0f;
            c = -b;
        }
        // One ten-vertex triangle strip. Four vertices make the first bar, then its last corner
        // and the second bar's first corner are repeated to form degenerate joining triangles,
        // then four more make the second bar.
        const f32 bars[10][3] = {{-1, -1, 0}, {-1, a, 0}, {b, -1, 0}, {b, a, 0}, {b, a, 0},
                                 {c, d, 0},   {c, d, 0},  {c, 1, 0},  {1, d, 0}, {1, 1, 0}};
        orm::GfxBufferDesc_s desc;
        desc.Init(orm::kBufferVertex, 0, sizeof bars, bars);
        orm::GfxRef<orm::GfxBuffer_c> buffer = device->CreateBuffer(desc);
        // Three floats a vertex (the 2D position declaration has two).
        const orm::VertexElementShort_s position = {orm::kSemanticPosition, 0, orm::kComponentFloat32, 3, 0};
        orm::GfxRef<orm::VertexDeclaration_c> declaration = device->GetVertexDeclaration(1, &position);
        if (buffer && declaration) {
            orm::GfxBuffer_c* buffers[1] = {buffer.Get()};
            m_bars = device->CreateSingleStreamVertexArray(declaration.Get(), buffers, 1);
            if (m_bars) m_barsFlag = 4;
        }
    }

    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (display) {
        // From here cw, ch and the content size are in display-scaled units, while tw and th keep
        // the values computed above. The bars are in clip space and are not affected.
        m_displayScale = display->GetScale();
        cw *= m_displayScale;
        ch *= m_displayScale;
        contentW = static_cast<i32>(cw + 0.5f);
        contentH = static_cast<i32>(ch + 0.5f);
    }
    // Centres the content, e.g. tw = 2560 and cw = 1920 give offsetX = 320.
    const i32 offsetX = static_cast<i32>((tw - cw) / 2.0f);
    const i32 offsetY = static_cast<i32>((th - ch) / 2.0f);
    // The display is resized to the whole window, not to the content.
    if (display) display->Resize(static_cast<u32>(m_backWidth), static_cast<u32>(m_backHeight));

    m_frameBuffer = nullptr;
    m_colourBinding = nullptr;
    m_blitQuad = nullptr;
    if (!fills && device) {
        // The mouse reader gets the content's share of the back buffer, e.g. a 2560x1080 back
        // buffer with 1920x1080 content gives 1920x1080.
        framework::GetFrameworkMouseReader().SetScreenSize(static_cast<i32>(m_backWidth * cw / tw),
                                                           static_cast<i32>(m_backHeight * ch / th));
        orm::DepthSurfaceDesc_s dd;
        dd.format = kDepthFormat;
        dd.width = static_cast<u32>(contentW);
        dd.height = static_cast<u32>(contentH);
        orm::GfxRef<orm::DepthStencilSurface_c> depth = device->CreateDepthStencilSurface(dd);
        orm::GfxRef<orm::ColourSurface_c> colour =
            device->CreateColourSurface({static_cast<u32>(contentW), static_cast<u32>(contentH), kColourFormat, 0});
        orm::ResourceInterface_c* ri = orm::GetResourceInterface();
        // The frame buffer, sampler and quad are only attempted when both surfaces, the colour
        // texture and the resource interface exist; otherwise all three stay null.
        if (depth && colour && colour->GetTexture() && ri) {
            m_frameBuffer = device->CreateFrameBuffer(orm::FrameBufferDesc_s(depth.Get(), colour.Get()));
            m_colourBinding = device->CreateSamplerState(orm::TextureBinding_s(colour->GetTexture(), 2, 1));
            // e and f are the content's left and bottom clip edges (for 1280x725 content in
            // 1280x1024, e = −1 and f ≈ −0.708), so the quad spans e to −e and f to −f. The v
            // coordinates swap when the device's texture-coordinate sign is negative.
            const f32 e = (tw - cw) / tw - 1.0f, f = (th - ch) / th - 1.0f;
            const bool flip = device->GetTexCoordSign() < 0.0f;
            ri->CreateQuadVertexArray(&m_blitQuad, tw, th, e, f, -e, -f, 0.0f, flip ? 1.0f : 0.0f, 1.0f,
                                      flip ? 0.0f : 1.0f);
            if (!m_frameBuffer || !m_colourBinding || !m_blitQuad) {
                // Without the whole intermediate target the game draws into the back buffer.
                m_frameBuffer = nullptr;
                m_colourBinding = nullptr;
                m_blitQuad = nullptr;
            }
        }
        // Set whenever the content does not fill the window, whether or not the intermediate
        // target was created.
        m_targetWidth = contentW;
        m_targetHeight = contentH;
    }
    m_content = {offsetX, offsetY, contentW, contentH};
    // Clears any deferred change and asks the next BindBackBuffer to clear the new target.
    m_resizePending = 0;
    m_clearPending = 1;
}

void Window::OnWindowChange() {
    orm::GfxContext_c* ctx = Context();
    // During an active frame the change is only flagged; Present applies it after EndFrame.
    if (ctx && ctx->IsFrameActive())
        m_resizePending = 1;
    else
        ApplyWindowSize();
}

// The size arguments are ignored, and the size is queried again through QueryClientSize.
void Window::OnResize(i32, i32) { OnWindowChange(); }

void Window::SetContentViewport() {
    GlWrap* wrap = GetGlWrap();
    if (!wrap) return;
    // Placed at the target's origin with the content's size, which is the whole intermediate
    // target when one exists.
    wrap->Viewport(0, 0, m_content.width, m_content.height);
    wrap->Scissor(0, 0, m_content.width, m_content.height);
    wrap->Enable(kCapScissorTest);
}

bool Window::BindBackBuffer() {
    orm::GfxContext_c* ctx = Context();
    // An open section means a target is already bound this frame. Returning false without touching
    // it is how BindClearedBackBuffer and Present avoid binding twice.
    if (!ctx || ctx->IsSectionOpen()) return false;
    // A null frame buffer selects the back buffer.
    ctx->SetFrameBuffer(m_frameBuffer.Get());
    ctx->SetSectionOpen(true);
    orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext();
    if (dc) dc->BeginSection("BackBuffer");
    GlWrap* wrap = GetGlWrap();
    if (m_clearPending || m_clearCounter > 0) {
        SetContentViewport();
        const f32 black[4] = {0, 0, 0, 0};
        // Only depth and stencil are cleared here; BindClearedBackBuffer clears the colour as
        // well.
        if (dc) dc->Clear(black, 0.0f, 0, orm::kClearDepth | orm::kClearStencil);
        --m_clearCounter;
        m_clearPending = 0;
    }
    if (wrap) {
        // Reapplies the wrapper's current viewport and scissor so the newly bound target gets
        // them.
        const GlRect v = wrap->GetViewport(), s = wrap->GetScissor();
        wrap->Viewport(v.x, v.y, v.width, v.height);
        wrap->Scissor(s.x, s.y, s.width, s.height);
    }
    return true;
}

bool Window::BindClearedBackBuffer() {
    // When a section was already open nothing is cleared, so a frame that has drawn keeps its
    // pixels.
    if (!BindBackBuffer()) return false;
    if (GlWrap* wrap = GetGlWrap()) {
        wrap->SetClearColor(0, 0, 0, 0);
        wrap->SetClearDepthStencil(1.0f, 0);
        // Depth and stencil share one buffer: clearing depth alone would keep
        // each pixel's stencil bits (a read and a write of the whole buffer);
        // the stencil of a frame nothing drew holds nothing anyone reads, so
        // both are cleared at once, a plain fill.
        wrap->Clear(orm::kClearColour | orm::kClearDepth | orm::kClearStencil);
    }
    return true;
}

void Window::DrawBars(orm::GfxContext_c* ctx, orm::GfxDeviceContext_c* dc) {
    // The bars lie in clip space over the whole back buffer, so the viewport spans the window.
    SetWholeViewport(ctx, m_backWidth, m_backHeight);
    ctx->SetShaderProgram(m_untexturedProgram.Get());
    // The bars' positions are already clip coordinates, so the constants are black and an identity
    // transform.
    if (orm::ConstantBufferBinding_s* binding = ctx->LockVertexConstantBuffer(-1, -1); binding && binding->mapped) {
        const f32 black[4] = {0, 0, 0, 0};
        const f32 identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (const int index = binding->FindVariable("_GlobalColor"); index >= 0)
            binding->WriteVariable(index, black, sizeof black);
        if (const int index = binding->FindVariable("_ModelviewProjection"); index >= 0)
            binding->WriteVariable(index, identity, sizeof identity);
        binding->Unlock(true);
    }
    ctx->SetDepthStencilState(m_noDepth.Get());
    ctx->SetBlendState(nullptr);
    ctx->SetRasterState(nullptr);
    ctx->SetVertexArray(m_bars.Get());
    ctx->CommitConstantBuffers();
    // The ten strip vertices built in ApplyWindowSize.
    dc->Draw(orm::kPrimTriangleStrip, 0, 10);
}

bool Window::IsFrameTargetBound() const {
    orm::GfxContext_c* ctx = Context();
    if (!m_initialised || !ctx || !ctx->IsSectionOpen()) return false;
    // Without a content target the frame is drawn into the back buffer, which
    // the context holds for a null target.
    orm::FrameBuffer_c* frame = m_frameBuffer.Get();
    if (!frame) {
        orm::GfxDevice_c* device = orm::GetGfxDevice();
        orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
        frame = display ? display->GetBackBuffer().Get() : nullptr;
    }
    // Compared with the frame buffer the context currently holds.
    return frame && ctx->GetFrameBuffer() == frame;
}

void Window::Present() {
    orm::GfxContext_c* ctx = Context();
    if (!ctx) return;
    // A frame that drew already has a section open, so this only clears a frame in which nothing
    // bound a target.
    BindClearedBackBuffer();
    orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext();
    // The engine's own 2D drawing (text) goes on top of the frame, in the
    // content space.
    if (orm::Graphics2DSystem_c* g2d = orm::GetGraphics2DSystem()) {
        // The 2D batch uses content coordinates. With an intermediate target the content fills it
        // from the origin; without one the viewport is moved to the content rectangle inside the
        // back buffer.
        SetWholeViewport(ctx, m_content.width, m_content.height);
        if (!m_frameBuffer) {
            ctx->SetViewport({m_content.x, m_content.x + m_content.width, m_content.y,
                              m_content.y + m_content.height, 0.0f, 1.0f});
            ctx->SetScissorRect({m_content.x, m_content.x + m_content.width, m_content.y,
                                 m_content.y + m_content.height});
        }
        g2d->Submit(ctx);
    }
    // Screenshots asked for during the frame read it now, text included.
    std::vector<std::function<void()>> captures;
    // Swapped out first so that captures queued while these run wait for the next present, and the
    // list is empty afterwards.
    captures.swap(m_captures);
    for (const std::function<void()>& capture : captures) capture();
    // Closes the content target's section, binds the back buffer (null) and opens a new section
    // for the blit.
    if (m_frameBuffer && dc) {
        dc->EndSection(0);
        ctx->SetSectionOpen(false);
        ctx->SetFrameBuffer(nullptr);
        ctx->SetSectionOpen(true);
        dc->BeginSection(nullptr);
        SetWholeViewport(ctx, m_backWidth, m_backHeight);
        // Without bars the whole back buffer is cleared before the blit; with bars, they cover
        // what lies outside the content.
        if (!m_bars) {
            const f32 black[4] = {0, 0, 0, 0};
            dc->Clear(black, 1.0f, 0, orm::kClearColour | orm::kClearDepth | orm::kClearStencil);
        }
        ctx->SetShaderProgram(m_blitProgram.Get());
        ctx->SetDepthStencilState(m_noDepth.Get());
        ctx->SetBlendState(nullptr);
        ctx->SetRasterState(nullptr);
        ctx->SetPixelTexture(0, m_colourBinding.Get());
        ctx->SetVertexArray(m_blitQuad.Get());
        ctx->CommitConstantBuffers();
        dc->Draw(orm::kPrimTriangleStrip, 0, 4);
        ctx->SetPixelTexture(0, nullptr);
    }
    // Drawn after the blit, over the areas outside the content.
    if (m_bars && dc) DrawBars(ctx, dc);
    if (dc) dc->EndSection(1);
    ctx->SetSectionOpen(false);
    ctx->EndFrame();
    g_frameParity ^= 1u;

    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    i32 w = 0, h = 0;
    // Checked again here so a size or display-scale change is applied even without a window-change
    // call.
    const bool sizeChanged = QueryClientSize(&w, &h) && w > 0 && h > 0 && (w != m_backWidth || h != m_backHeight);
    if (m_resizePending || sizeChanged || (display && display->GetScale() != m_displayScale)) ApplyWindowSize();
}

// Drops every resource reference made by Init and ApplyWindowSize and unregisters the change
// handler. IsFrameTargetBound reports false until Init runs again.
void Window::ReleaseResources() {
    m_blitProgram = nullptr;
    m_untexturedProgram = nullptr;
    m_noDepth = nullptr;
    m_frameBuffer = nullptr;
    m_colourBinding = nullptr;
    m_blitQuad = nullptr;
    m_bars = nullptr;
    m_debugFont.Reset();
    m_captures.clear();
    if (orm::GfxWindow_c* window = orm::GfxWindow_c::Get()) window->SetChangeHandler(nullptr);
    m_initialised = false;
}

}  // namespace tyx

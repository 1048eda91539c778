// The render layer's view of the game window: chooses a content rectangle with
// an aspect ratio between 30:17 and 16:9 centred in the window, renders the
// frame into an intermediate target of that size when it is smaller than the
// window, and at present time blits it into the back buffer between black bars.
// It also keeps the debug font and tells the mouse reader the screen size.
#pragma once
#include <functional>
#include <vector>

#include "engine/gfx/gfx_device.h"
#include "engine/render2d/font.h"
#include "engine/window/gfx_window.h"

namespace tyx {

class Window final : public orm::WindowChangeHandler_c {
public:
    struct Rect {
        i32 x = 0, y = 0, width = 1920, height = 1080;
    };

    // The process-wide window object.
    static Window& Get();

    // One-time set-up after the device exists.
    void Init();
    // Recomputes the content rectangle and the render targets from the window's
    // current size (sizes of 0 or less, a minimised window, are ignored).
    void ApplyWindowSize();
    // Inside a frame only marks the change; it is applied after the present.
    void OnWindowChange();
    void OnResize(i32 width, i32 height) override;
    // Makes the frame's render target current; false when a device section was
    // already open.
    bool BindBackBuffer();
    // When nothing bound a target this frame: binds the frame's target and
    // clears it black, as the present does for a frame that drew nothing.
    // False when a device section was already open (what is bound stays).
    bool BindClearedBackBuffer();
    void SetContentViewport();
    // End of frame: the 2D batch, the captures, the blit and the bars, then
    // the present.
    void Present();
    // Whether the frame's own target (back buffer or content target) is bound
    // inside an open frame.
    bool IsFrameTargetBound() const;
    // Runs `capture` once at the next present, after the engine's own 2D
    // drawing (text) is on the frame and with the frame's target bound: what
    // it reads back is the frame as it is shown.
    void CaptureAtPresent(std::function<void()> capture) { m_captures.push_back(std::move(capture)); }
    void ReleaseResources();

    const Rect& GetContent() const { return m_content; }
    i32 GetTargetWidth() const { return m_targetWidth; }
    i32 GetTargetHeight() const { return m_targetHeight; }
    i32 GetBackBufferWidth() const { return m_backWidth; }
    i32 GetBackBufferHeight() const { return m_backHeight; }
    bool HasBars() const { return m_bars != nullptr; }
    bool IsLetterboxed() const { return m_frameBuffer != nullptr; }
    bool IsResizePending() const { return m_resizePending != 0; }
    orm::FrameBuffer_c* GetIntermediateFrameBuffer() const { return m_frameBuffer.Get(); }
    orm::Font_c* GetDebugFont() const { return m_debugFont.Get(); }
    bool IsInitialised() const { return m_initialised; }

    // Where the window's client size comes from (the OpenGL surface's drawable
    // size, else the display's size); tests give their own.
    using ClientSizeQuery = bool (*)(i32* width, i32* height);
    void SetClientSizeQuery(ClientSizeQuery query) { m_clientSizeQuery = query; }

private:
    bool QueryClientSize(i32* width, i32* height) const;
    void DrawBars(orm::GfxContext_c* ctx, orm::GfxDeviceContext_c* dc);

    Rect m_content;
    i32 m_maxWidth = 0x7FFFFFFF, m_maxHeight = 0x7FFFFFFF;
    i32 m_backWidth = 0, m_backHeight = 0;
    i32 m_targetWidth = 0, m_targetHeight = 0;
    u8 m_resizePending = 0;
    u8 m_clearPending = 1;
    f32 m_displayScale = 1.0f;
    i32 m_clearCounter = 0;
    orm::GfxRef<orm::SamplerState_c> m_colourBinding;
    orm::GfxRef<orm::FrameBuffer_c> m_frameBuffer;
    orm::GfxRef<orm::VertexArray_c> m_blitQuad;
    orm::GfxRef<orm::VertexArray_c> m_bars;
    orm::GfxRef<orm::ShaderProgram_c> m_blitProgram;
    orm::GfxRef<orm::ShaderProgram_c> m_untexturedProgram;
    orm::GfxRef<orm::DepthStencilState_c> m_noDepth;
    orm::ResourceRef<orm::Font_c> m_debugFont;
    i32 m_barsFlag = 0;
    bool m_initialised = false;
    ClientSizeQuery m_clientSizeQuery = nullptr;
    std::vector<std::function<void()>> m_captures;
};

// The process-wide frame-parity bit, flipped by every present.
u32 GetFrameParity();

}  // namespace tyx

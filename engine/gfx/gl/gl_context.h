// The OpenGL command contexts. The immediate context applies state objects at
// bind time against a shadow copy of the GL state, so unchanged state is not
// sent again. The recording context stands in for a deferred context: it
// records calls into a command list that the immediate context runs.
#pragma once
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>

#include "engine/gfx/gfx_device_context.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/gfx/gl/gl_shader.h"

namespace orm {

class GlDeviceContext_c : public GfxDeviceContext_c {
public:
    GlDeviceContext_c();
    ~GlDeviceContext_c() override;

    bool BeginFrame() override;
    int EndFrame() override;
    // Resolves the bound frame buffer's multisampled targets.
    void EndSection(int last) override;
    void Clear(const float colour[4], float depth, u32 stencil, u32 mask) override;
    void ClearColourTarget(u32 target, const float colour[4]) override;
    void SetViewport(const Viewport_s& viewport) override;
    void SetScissorRect(const ScissorRect_s& rect) override;
    void SetShaderProgram(ShaderProgram_c* program) override;
    // A pipeline state brings its shader, samplers and constant buffers (and
    // the vertex state its declaration, the pixel state its blend state); while
    // one is set its shader stands in for the program's.
    void SetVertexState(VertexState_c* state) override;
    void SetPixelState(PixelState_c* state) override;
    void SetVertexArray(VertexArray_c* array) override;
    void SetIndexBuffer(GfxBuffer_c* buffer) override;
    void SetVertexTexture(u32 unit, SamplerState_c* sampler) override;
    void SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                 const ConstantBufferLayout_s* layout) override;
    void SetPixelTexture(u32 unit, SamplerState_c* sampler) override;
    void SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                const ConstantBufferLayout_s* layout) override;
    void SetBlendState(BlendState_c* state) override;
    bool SetFrameBuffer(FrameBuffer_c* frameBuffer) override;
    void SetRasterState(RasterState_c* state) override;
    void SetDepthStencilState(DepthStencilState_c* state) override;
    void Draw(u32 primitive, u32 first, u32 count) override;
    void DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) override;
    void DrawInstanced(u32 primitive, u32 first, u32 count, u32 firstInstance, u32 instanceCount) override;
    void DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                              u32 instanceCount) override;
    void ExecuteCommandList(CommandList_c* list) override;
    void CopyTexture(Texture_c* dst, Texture_c* src) override;
    void CopyBuffer(GfxBuffer_c* dst, GfxBuffer_c* src) override;
    void SetCopyTarget(GfxBuffer_c* pixelBuffer) override;
    void CopyColourRegion(i32 x, i32 y, i32 w, i32 h, u32 format, u32 target) override;
    void BeginEvent(const char* name, void* unused) override;
    void EndEvent() override;

    u32 GetBoundTargetCount() const { return m_boundTargets; }

private:
    struct Shadow {
        bool blend[8] = {};
        GLenum srcRgb[8], dstRgb[8], srcA[8], dstA[8], eqRgb[8], eqA[8];
        u8 mask[8];
        bool alphaToCoverage = false;
        float blendColour[4] = {0, 0, 0, 0};
        bool depthTest = false;
        bool depthWrite = true;
        GLenum depthFunc = GL_LESS;
        bool stencil = false;
        bool cull = false;
        GLenum cullFace = GL_BACK;
        GLenum frontFace = GL_CCW;
        GLenum polygonMode = GL_FILL;
        bool scissor = false;
        bool depthClamp = false;
        bool polygonOffset = false;
        float offsetFactor = 0, offsetUnits = 0, offsetClamp = 0;
        u8 stencilWriteMask = 0xFF;
        bool lineSmooth = false;
    };

    void ApplyBlend(const GlBlendState_c* state);
    void ApplyDepthStencil(const GlDepthStencilState_c* state);
    void ApplyRaster(const GlRasterState_c* state);
    void BindTargets(u32 count);
    // The window's frame buffer runs bottom first: GL's lower-left clip origin
    // keeps pictures upright there, and rectangles turn on the target's height.
    i32 WindowRow(i32 top, i32 bottom) const {
        return m_window ? static_cast<i32>(std::clamp<i64>(i64(m_windowHeight) - bottom, INT32_MIN, INT32_MAX)) : top;
    }
    // The size from one edge to the other; 0 when they are the wrong way round.
    static i32 Extent(i32 from, i32 to) {
        return static_cast<i32>(std::clamp<i64>(i64(to) - from, 0, INT32_MAX));
    }
    void ApplyViewport();
    void ApplyScissor();
    // Copies a region of the window (of that height), turned top row first,
    // into the scratch target and leaves that bound for reading.
    void ReadWindowRegion(i32 x, i32 y, i32 w, i32 h, i32 windowHeight);
    // Binds what the draw needs; false when it must be skipped (a program that
    // could not be made, or a vertex layout lacking the shader's inputs).
    bool PrepareDraw();
    // A draw into the window that may write its depth or stencil buffer
    // forgets what the last clear left there.
    void NoteWindowDraw() {
        if (m_window && ((m_shadow.depthTest && m_shadow.depthWrite) || (m_shadow.stencil && m_shadow.stencilWriteMask)))
            m_windowDepth.known = false;
    }
    GLenum Topology(u32 primitive, bool* ok) const;

    Shadow m_shadow;
    GfxRef<GlFrameBuffer_c> m_frameBuffer;
    GfxRef<GlBlendState_c> m_blend;
    GfxRef<GlShaderProgram_c> m_program;
    GfxRef<GlVertexState_c> m_vertexState;
    GfxRef<GlPixelState_c> m_pixelState;
    GLuint m_statePipeline = 0;
    GfxRef<GlVertexArray_c> m_vertexArray;
    GfxRef<GlBuffer_c> m_indexBuffer;
    GfxRef<GlPixelBuffer_c> m_copyTarget;
    u32 m_boundTargets = 0;
    bool m_window = false;
    i32 m_windowHeight = 0;
    // What the window's depth and stencil buffers hold since their last clear
    // (both are cleared together), while nothing has drawn into them and the
    // display's key for them is unchanged: a clear to the same values is then
    // left out, a second full-window pass that changes nothing.
    struct WindowDepth {
        bool known = false;
        float depth = 0;
        u32 stencil = 0;
        u64 key = 0;
    } m_windowDepth;
    Viewport_s m_viewport{};
    ScissorRect_s m_scissor{};
    GLuint m_scratchFbo = 0;
    GLuint m_scratchTexture = 0;
    i32 m_scratchWidth = 0;
    i32 m_scratchHeight = 0;
    GLuint m_emptyVao = 0;
    GLuint m_pipeline = 0;
    bool m_pipelineDirty = true;
    bool m_inputLayoutDirty = true;
    bool m_inputLayoutValid = true;
};

// Records every call for the immediate context to run later.
class GlRecordingContext_c : public GfxDeviceContext_c {
public:
    void EndSection(int last) override;
    void SetVertexState(VertexState_c* state) override;
    void SetPixelState(PixelState_c* state) override;
    void BeginCommandList(void* a, void* b) override;
    void FinishCommandList(CommandList_c* list) override;
    void Clear(const float colour[4], float depth, u32 stencil, u32 mask) override;
    void ClearColourTarget(u32 target, const float colour[4]) override;
    void SetViewport(const Viewport_s& viewport) override;
    void SetScissorRect(const ScissorRect_s& rect) override;
    void SetShaderProgram(ShaderProgram_c* program) override;
    void SetVertexArray(VertexArray_c* array) override;
    void SetIndexBuffer(GfxBuffer_c* buffer) override;
    void SetVertexTexture(u32 unit, SamplerState_c* sampler) override;
    void SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                 const ConstantBufferLayout_s* layout) override;
    void SetPixelTexture(u32 unit, SamplerState_c* sampler) override;
    void SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                const ConstantBufferLayout_s* layout) override;
    void SetBlendState(BlendState_c* state) override;
    bool SetFrameBuffer(FrameBuffer_c* frameBuffer) override;
    void SetRasterState(RasterState_c* state) override;
    void SetDepthStencilState(DepthStencilState_c* state) override;
    void Draw(u32 primitive, u32 first, u32 count) override;
    void DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) override;
    void DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                              u32 instanceCount) override;

private:
    static GfxDeviceContext_c* Target();
    std::vector<std::function<void()>> m_commands;
};

}  // namespace orm

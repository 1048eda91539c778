// The per-thread state cache in front of one device context: forwards a state
// change only when the object really differs (by object id), owns the constant-
// buffer bindings of the bound program and frames the drawing of one frame.
#pragma once
#include <string>
#include <vector>

#include "engine/gfx/constant_buffer.h"
#include "engine/gfx/gfx_device_context.h"

namespace orm {

// Cached objects stay held through GfxRef until replaced or dropped by ApplyDefaults; EndFrame
// drops only the frame buffer.
class GfxContext_c : public GfxResource_c {
public:
    // Sizes of the sampler-unit and binding arrays; ResetState caps device-reported counts at
    // these, and slots map to binding elements as slot + 1.
    static constexpr int kUnits = 16;
    static constexpr int kBindings = 16;

    explicit GfxContext_c(GfxDeviceContext_c* deviceContext);
    ~GfxContext_c() override;

    void MakeCurrent();
    bool BeginFrame();
    int EndFrame();
    void BeginCommandList(void* a, void* b);
    GfxRef<CommandList_c> EndCommandList();

    // Null stands for the display's back buffer.
    bool SetFrameBuffer(FrameBuffer_c* frameBuffer);
    void SetBlendState(BlendState_c* state);
    void SetDepthStencilState(DepthStencilState_c* state);
    void SetRasterState(RasterState_c* state);
    void SetShaderProgram(ShaderProgram_c* program);
    void SetVertexArray(VertexArray_c* array);
    void SetIndexBuffer(GfxBuffer_c* buffer);
    void SetCopyTarget(GfxBuffer_c* pixelBuffer);
    // Not set by the render layer; bundles for callers that prefer them.
    void SetVertexState(VertexState_c* state);
    void SetPixelState(PixelState_c* state);
    void SetPixelTexture(u32 unit, SamplerState_c* sampler);
    void SetPixelTextures(u32 first, u32 count, SamplerState_c* const* samplers);
    void SetVertexTextures(u32 first, u32 count, SamplerState_c* const* samplers);
    void SetViewport(const Viewport_s& viewport);
    void SetScissorRect(const ScissorRect_s& rect);

    void SetConstantBuffer(const ConstantBufferBinding_s& binding);
    ConstantBufferBinding_s* LockVertexConstantBuffer(i32 slot, i32 size);
    ConstantBufferBinding_s* LockPixelConstantBuffer(i32 slot, i32 size);
    void CommitConstantBuffers();
    void ResetState();

    GfxDeviceContext_c* GetDeviceContext() const { return m_deviceContext.Get(); }
    const Viewport_s& GetViewport() const { return m_viewport; }
    const ScissorRect_s& GetScissorRect() const { return m_scissor; }
    FrameBuffer_c* GetFrameBuffer() const { return m_frameBuffer.ref.Get(); }
    ShaderProgram_c* GetShaderProgram() const { return m_program.ref.Get(); }
    bool IsFrameActive() const { return m_frameActive; }
    bool IsSectionOpen() const { return m_sectionOpen; }
    // Only sets the flag; BeginCommandList and EndCommandList also change it.
    void SetSectionOpen(bool open) { m_sectionOpen = open; }
    // element is slot + 1 and is not range-checked here; it must be below kBindings.
    ConstantBufferBinding_s& GetVertexBinding(int element) { return m_vertexBindings[element]; }
    ConstantBufferBinding_s& GetPixelBinding(int element) { return m_pixelBindings[element]; }

private:
    template <typename T>
    struct Cached {
        GfxRef<T> ref;
        // Identity used for comparison instead of the pointer: an object whose GfxIdOf equals the
        // cached id is neither stored nor forwarded.
        u32 id = 0;
        // True when the object differs from the cached one (and is now cached).
        bool Change(T* object) {
            const u32 newId = GfxIdOf(object);
            if (newId == id) return false;
            id = newId;
            // A new id with the same pointer keeps the held reference as it is.
            if (ref.Get() != object) ref = object;
            return true;
        }
        void Drop() {
            // Leaves id 0, so the next Change with an object of nonzero id reports a change.
            ref = nullptr;
            id = 0;
        }
    };

    void ApplyDefaults();
    ConstantBufferBinding_s* LockBinding(i32 slot, i32 size, bool vertex);

    // May be null; every forwarding path checks it first.
    GfxRef<GfxDeviceContext_c> m_deviceContext;
    Viewport_s m_viewport;
    ScissorRect_s m_scissor;
    // Empty after ApplyDefaults and EndFrame; SetFrameBuffer stores the back buffer here in place
    // of null.
    Cached<FrameBuffer_c> m_frameBuffer;
    Cached<BlendState_c> m_blend;
    Cached<ShaderProgram_c> m_program;
    Cached<VertexArray_c> m_vertexArray;
    Cached<GfxBuffer_c> m_indexBuffer;
    Cached<GfxBuffer_c> m_copyTarget;
    // While set, ResetState skips the vertex array, vertex textures and vertex bindings, and
    // CommitConstantBuffers skips vertex element 0.
    Cached<VertexState_c> m_vertexState;
    Cached<PixelState_c> m_pixelState;
    Cached<RasterState_c> m_raster;
    Cached<DepthStencilState_c> m_depthStencil;
    bool m_frameActive = false;
    bool m_sectionOpen = false;
    std::vector<std::string> m_texts;
    Cached<SamplerState_c> m_vertexUnits[kUnits];
    Cached<SamplerState_c> m_pixelUnits[kUnits];
    // Indexed by slot + 1: element 0 holds the slot -1 binding.
    ConstantBufferBinding_s m_vertexBindings[kBindings];
    ConstantBufferBinding_s m_pixelBindings[kBindings];
};

// Returns the context last made current on the calling thread.
GfxContext_c* GetCurrentGfxContext();

}  // namespace orm

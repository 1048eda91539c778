// The device's command context: pipeline state, draws, copies, buffer maps and
// frames. The base class draws the primitives a back end cannot draw natively
// (fans, quads, strips) through generated 16-bit index buffers, and emulates
// buffer locks through staging bytes.
#pragma once
#include <vector>

#include "engine/gfx/constant_buffer.h"
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/pipeline_state.h"
#include "engine/gfx/shader_program.h"
#include "engine/gfx/surface.h"

namespace orm {

// Draw rewrites values 2, 5 and 6 as list primitives (1 or 3) over generated indices; every other
// value is passed through.
enum GfxPrimitive_e : u32 {
    kPrimPoints = 0,
    kPrimLineList = 1,
    kPrimLineStrip = 2,
    kPrimTriangleList = 3,
    kPrimTriangleStrip = 4,
    kPrimTriangleFan = 5,
    kPrimQuads = 6,
};

// Bits are ORed together; GfxRenderHooks_c::BeginFrame passes all three.
enum GfxClearMask_e : u32 { kClearColour = 1, kClearDepth = 2, kClearStencil = 4 };

// Edges rather than a size: the hooks pass {0, w, 0, h} for the whole display.
struct Viewport_s {
    i32 left = 0, right = 0, top = 0, bottom = 0;
    float nearDepth = 0.0f, farDepth = 1.0f;
};

struct ScissorRect_s {
    i32 left = 0, right = 0, top = 0, bottom = 0;
};

// Back ends implement the pure calls; the methods with bodies either do nothing or lower onto
// those calls, so a back end overrides them only to do better.
class GfxDeviceContext_c : public GfxResource_c {
public:
    ~GfxDeviceContext_c() override;

    virtual bool BeginFrame();
    virtual int EndFrame();
    virtual void Reserved4() {}
    virtual void BeginSection(const char* name) { (void)name; }
    virtual void EndSection(int last) { (void)last; }
    virtual void BeginCommandList(void* a, void* b) { (void)a; (void)b; }
    virtual void FinishCommandList(CommandList_c* list) { (void)list; }
    // `mask` is a combination of GfxClearMask_e bits choosing which of colour, depth and stencil
    // are cleared.
    virtual void Clear(const float colour[4], float depth, u32 stencil, u32 mask) = 0;
    virtual void ClearColourTarget(u32 target, const float colour[4]) = 0;
    virtual void SetViewport(const Viewport_s& viewport) = 0;
    virtual void SetScissorRect(const ScissorRect_s& rect) = 0;
    virtual void SetShaderProgram(ShaderProgram_c* program) = 0;
    virtual void SetVertexState(VertexState_c* state);
    virtual void SetVertexArray(VertexArray_c* array) = 0;
    virtual void SetIndexBuffer(GfxBuffer_c* buffer) = 0;
    virtual void SetVertexTexture(u32 unit, SamplerState_c* sampler) = 0;
    virtual void SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                         const ConstantBufferLayout_s* layout) = 0;
    virtual void Reserved19(void*) {}
    virtual void Reserved20(void*, void*) {}
    virtual void SetPixelState(PixelState_c* state);
    virtual void SetPixelTexture(u32 unit, SamplerState_c* sampler) = 0;
    virtual void SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                        const ConstantBufferLayout_s* layout) = 0;
    virtual void SetBlendState(BlendState_c* state) = 0;
    virtual bool SetFrameBuffer(FrameBuffer_c* frameBuffer) = 0;
    virtual void SetRasterState(RasterState_c* state) = 0;
    virtual void SetDepthStencilState(DepthStencilState_c* state) = 0;
    // Every base-class draw path ends in DrawIndexed or DrawIndexedInstanced, after binding a
    // generated index buffer where needed.
    virtual void Draw(u32 primitive, u32 first, u32 count);
    virtual void ExecuteDrawCall(DrawCall_c* call);
    virtual void DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) = 0;
    virtual void DrawInstanced(u32 primitive, u32 first, u32 count, u32 firstInstance, u32 instanceCount);
    virtual void DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                                      u32 instanceCount) = 0;
    virtual void ExecuteCommandList(CommandList_c* list) { (void)list; }
    virtual void Reserved34(void*, void*) {}
    // The defaults just forward to the buffer's own Lock, Unlock and Update and do nothing for a
    // null buffer.
    virtual void* LockBuffer(GfxBuffer_c* buffer, u32 mode, u32 offset, u32 size);
    virtual void UnlockBuffer(GfxBuffer_c* buffer);
    virtual void UpdateBuffer(GfxBuffer_c* buffer, const void* data, u32 offset, u32 size);
    virtual void CopyTexture(Texture_c* dst, Texture_c* src) { (void)dst; (void)src; }
    virtual void CopyBuffer(GfxBuffer_c* dst, GfxBuffer_c* src);
    virtual void SetCopyTarget(GfxBuffer_c* pixelBuffer) { (void)pixelBuffer; }
    virtual void CopyDepthRegion(i32 x, i32 y, i32 w, i32 h, u32 unused) { (void)x, (void)y, (void)w, (void)h, (void)unused; }
    virtual void CopyColourRegion(i32 x, i32 y, i32 w, i32 h, u32 format, u32 target) {
        (void)x, (void)y, (void)w, (void)h, (void)format, (void)target;
    }
    // The callback runs at once on the calling thread; a null function yields 0.
    virtual int RunCallback(int (*fn)(void*), void* user, void* unused) { (void)unused; return fn ? fn(user) : 0; }
    virtual void BeginEvent(const char* name, void* unused) { (void)name; (void)unused; }
    virtual void EndEvent() {}
    virtual void EndPendingQuery() {}

    // The emulated lock of buffers that do not map themselves.
    void* StagingLock(GfxBuffer_c* buffer, u32 offset, u32 size);
    // Pass the buffer given to the last StagingLock, or nothing is uploaded.
    void StagingUnlock(GfxBuffer_c* buffer);

    // Generated index buffers by kind.
    enum IndexKind_e { kQuadList = 0, kFan = 1, kLinePairs = 2, kSequential = 3 };
    // The pointer is owned by m_generated and is dropped when a larger buffer replaces it, so it
    // should not be kept across calls.
    GfxBuffer_c* GetGeneratedIndices(IndexKind_e kind, u32 indexCount);
    // 0 until the first buffer of that kind is built.
    u32 GetGeneratedCapacity(IndexKind_e kind) const { return m_generated[kind].capacity; }

protected:
    void BindGeneratedIndices(IndexKind_e kind, u32 indexCount);

    // The buffer and byte range of the pending staged lock, plus its scratch bytes.
    GfxRef<GfxBuffer_c> m_stagingBuffer;
    std::vector<u8> m_staging;
    u32 m_stagingOffset = 0;
    u32 m_stagingSize = 0;
    // One entry per IndexKind_e, indexed by the enum value 0..3.
    struct Generated {
        u32 capacity = 0;
        GfxRef<GfxBuffer_c> buffer;
    } m_generated[4];
    GfxRef<GfxResource_c> m_unusedRef;
    u32 m_unusedValue = 0;
};

// The calling thread's current contexts (set by GfxContext_c::MakeCurrent).
GfxDeviceContext_c* GetCurrentGfxDeviceContext();

}  // namespace orm

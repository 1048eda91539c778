// The null graphics device: keeps every object in memory, records each draw and
// state change that reaches it, and never begins a frame. Headless runs and the
// tests of the layers above use it to see what reaches the device.
#pragma once
#include <string>
#include <vector>

#include "engine/common/native_memory.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/compiled_shader.h"

namespace orm {

// Device buffer whose contents live in a byte vector. GetType and GetUsage read back from the
// stored creation description, so they report what was asked for at creation whatever is written
// later.
class NullBuffer_c final : public GfxBuffer_c {
public:
    explicit NullBuffer_c(const GfxBufferDesc_s& desc);
    // The size is the byte vector's length, so it is whatever the vector was sized to at creation,
    // truncated to u32.
    u32 GetSize() override { return static_cast<u32>(m_bytes.size()); }
    void* Lock(u32 mode, u32 offset, u32 size) override;
    // Unlocking only clears m_locked; no copy or other work happens here.
    void Unlock() override { m_locked = false; }
    void Update(const void* data, u32 offset, u32 size) override;
    // Read-only view of the stored contents, so a caller can compare the bytes against what it
    // wrote.
    const std::vector<u8>& GetBytes() const { return m_bytes; }
    u32 GetType() const { return m_desc.type; }
    u32 GetUsage() const { return m_desc.usage; }

private:
    GfxBufferDesc_s m_desc;
    std::vector<u8> m_bytes;
    bool m_locked = false;
    common::NativeCharge m_charge;  // the bytes
};

// Compiles and reflects like every device; there is no native shader to make.
class NullShader_c final : public CompiledShader_c {
public:
    // The stage flag goes straight to the base, where IsVertex reads it back.
    explicit NullShader_c(bool vertex) : CompiledShader_c(vertex) {}
    // Vertex shaders report type index 0 and pixel shaders 1, chosen only by the stage flag given
    // at construction.
    i32 GetTypeIndex() const override { return IsVertex() ? 0 : 1; }
};

// Immediate context that appends one text line per call to m_log, so a caller can check the order
// and arguments of what reached the device.
class NullDeviceContext_c final : public GfxDeviceContext_c {
public:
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
    void DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) override;
    void DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                              u32 instanceCount) override;

    void UpdateBuffer(GfxBuffer_c* buffer, const void* data, u32 offset, u32 size) override;

    // One line per call that reached the device, e.g. "SetBlendState 12" or
    // "DrawIndexed 3 0 6 0".
    std::vector<std::string>& Log() { return m_log; }
    // Takes a prefix so a caller can look for one kind of call among all the logged lines.
    size_t CountOf(const std::string& prefix) const;
    // While on, the bytes of every vertex buffer update, one after another.
    void RecordUploads(bool on) { m_recordUploads = on; }
    // Returned by non-const reference, like Log, so a caller can clear the bytes between checks.
    std::vector<u8>& Uploads() { return m_uploads; }

private:
    // Takes the line by value and moves it into the log, so a temporary string is not copied
    // again.
    void Record(std::string line) { m_log.push_back(std::move(line)); }
    std::vector<std::string> m_log;
    bool m_recordUploads = false;
    // Bytes are appended with no separators or sizes between updates, so reading them back means
    // knowing each update's size.
    std::vector<u8> m_uploads;
};

// Device whose create and load calls hand back in-memory objects, paired with the logging context
// that GetNullContext returns.
class NullGfxDevice_c final : public GfxDevice_c {
public:
    // Creates the device and its immediate context, made current on the calling
    // thread.
    static NullGfxDevice_c* Create();

    GfxRef<FrameBuffer_c> CreateFrameBuffer(const FrameBufferDesc_s& desc) override;
    GfxRef<ColourSurface_c> CreateColourSurface(const ColourSurfaceDesc_s& desc) override;
    GfxRef<ColourSurface_c> CreateColourSurfaceFrom(Texture_c* texture) override;
    GfxRef<DepthStencilSurface_c> CreateDepthStencilSurface(const DepthSurfaceDesc_s& desc) override;
    GfxRef<DepthStencilSurface_c> CreateDepthStencilSurfaceFor(Texture_c* texture) override;
    GfxRef<BlendState_c> CreateBlendStates(const BlendStateDesc_s& desc, u32 targetCount) override;
    GfxRef<DepthStencilState_c> CreateDepthStencilState(const DepthStencilStateDesc_s& desc) override;
    GfxRef<RasterState_c> CreateRasterState(const RasterStateDesc_s& desc) override;
    GfxRef<SamplerState_c> CreateSamplerState(const TextureBinding_s& desc) override;
    GfxRef<VertexArray_c> CreateVertexArray(const VertexArrayDesc_s& desc) override;
    GfxRef<Texture_c> CreateTexture() override;
    GfxRef<Shader_c> LoadVertexShader(const char* name) override;
    GfxRef<Shader_c> LoadPixelShader(const char* name) override;
    GfxRef<Texture_c> LoadTexture(const char* name) override;
    GfxRef<GfxTimeQuery_c> CreateTimeQuery() override;
    // Ignores both pointers and always reports success.
    bool Reserved28(void*, void*) override { return true; }
    GfxRef<GfxBuffer_c> CreateVertexBuffer(const GfxBufferDesc_s& desc) override;
    GfxRef<GfxBuffer_c> CreateIndexBuffer(const GfxBufferDesc_s& desc) override;
    GfxRef<GfxBuffer_c> CreateConstantBuffer(const GfxBufferDesc_s& desc) override;
    GfxRef<VertexDeclaration_c> CreateVertexDeclarationObject() override;

    // Returns the concrete context type, so a caller reaches Log and Uploads without a cast; it is
    // null until the pointer is set.
    NullDeviceContext_c* GetNullContext() const { return m_nullContext; }

private:
    NullDeviceContext_c* m_nullContext = nullptr;
};

}  // namespace orm

// The abstract graphics device: the one factory of every device object, with the
// shared vertex-declaration cache and shader programs shared per shader pair.
#pragma once
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/pipeline_state.h"
#include "engine/gfx/shader_program.h"
#include "engine/gfx/surface.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/vertex_declaration.h"

namespace orm {

class GfxContext_c;
class GfxDisplay_c;
class Shader_c;

// Open-addressing table from element records to the declaration built for them.
struct VertexDeclarationCache_s {
    static constexpr u32 kEmpty = 0xFFFFFFFFu;
    static constexpr u32 kDeleted = 0xFFFFFFFEu;
    // The key of a slot is `hash` plus the first `count` element records copied inline, so a
    // declaration can have at most VertexDeclaration_c::kMaxElements elements. Because
    // `declaration` holds no reference, its entry has to be taken out (RemoveVertexDeclaration
    // receives the declaration) before the declaration is destroyed, or later lookups would return
    // a dangling pointer.
    struct Entry {
        u32 hash = 0;
        u32 count = 0;
        VertexElement_s elements[VertexDeclaration_c::kMaxElements];
        VertexDeclaration_c* declaration = nullptr;  // not counted
        u32 state = kEmpty;
    };
    // Array of `capacity` slots; `live` counts slots holding an entry.
    Entry* entries = nullptr;
    u32 live = 0;
    u32 capacity = 0;
    u32 used = 0;  // live plus deleted
};

// Back ends must implement the pure factories. Factories with bodies that return nullptr mean the
// feature is absent, so callers must check every returned reference.
class GfxDevice_c : public EngineSystem_c {
public:
    GfxDevice_c();
    ~GfxDevice_c() override;

    // By default no extra contexts can be made; only the immediate context exists.
    virtual GfxRef<GfxContext_c> CreateContext(void* unused) { (void)unused; return nullptr; }
    virtual GfxRef<FrameBuffer_c> CreateFrameBuffer(const FrameBufferDesc_s& desc) = 0;
    virtual GfxRef<ColourSurface_c> CreateColourSurface(const ColourSurfaceDesc_s& desc) = 0;
    virtual GfxRef<ColourSurface_c> CreateColourSurfaceFrom(Texture_c* texture) = 0;
    virtual GfxRef<DepthStencilSurface_c> CreateDepthStencilSurface(const DepthSurfaceDesc_s& desc) = 0;
    virtual GfxRef<DepthStencilSurface_c> CreateDepthStencilSurfaceFor(Texture_c* texture) = 0;
    // A back end supplies at least one of the two blend-state factories.
    virtual GfxRef<BlendState_c> CreateBlendStates(const BlendStateDesc_s& desc, u32 targetCount);
    virtual GfxRef<BlendState_c> CreateBlendState(const BlendStateDesc_s& desc);
    virtual GfxRef<DepthStencilState_c> CreateDepthStencilState(const DepthStencilStateDesc_s& desc) = 0;
    virtual GfxRef<RasterState_c> CreateRasterState(const RasterStateDesc_s& desc) = 0;
    virtual GfxRef<SamplerState_c> CreateSamplerState(const TextureBinding_s& desc) = 0;
    virtual GfxRef<VertexArray_c> CreateVertexArray(const VertexArrayDesc_s& desc) = 0;
    virtual GfxRef<GfxBuffer_c> CreateBuffer(const GfxBufferDesc_s& desc);
    virtual GfxRef<Texture_c> CreateTexture() = 0;
    // Takes the short element records; the next overload takes full records. Both resolve through
    // LookupDeclaration on m_declCache rather than building a new object each time.
    virtual GfxRef<VertexDeclaration_c> GetVertexDeclaration(u32 count, const VertexElementShort_s* elements);
    virtual GfxRef<VertexDeclaration_c> GetVertexDeclarationForFormat(u32 count, const VertexElement_s* elements);
    // Returns the program shared by this exact vertex/pixel pair, whereas CreateShaderProgram
    // below builds a new one.
    virtual GfxRef<ShaderProgram_c> GetShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader);
    virtual GfxRef<Shader_c> LoadVertexShader(const char* name) = 0;
    virtual GfxRef<Shader_c> LoadPixelShader(const char* name) = 0;
    virtual GfxRef<Texture_c> LoadTexture(const char* name) = 0;
    virtual GfxRef<VertexState_c> CreateVertexState(const VertexStateDesc_s& desc);
    virtual GfxRef<PixelState_c> CreatePixelState(const PixelStateDesc_s& desc);
    virtual GfxRef<DrawCall_c> CreateDrawCall(const DrawCallDesc_s& desc);
    virtual GfxRef<GfxTimeQuery_c> CreateTimeQuery() = 0;
    virtual GfxRef<CommandList_c> CreateCommandList() { return nullptr; }
    virtual bool Reserved28(void* a, void* b) = 0;
    // By default every format and sample mode is reported as supported.
    virtual bool IsMultisampleSupported(u32 format, u32 sampleMode) { (void)format; (void)sampleMode; return true; }
    virtual u64 Reserved30() { return 0; }
    virtual u64 Reserved31() { return 0; }
    // These typed factories return null unless a back end overrides them; CreateBuffer is the
    // general factory, and it is the one GfxDeviceContext_c uses for its generated index buffers.
    virtual GfxRef<GfxBuffer_c> CreateVertexBuffer(const GfxBufferDesc_s& desc) { (void)desc; return nullptr; }
    virtual GfxRef<GfxBuffer_c> CreateIndexBuffer(const GfxBufferDesc_s& desc) { (void)desc; return nullptr; }
    virtual GfxRef<GfxBuffer_c> CreateConstantBuffer(const GfxBufferDesc_s& desc) { (void)desc; return nullptr; }
    virtual GfxRef<VertexDeclaration_c> CreateVertexDeclarationObject() = 0;
    virtual GfxRef<ShaderProgram_c> CreateShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader);
    virtual GfxRef<GfxBuffer_c> CreatePixelBuffer(const GfxBufferDesc_s& desc);

    GfxRef<ShaderProgram_c> LoadShaderProgram(const char* vertexName, const char* pixelName);
    GfxRef<VertexArray_c> CreateSingleStreamVertexArray(VertexDeclaration_c* declaration, GfxBuffer_c* const* buffers,
                                                         u32 bufferCount);
    void RemoveVertexDeclaration(VertexDeclaration_c* declaration);

    GfxDisplay_c* GetDisplay() const { return m_display; }
    // A raw pointer into m_immediateContext; it stays valid only while the device keeps that
    // reference.
    GfxContext_c* GetImmediateContext() const { return m_immediateContext.Get(); }
    // ".hlsl" and an empty dialect are the defaults until a derived device sets these protected
    // fields.
    const char* GetShaderDialect() const { return m_shaderDialect; }
    const char* GetShaderExtension() const { return m_shaderExtension; }
    // An offset of 0 and a sign of 1 leave coordinates unshifted and unflipped.
    float GetPixelCentreOffset() const { return m_pixelCentreOffset; }
    float GetTexCoordSign() const { return m_texCoordSign; }
    // The default of 16 matches the 16 sampler slots that GfxDeviceContext_c::SetVertexState and
    // SetPixelState always bind.
    u32 GetVertexBindingCount() const { return m_vertexBindingCount; }
    u32 GetPixelBindingCount() const { return m_pixelBindingCount; }
    u32 GetVertexUnitCount() const { return m_vertexUnitCount; }
    u32 GetPixelUnitCount() const { return m_pixelUnitCount; }
    const VertexDeclarationCache_s& GetDeclarationCache() const { return m_declCache; }

protected:
    GfxRef<VertexDeclaration_c> LookupDeclaration(u32 count, const VertexElement_s* key);

    VertexDeclarationCache_s m_declCache;
    GfxDisplay_c* m_display = nullptr;  // owned
    GfxRef<GfxContext_c> m_immediateContext;
    const char* m_shaderDialect = "";
    const char* m_shaderExtension = ".hlsl";
    float m_pixelCentreOffset = 0.0f;
    float m_texCoordSign = 1.0f;
    u32 m_vertexBindingCount = 16;
    u32 m_pixelBindingCount = 16;
    u32 m_vertexUnitCount = 16;
    u32 m_pixelUnitCount = 16;
    u32 m_unusedValue = 2;
    u8 m_caps[2] = {0, 0};
    bool m_inBlendFallback = false;
};

// May return null before a device is created; every caller shown checks for that.
GfxDevice_c* GetGfxDevice();

}  // namespace orm

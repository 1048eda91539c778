// The OpenGL 4.5 core device. It reports Direct3D feature level 11_0 (what a
// 4.5 core context offers), keeps Direct3D's conventions at the device
// interface (row 0 at the top, depth 0..1), carves state objects from fixed-size
// pools, and shares shaders and textures through the resource system.
#pragma once
#include <mutex>

#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_context.h"
#include "engine/gfx/gl/gl_display.h"
#include "engine/window/gl_surface.h"

namespace orm {

struct GfxDeviceDesc_s {
    u32 blendPoolSize = 256;
    u32 depthStencilPoolSize = 256;
    u32 samplerPoolSize = 256;
    u32 rasterPoolSize = 256;
    u32 further[5] = {256, 256, 64, 2, 0};
    GfxDisplayDesc_s display;
    u8 headless = 0;
};

// A fixed number of live objects of one kind. Objects may be released from any
// thread, so taking and giving back is done under a lock.
class StatePool_c {
public:
    void Init(u32 blocks) {
        m_blocks = blocks;
        m_free = blocks;
        m_peak = 0;
    }
    bool Take() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free == 0) return false;
        --m_free;
        m_peak = std::max(m_peak, m_blocks - m_free);
        return true;
    }
    void Give() {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free < m_blocks) ++m_free;
    }
    u32 GetFree() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_free;
    }
    u32 GetPeak() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peak;
    }

private:
    std::mutex m_mutex;
    u32 m_blocks = 0;
    u32 m_free = 0;
    u32 m_peak = 0;
};

// Tells the user that OpenGL could not be started: "Error initialising
// OpenGL. Try upgrading your graphics drivers." in a message box captioned
// "ERROR" (on standard error where there is no display).
void ShowOpenGlFailure();

class GlDevice_c final : public GfxDevice_c {
public:
    static constexpr u32 kFeatureLevel11_0 = 0xB000;

    // Creates the device on the surface's context (made current on the calling
    // thread, which becomes the rendering thread). Null, with the reason on
    // standard error, when the context is unusable (below OpenGL 4.5) or the
    // display cannot be had. Owns the surface.
    static GfxDevice_c* Create(const GfxDeviceDesc_s& desc, GlSurface_i* surface);
    ~GlDevice_c() override;

    GfxRef<GfxContext_c> CreateContext(void* unused) override;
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
    GfxRef<GfxBuffer_c> CreateBuffer(const GfxBufferDesc_s& desc) override;
    GfxRef<Texture_c> CreateTexture() override;
    GfxRef<Shader_c> LoadVertexShader(const char* name) override;
    GfxRef<Shader_c> LoadPixelShader(const char* name) override;
    GfxRef<Texture_c> LoadTexture(const char* name) override;
    GfxRef<VertexState_c> CreateVertexState(const VertexStateDesc_s& desc) override;
    GfxRef<PixelState_c> CreatePixelState(const PixelStateDesc_s& desc) override;
    GfxRef<GfxTimeQuery_c> CreateTimeQuery() override;
    GfxRef<CommandList_c> CreateCommandList() override;
    bool Reserved28(void*, void*) override { return true; }
    bool IsMultisampleSupported(u32 format, u32 sampleMode) override;
    GfxRef<VertexDeclaration_c> CreateVertexDeclarationObject() override;
    GfxRef<ShaderProgram_c> CreateShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader) override;
    GfxRef<GfxBuffer_c> CreatePixelBuffer(const GfxBufferDesc_s& desc) override;

    GlDeviceContext_c* GetGlImmediate() const { return m_immediate; }
    GlDisplay_c* GetGlDisplay() const { return static_cast<GlDisplay_c*>(m_display); }
    GlSurface_i* GetSurface() const { return m_surface; }
    u32 GetFeatureLevel() const { return m_featureLevel; }
    StatePool_c& GetBlendPool() { return m_blendPool; }
    StatePool_c& GetSamplerPool() { return m_samplerPool; }
    // The distinct sampling setups alive (each holds a sampler-pool block).
    size_t GetSamplerSetupCount() { return m_samplerSetups->GetCount(); }
    // Gives a state object's pool block back (called by the state objects).
    void GiveBack(int pool);

private:
    GlDevice_c() = default;
    bool Init(const GfxDeviceDesc_s& desc, GlSurface_i* surface);

    GlSurface_i* m_surface = nullptr;  // owned
    GlDeviceContext_c* m_immediate = nullptr;
    u32 m_featureLevel = 0;
    StatePool_c m_blendPool;
    StatePool_c m_depthStencilPool;
    StatePool_c m_rasterPool;
    StatePool_c m_samplerPool;
    std::shared_ptr<GlSamplerSetups_c> m_samplerSetups = std::make_shared<GlSamplerSetups_c>();
    i32 m_resourceTypes[3] = {-1, -1, -1};
};

// Resource type indices registered by the OpenGL device.
i32 GlVertexShaderType();
i32 GlPixelShaderType();
i32 GlTextureType();

}  // namespace orm

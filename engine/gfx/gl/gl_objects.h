// The OpenGL forms of the device objects. GL runs on the device's thread only:
// an object made on another thread keeps its data on the CPU and becomes a GL
// object the first time the device's thread binds it.
#pragma once
#include <epoxy/gl.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/common/native_memory.h"
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/gl/gl_texture.h"
#include "engine/gfx/pipeline_state.h"
#include "engine/gfx/surface.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/vertex_declaration.h"

namespace orm {

// True on the thread that owns the GL context, while the device that made it
// lives: once the device is gone no thread is, so an object released after it
// drops its GL names with the context instead of calling GL without one.
bool IsGlThread();
void SetGlThread();
// The device's context is going: from here on no thread calls GL.
void ClearGlThread();

// Vertex attribute location of a semantic and index, shared by vertex arrays
// and shader compilation so that stages link as their semantics say.
u32 GlAttributeLocation(u32 semantic, u32 index);

class GlBuffer_c final : public GfxBuffer_c {
public:
    explicit GlBuffer_c(const GfxBufferDesc_s& desc);
    ~GlBuffer_c() override;
    u32 GetSize() override { return m_size; }
    void* Lock(u32 mode, u32 offset, u32 size) override;
    void Unlock() override;
    // On the GL thread a writable buffer takes the bytes straight from the
    // caller (no mapping); otherwise through Lock and Unlock.
    void Update(const void* data, u32 offset, u32 size) override;
    // The GL name, made (and any CPU-side data uploaded) on first use.
    GLuint Realize();
    u32 GetType() const { return m_type; }

private:
    // Charges the storage and the CPU copy (native_memory.h).
    void Charge() { m_charge.Set(u64(m_size) + m_cpu.capacity()); }

    u32 m_type;
    u32 m_usage;
    u32 m_size;
    GLuint m_name = 0;
    std::vector<u8> m_cpu;  // data waiting for the GL thread, or a lock's staging
    bool m_dirty = false;
    bool m_mapped = false;
    u32 m_lockOffset = 0;
    u32 m_lockSize = 0;
    common::NativeCharge m_charge;
};

// The copy target of region copies: a pixel-pack buffer that maps for reading.
class GlPixelBuffer_c final : public GfxBuffer_c {
public:
    ~GlPixelBuffer_c() override;
    u32 GetSize() override { return m_size; }
    u32 GetPitch() override { return m_pitch; }
    void* Lock(u32 mode, u32 offset, u32 size) override;
    void Unlock() override;
    void Update(const void*, u32, u32) override {}
    // Reads a rectangle of the bound read frame buffer into the buffer as
    // tightly packed RGBA8 rows, top row first.
    void ReadFrom(i32 x, i32 y, i32 w, i32 h);
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }

private:
    GLuint m_name = 0;
    u32 m_size = 0;
    u32 m_pitch = 0;
    i32 m_width = 0;
    i32 m_height = 0;
    common::NativeCharge m_charge;  // the storage (native_memory.h)
};

// Whether textures of the GL format can have exactly `samples` samples (on the
// rendering thread; 1 always can).
bool GlSupportsSamples(GLenum internalFormat, u32 samples);
// The GL format of a depth-stencil surface of an engine depth format (36
// stencil only, 37 24-bit depth and stencil, 38 16-bit depth, 39 32-bit float
// depth, 40 float depth and stencil; other codes as 37).
GLenum GlDepthFormat(u32 format);

// State objects are immutable records, applied at bind time. Each holds a
// block of its kind's pool while it lives.
enum GlStatePool_e { kPoolBlend = 0, kPoolDepthStencil = 1, kPoolRaster = 2, kPoolSampler = 3 };
void GlReturnStateBlock(int pool);

class GlBlendState_c final : public BlendState_c {
public:
    GlBlendState_c(const BlendStateDesc_s& d, u32 n) : desc(d), count(n ? n : 1) {}
    ~GlBlendState_c() override { GlReturnStateBlock(kPoolBlend); }
    BlendStateDesc_s desc;
    u32 count;
};
class GlDepthStencilState_c final : public DepthStencilState_c {
public:
    explicit GlDepthStencilState_c(const DepthStencilStateDesc_s& d) : desc(d) {}
    ~GlDepthStencilState_c() override { GlReturnStateBlock(kPoolDepthStencil); }
    DepthStencilStateDesc_s desc;
};
class GlRasterState_c final : public RasterState_c {
public:
    explicit GlRasterState_c(const RasterStateDesc_s& d) : desc(d) {}
    ~GlRasterState_c() override { GlReturnStateBlock(kPoolRaster); }
    RasterStateDesc_s desc;
};
// The native sampler of one sampling setup: a sampler description without
// its texture. Every sampler state of that setup shares it, and each distinct
// setup holds one block of the device's sampler pool while it lives, so the
// pool bounds the distinct setups, not the textures.
class GlSamplerSetup_c {
public:
    struct Key_s {
        u32 address[3];
        u32 filter[3];
        u32 maxAnisotropy;
        u32 floats[7];  // border colour, LOD bias, minimum and maximum LOD as bits
        bool operator<(const Key_s& o) const { return std::memcmp(this, &o, sizeof o) < 0; }
    };
    static Key_s KeyOf(const TextureBinding_s& desc);
    explicit GlSamplerSetup_c(const TextureBinding_s& desc) : m_desc(desc) { m_desc.texture = nullptr; }
    ~GlSamplerSetup_c();
    GLuint Realize();

private:
    TextureBinding_s m_desc;
    GLuint m_name = 0;
};

// The shared setups of one device: a setup lives while a sampler state uses
// it. Null from Acquire when a new setup finds the pool empty.
class GlSamplerSetups_c : public std::enable_shared_from_this<GlSamplerSetups_c> {
public:
    std::shared_ptr<GlSamplerSetup_c> Acquire(const TextureBinding_s& desc, const std::function<bool()>& takeBlock);
    size_t GetCount();

private:
    std::mutex m_mutex;
    std::map<GlSamplerSetup_c::Key_s, std::weak_ptr<GlSamplerSetup_c>> m_setups;
};

// What a texture unit binds: a texture and the shared sampler of its setup.
class GlSamplerState_c final : public SamplerState_c {
public:
    GlSamplerState_c(const TextureBinding_s& d, std::shared_ptr<GlSamplerSetup_c> setup)
        : desc(d), m_setup(std::move(setup)) {}
    GLuint Realize() { return m_setup ? m_setup->Realize() : 0; }
    const GlSamplerSetup_c* GetSetup() const { return m_setup.get(); }
    TextureBinding_s desc;

private:
    std::shared_ptr<GlSamplerSetup_c> m_setup;
};

class GlColourSurface_c final : public ColourSurface_c {};

// Depth-stencil surfaces of one, two or four samples; every one can be sampled
// by shaders.
class GlDepthStencilSurface_c final : public DepthStencilSurface_c {
public:
    bool Create(const DepthSurfaceDesc_s& desc) override;
    bool SetTexture(Texture_c* texture) override { return HoldTexture(texture); }
};

// A frame buffer of up to four colour targets and a depth-stencil surface. With
// two or four samples (the sample mode, or the depth surface's sample count)
// each colour target renders into a multisampled texture of its own: a target
// whose resolve flag is set is resolved into its surface's texture when a
// section ends, one whose flag is clear is kept for shaders to read
// (GetColourTexture). A target the driver cannot multisample as asked is left
// out.
class GlFrameBuffer_c final : public FrameBuffer_c {
public:
    explicit GlFrameBuffer_c(const FrameBufferDesc_s& desc);
    ~GlFrameBuffer_c() override;
    // The window's own frame buffer (GL's default one, name 0) of the given
    // size: its surfaces hold no textures and only give the size and formats.
    // Its rows run bottom first; the device context turns its coordinates.
    static GfxRef<FrameBuffer_c> MakeWindow(u32 width, u32 height, u32 colourFormat, u32 depthFormat);
    bool IsWindow() const { return m_window; }
    Texture_c* GetColourTexture(int target) override;
    GLuint Realize();
    // Resolves the multisampled targets that have a resolve destination.
    void Resolve();
    u32 GetTargetCount();
    u32 GetSampleMode() const { return m_sampleMode; }
    u32 GetWidth() const;
    u32 GetHeight() const;

private:
    struct Target {
        GfxRef<Texture_c> resolve;       // the surface's texture, for resolved targets
        GfxRef<Texture_c> multisampled;  // what the target renders into
        u32 format = 0;
        GfxRef<Texture_c> readable;      // GetColourTexture's: the multisampled texture kept unresolved
    };
    // Makes the multisampled textures (on the rendering thread).
    void Prepare();

    Target m_targets[4];
    u32 m_sampleMode = 0;
    u32 m_targetCount = 0;
    bool m_prepared = false;
    bool m_window = false;
    GLuint m_name = 0;
    GLuint m_resolveName = 0;
};

// The samplers and constant buffers a pipeline state binds for its shader: one
// sampler per sampler slot the shader has, one buffer per buffer slot (slot i
// takes description buffer 0 when i is the shader's default slot, else buffer
// i + 1).
struct GlPipelineBindings_s {
    std::vector<GfxRef<SamplerState_c>> samplers;
    std::vector<GfxRef<GfxBuffer_c>> buffers;
    void Build(Shader_c* shader, const GfxRef<SamplerState_c> (&samplerStates)[16],
               const GfxRef<GfxBuffer_c> (&constantBuffers)[16]);
};

class GlVertexState_c final : public VertexState_c {
public:
    explicit GlVertexState_c(const VertexStateDesc_s& desc);
    GfxRef<Shader_c> shader;
    GfxRef<VertexDeclaration_c> declaration;
    GlPipelineBindings_s bindings;
};

class GlPixelState_c final : public PixelState_c {
public:
    explicit GlPixelState_c(const PixelStateDesc_s& desc);
    GfxRef<Shader_c> shader;
    GfxRef<BlendState_c> blend;
    GlPipelineBindings_s bindings;
};

class GlVertexArray_c final : public VertexArray_c {
public:
    explicit GlVertexArray_c(const VertexArrayDesc_s& desc) : m_desc(desc) {}
    ~GlVertexArray_c() override;
    VertexDeclaration_c* GetDeclaration() override { return m_desc.declaration.Get(); }
    GLuint Realize();

private:
    VertexArrayDesc_s m_desc;
    GLuint m_name = 0;
};

class GlTimeQuery_c final : public GfxTimeQuery_c {
public:
    ~GlTimeQuery_c() override;
    void Begin() override;
    void End() override;
    int GetResult(u64* start, u64* end, u64* frequency) override;

private:
    GLuint m_queries[2] = {0, 0};
    bool m_begun = false;
    bool m_ended = false;
};

// A list of recorded commands, run by the immediate context.
class GlCommandList_c final : public CommandList_c {
public:
    std::vector<std::function<void()>> commands;
};

}  // namespace orm

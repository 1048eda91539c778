// The OpenGL forms of the device objects. GL runs on the device's thread only:
// an object made on another thread keeps its data on the CPU and becomes a GL
// object the first time the device's thread binds it.
#pragma once
#include <epoxy/gl.h>

#include <functional>
#include <mutex>
#include <vector>

#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/pipeline_state.h"
#include "engine/gfx/surface.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/vertex_declaration.h"

namespace orm {

// True on the thread that owns the GL context.
bool IsGlThread();
void SetGlThread();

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
    // The GL name, made (and any CPU-side data uploaded) on first use.
    GLuint Realize();
    u32 GetType() const { return m_type; }

private:
    u32 m_type;
    u32 m_usage;
    u32 m_size;
    GLuint m_name = 0;
    std::vector<u8> m_cpu;  // data waiting for the GL thread, or a lock's staging
    bool m_dirty = false;
    bool m_mapped = false;
    u32 m_lockOffset = 0;
    u32 m_lockSize = 0;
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
};

class GlTexture_c final : public Texture_c {
public:
    ~GlTexture_c() override;
    i32 GetTypeIndex() const override;
    bool Create(u32 width, u32 height, u32 levels, u32 format, u32 images, u32 usage) override;
    // Not mapped yet: locks fail.
    bool Lock(TextureLock_s*, u32, u32) override { return false; }
    void Unlock(u32) override {}
    GLuint Realize();
    GLenum GetInternalFormat() const { return m_internalFormat; }

private:
    GLuint m_name = 0;
    GLenum m_internalFormat = 0;
};

// The GL internal format of an engine pixel format (0 when there is none).
GLenum GlInternalFormat(u32 format);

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
class GlSamplerState_c final : public SamplerState_c {
public:
    explicit GlSamplerState_c(const TextureBinding_s& d) : desc(d) {}
    ~GlSamplerState_c() override;
    GLuint Realize();
    TextureBinding_s desc;

private:
    GLuint m_name = 0;
};

class GlColourSurface_c final : public ColourSurface_c {};

class GlDepthStencilSurface_c final : public DepthStencilSurface_c {
public:
    bool SetTexture(Texture_c* texture) override { return HoldTexture(texture); }
};

class GlFrameBuffer_c final : public FrameBuffer_c {
public:
    explicit GlFrameBuffer_c(const FrameBufferDesc_s& desc) : FrameBuffer_c(desc) {}
    ~GlFrameBuffer_c() override;
    Texture_c* GetColourTexture(int target) override;
    GLuint Realize();
    u32 GetTargetCount() const;
    u32 GetWidth() const;
    u32 GetHeight() const;

private:
    GLuint m_name = 0;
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

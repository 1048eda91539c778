/*
 * Provides a graphics device that draws nothing. It creates the engine's resource objects, which
 * keep their descriptions and, for buffers and textures, their bytes in CPU memory charged as
 * native memory. Its context turns each state change, clear and draw into a text line of the call
 * name and its numbers, which CountOf counts by prefix; it can also keep the bytes uploaded to
 * vertex buffers. Create sets the shader dialect to d3d11 and the extension to .fxc, and makes the
 * immediate context current.
 */
#include "engine/gfx/null/null_device.h"

#include <algorithm>
#include <cstring>

#include "engine/common/native_memory.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/crunch_texture.h"
#include "engine/gfx/dds_reader.h"

namespace orm {
namespace {

// Builds the log line of a call: the name, then each value after a space, so Line("Clear", {0, 7})
// gives "Clear 0 7".
std::string Line(const char* op, std::initializer_list<long long> values) {
    std::string s = op;
    for (long long v : values) s += " " + std::to_string(v);
    return s;
}

// The state objects only keep a copy of the description they were made from; the blend state also
// keeps its target count.
class NullBlendState_c final : public BlendState_c {
public:
    NullBlendState_c(const BlendStateDesc_s& d, u32 n) : desc(d), count(n) {}
    BlendStateDesc_s desc;
    u32 count;
};
class NullDepthStencilState_c final : public DepthStencilState_c {
public:
    explicit NullDepthStencilState_c(const DepthStencilStateDesc_s& d) : desc(d) {}
    DepthStencilStateDesc_s desc;
};
class NullRasterState_c final : public RasterState_c {
public:
    explicit NullRasterState_c(const RasterStateDesc_s& d) : desc(d) {}
    RasterStateDesc_s desc;
};
class NullSamplerState_c final : public SamplerState_c {
public:
    explicit NullSamplerState_c(const TextureBinding_s& d) : desc(d) {}
    TextureBinding_s desc;
};

class NullVertexArray_c final : public VertexArray_c {
public:
    explicit NullVertexArray_c(const VertexArrayDesc_s& d) : desc(d) {}
    VertexDeclaration_c* GetDeclaration() override { return desc.declaration.Get(); }
    VertexArrayDesc_s desc;
};

// Keeps every level in memory, laid out as the format's rows (formats without
// a size of their own, such as the float depth formats, as 32-bit texels).
class NullTexture_c final : public Texture_c {
public:
    i32 GetTypeIndex() const override { return 2; }
    // Images and usage are ignored, and the texture always has one image. Unload runs first, so a
    // second Create drops the old levels and their charge. GetCreatedLevelCount turns the
    // requested count into the count made; when it gives 0, nothing is allocated and the result is
    // false. Each level is zero-filled, and the charge is the sum of the level sizes.
    bool Create(u32 w, u32 h, u32 levels, u32 fmt, u32 images, u32 usage) override {
        (void)images;
        (void)usage;
        Unload();
        levels = GetCreatedLevelCount(w, h, levels);
        if (!levels) return false;
        m_levels.resize(levels);
        for (u32 i = 0; i < levels; ++i) m_levels[i].assign(Layout(fmt, w, h, i).Size(), 0);
        width = w;
        height = h;
        format = fmt;
        m_levelCount = levels;
        m_imageCount = 1;
        u64 bytes = 0;
        for (const std::vector<u8>& level : m_levels) bytes += level.size();
        m_charge.Set(bytes);
        return true;
    }
    void Unload() override {
        m_levels.clear();
        m_locked.clear();
        m_charge.Set(0);
        width = height = format = 0;
        m_levelCount = m_imageCount = 0;
    }
    // Mode is ignored: the lock points straight into the stored level, so writes land without
    // Unlock copying anything, and reads see the current bytes. A level already locked cannot be
    // locked again until Unlock. The lock flags grow on first use to the level count. Row pitch is
    // the layout's row bytes and slice pitch the whole level's size.
    bool Lock(TextureLock_s* lock, u32 level, u32 mode) override {
        (void)mode;
        if (!lock || level >= m_levels.size()) return false;
        if (m_locked.size() < m_levels.size()) m_locked.resize(m_levels.size(), false);
        if (m_locked[level]) return false;
        const LevelLayout_s layout = Layout(format, width, height, level);
        lock->data = m_levels[level].data();
        lock->rowPitch = layout.rowBytes;
        lock->slicePitch = static_cast<u32>(layout.Size());
        m_locked[level] = true;
        return true;
    }
    void Unlock(u32 level) override {
        // An out-of-range or never-locked level is ignored.
        if (level < m_locked.size()) m_locked[level] = false;
    }
    // As the OpenGL texture loads: the crunch file of the name when there is
    // one, else the DDS file itself (two-dimensional, no palettes).
    bool LoadFromFile(const char* name) override {
        MountManager_c* mounts = GetMountManager();
        if (!name || !mounts) return false;
        // When the mount manager has the crunch file, loading is left to the base texture's
        // loader; only the DDS path is handled here.
        if (mounts->Exists(CrunchTextureFile_c::CrunchName(name).CStr())) return Texture_c::LoadFromFile(name);
        DdsReader dds;
        if (!dds.Load(name) || dds.GetKind() != kTexture2D || dds.GetFormat() == kPixelP8 ||
            !Create(dds.GetWidth(), dds.GetHeight(), dds.GetLevelCount(), dds.GetFormat(), 1, 0))
            return false;
        // Create may make fewer levels than the file holds, so the copy runs over m_levelCount. A
        // level whose size differs from the layout's unloads the texture and fails the load.
        for (u32 level = 0; level < m_levelCount; ++level) {
            u32 size = 0;
            const u8* data = dds.GetLevel(level, &size, nullptr);
            if (!data || size != m_levels[level].size()) {
                Unload();
                return false;
            }
            std::memcpy(m_levels[level].data(), data, size);
        }
        return true;
    }

private:
    // Formats whose layout has no row size are laid out as A8R8G8B8, 4 bytes a texel, so a 4x4
    // level of such a format takes 16 * 4 = 64 bytes.
    static LevelLayout_s Layout(u32 fmt, u32 w, u32 h, u32 level) {
        const LevelLayout_s layout = GetLevelLayout(fmt, w, h, level);
        return layout.rowBytes ? layout : GetLevelLayout(kPixelA8R8G8B8, w, h, level);
    }
    std::vector<std::vector<u8>> m_levels;
    std::vector<bool> m_locked;
    common::NativeCharge m_charge;  // the memory of the levels
};

class NullColourSurface_c final : public ColourSurface_c {};

class NullDepthStencilSurface_c final : public DepthStencilSurface_c {
public:
    bool SetTexture(Texture_c* texture) override { return HoldTexture(texture); }
};

// As the devices do: a multisampled target left unresolved is a texture of its
// own for shaders to read; other targets give none.
class NullFrameBuffer_c final : public FrameBuffer_c {
public:
    // Only a multisampled desc (nonzero sampleMode) gets readable textures, and only when a device
    // exists. Each of the four colour targets that has a surface and no resolve gets a
    // single-level render-target texture of the surface's size and format. A failed texture leaves
    // that target without one, so GetColourTexture returns null for it.
    explicit NullFrameBuffer_c(const FrameBufferDesc_s& desc) : FrameBuffer_c(desc) {
        GfxDevice_c* device = GetGfxDevice();
        for (int i = 0; i < 4 && device && desc.sampleMode; ++i) {
            ColourSurface_c* surface = desc.colour[i].Get();
            if (!surface || desc.resolve[i]) continue;
            GfxRef<Texture_c> texture = device->CreateTexture();
            if (texture && texture->CreateRenderTarget(surface->width, surface->height, surface->format, 1, 0))
                m_readable[i] = texture;
        }
    }
    Texture_c* GetColourTexture(int target) override {
        return target >= 0 && target < 4 ? m_readable[target].Get() : nullptr;
    }

private:
    GfxRef<Texture_c> m_readable[4];
};

class NullTimeQuery_c final : public GfxTimeQuery_c {
public:
    void Begin() override { m_begun = true; }
    void End() override { m_ended = m_begun; }
    // Nothing runs on a null device, so no time is measured.
    int GetResult(u64* start, u64* end, u64* frequency) override {
        if (start) *start = 0;
        if (end) *end = 0;
        if (frequency) *frequency = 1;
        // Start and end are 0 and frequency is 1. A query that was begun and then ended reports
        // kFailed, and any other reports kNotReady, so polling never yields a time.
        return m_ended ? kFailed : kNotReady;
    }

private:
    bool m_begun = false;
    bool m_ended = false;
};

// Wraps a new object through the GfxRef constructor; textures and shaders below use GfxRef::Adopt
// instead.
template <typename T>
GfxRef<T> Keep(T* object) {
    return GfxRef<T>(object);
}

}  // namespace

// The bytes are zero-filled to desc.size, charged by their capacity, and take the initial data
// when it is given. desc.data is cleared in the kept copy, so the copy holds no pointer to the
// caller's memory.
NullBuffer_c::NullBuffer_c(const GfxBufferDesc_s& desc) : m_desc(desc), m_bytes(desc.size, 0) {
    m_charge.Set(common::CapacityBytes(m_bytes));
    if (desc.data && desc.size) std::memcpy(m_bytes.data(), desc.data, desc.size);
    m_desc.data = nullptr;
}

void* NullBuffer_c::Lock(u32 mode, u32 offset, u32 size) {
    (void)mode;
    // Written as size > bytes - offset so that offset + size cannot overflow. In a 16-byte buffer,
    // offset 8 with size 8 passes and size 9 fails; an offset equal to the buffer size with size 0
    // gives the end pointer.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset) return nullptr;
    NoteWrite();
    m_locked = true;
    return m_bytes.data() + offset;
}

void NullBuffer_c::Update(const void* data, u32 offset, u32 size) {
    if (!data || offset > m_bytes.size()) return;
    NoteWrite();
    // A write past the end is cut to the bytes left: offset 12 with size 8 in a 16-byte buffer
    // copies 4 bytes.
    std::memcpy(m_bytes.data() + offset, data, std::min<size_t>(size, m_bytes.size() - offset));
}

size_t NullDeviceContext_c::CountOf(const std::string& prefix) const {
    // Counts log lines that begin with the prefix, so "DrawIndexed" counts both DrawIndexed and
    // DrawIndexedInstanced lines.
    return std::count_if(m_log.begin(), m_log.end(),
                         [&](const std::string& s) { return s.compare(0, prefix.size(), prefix) == 0; });
}

void NullDeviceContext_c::UpdateBuffer(GfxBuffer_c* buffer, const void* data, u32 offset, u32 size) {
    const auto* null = dynamic_cast<NullBuffer_c*>(buffer);
    // Only null vertex buffers are captured, and only while recording is on; all `size` bytes are
    // appended whatever the offset. The update itself still goes through the base context.
    if (m_recordUploads && data && null && null->GetType() == kBufferVertex) {
        const u8* bytes = static_cast<const u8*>(data);
        m_uploads.insert(m_uploads.end(), bytes, bytes + size);
    }
    GfxDeviceContext_c::UpdateBuffer(buffer, data, offset, size);
}

void NullDeviceContext_c::Clear(const float colour[4], float depth, u32 stencil, u32 mask) {
    (void)colour;
    (void)depth;
    // Only stencil and mask are logged; colour and depth are dropped.
    Record(Line("Clear", {stencil, mask}));
}
void NullDeviceContext_c::ClearColourTarget(u32 target, const float colour[4]) {
    (void)colour;
    Record(Line("ClearColourTarget", {target}));
}
void NullDeviceContext_c::SetViewport(const Viewport_s& v) {
    Record(Line("SetViewport", {v.left, v.right, v.top, v.bottom}));
}
void NullDeviceContext_c::SetScissorRect(const ScissorRect_s& r) {
    Record(Line("SetScissorRect", {r.left, r.right, r.top, r.bottom}));
}
void NullDeviceContext_c::SetShaderProgram(ShaderProgram_c* program) {
    Record(Line("SetShaderProgram", {GfxIdOf(program)}));
}
void NullDeviceContext_c::SetVertexArray(VertexArray_c* array) { Record(Line("SetVertexArray", {GfxIdOf(array)})); }
void NullDeviceContext_c::SetIndexBuffer(GfxBuffer_c* buffer) { Record(Line("SetIndexBuffer", {GfxIdOf(buffer)})); }
void NullDeviceContext_c::SetVertexTexture(u32 unit, SamplerState_c* sampler) {
    Record(Line("SetVertexTexture", {unit, GfxIdOf(sampler)}));
}
void NullDeviceContext_c::SetVertexConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                                  const ConstantBufferLayout_s*) {
    Record(Line("SetVertexConstantBuffer", {slot, GfxIdOf(binding.buffer.Get())}));
}
void NullDeviceContext_c::SetPixelTexture(u32 unit, SamplerState_c* sampler) {
    Record(Line("SetPixelTexture", {unit, GfxIdOf(sampler)}));
}
void NullDeviceContext_c::SetPixelConstantBuffer(i32 slot, const ConstantBufferBinding_s& binding,
                                                 const ConstantBufferLayout_s*) {
    Record(Line("SetPixelConstantBuffer", {slot, GfxIdOf(binding.buffer.Get())}));
}
void NullDeviceContext_c::SetBlendState(BlendState_c* state) { Record(Line("SetBlendState", {GfxIdOf(state)})); }
bool NullDeviceContext_c::SetFrameBuffer(FrameBuffer_c* fb) {
    Record(Line("SetFrameBuffer", {GfxIdOf(fb)}));
    return true;
}
void NullDeviceContext_c::SetRasterState(RasterState_c* state) { Record(Line("SetRasterState", {GfxIdOf(state)})); }
void NullDeviceContext_c::SetDepthStencilState(DepthStencilState_c* state) {
    Record(Line("SetDepthStencilState", {GfxIdOf(state)}));
}
void NullDeviceContext_c::DrawIndexed(u32 primitive, u32 firstIndex, u32 indexCount, i32 baseVertex) {
    Record(Line("DrawIndexed", {primitive, firstIndex, indexCount, baseVertex}));
}
void NullDeviceContext_c::DrawIndexedInstanced(u32 primitive, u32 firstIndex, u32 indexCount, u32 firstInstance,
                                               u32 instanceCount) {
    Record(Line("DrawIndexedInstanced", {primitive, firstIndex, indexCount, firstInstance, instanceCount}));
}

NullGfxDevice_c* NullGfxDevice_c::Create() {
    auto* device = new NullGfxDevice_c();
    device->m_shaderDialect = "d3d11";
    device->m_shaderExtension = ".fxc";
    // The immediate context wraps the null context, and MakeCurrent makes it the current one, so
    // context calls reach the logging methods above.
    device->m_nullContext = new NullDeviceContext_c();
    device->m_immediateContext = GfxRef<GfxContext_c>(new GfxContext_c(device->m_nullContext));
    device->m_immediateContext->MakeCurrent();
    return device;
}

GfxRef<FrameBuffer_c> NullGfxDevice_c::CreateFrameBuffer(const FrameBufferDesc_s& desc) {
    return Keep<FrameBuffer_c>(new NullFrameBuffer_c(desc));
}

GfxRef<ColourSurface_c> NullGfxDevice_c::CreateColourSurface(const ColourSurfaceDesc_s& desc) {
    GfxRef<ColourSurface_c> surface(new NullColourSurface_c());
    // A surface whose Create fails gives null rather than an unusable object; the surface creators
    // below do the same when SetTexture fails.
    return surface->Create(desc) ? surface : nullptr;
}

GfxRef<ColourSurface_c> NullGfxDevice_c::CreateColourSurfaceFrom(Texture_c* texture) {
    if (!texture) return nullptr;
    GfxRef<ColourSurface_c> surface(new NullColourSurface_c());
    return surface->SetTexture(texture) ? surface : nullptr;
}

GfxRef<DepthStencilSurface_c> NullGfxDevice_c::CreateDepthStencilSurface(const DepthSurfaceDesc_s& desc) {
    GfxRef<DepthStencilSurface_c> surface(new NullDepthStencilSurface_c());
    return surface->Create(desc) ? surface : nullptr;
}

GfxRef<DepthStencilSurface_c> NullGfxDevice_c::CreateDepthStencilSurfaceFor(Texture_c* texture) {
    if (!texture) return nullptr;
    GfxRef<DepthStencilSurface_c> surface(new NullDepthStencilSurface_c());
    return surface->SetTexture(texture) ? surface : nullptr;
}

GfxRef<BlendState_c> NullGfxDevice_c::CreateBlendStates(const BlendStateDesc_s& desc, u32 targetCount) {
    return Keep<BlendState_c>(new NullBlendState_c(desc, targetCount));
}
GfxRef<DepthStencilState_c> NullGfxDevice_c::CreateDepthStencilState(const DepthStencilStateDesc_s& desc) {
    return Keep<DepthStencilState_c>(new NullDepthStencilState_c(desc));
}
GfxRef<RasterState_c> NullGfxDevice_c::CreateRasterState(const RasterStateDesc_s& desc) {
    return Keep<RasterState_c>(new NullRasterState_c(desc));
}
GfxRef<SamplerState_c> NullGfxDevice_c::CreateSamplerState(const TextureBinding_s& desc) {
    return Keep<SamplerState_c>(new NullSamplerState_c(desc));
}
GfxRef<VertexArray_c> NullGfxDevice_c::CreateVertexArray(const VertexArrayDesc_s& desc) {
    return Keep<VertexArray_c>(new NullVertexArray_c(desc));
}
GfxRef<Texture_c> NullGfxDevice_c::CreateTexture() { return GfxRef<Texture_c>::Adopt(new NullTexture_c()); }

GfxRef<Shader_c> NullGfxDevice_c::LoadVertexShader(const char* name) {
    auto shader = GfxRef<Shader_c>::Adopt(new NullShader_c(true));
    return shader->LoadFromFile(name) ? shader : nullptr;
}
GfxRef<Shader_c> NullGfxDevice_c::LoadPixelShader(const char* name) {
    auto shader = GfxRef<Shader_c>::Adopt(new NullShader_c(false));
    return shader->LoadFromFile(name) ? shader : nullptr;
}
GfxRef<Texture_c> NullGfxDevice_c::LoadTexture(const char* name) {
    // A null name fails before any texture is made, and a failed load gives null.
    if (!name) return nullptr;
    auto texture = GfxRef<Texture_c>::Adopt(new NullTexture_c());
    return texture->LoadFromFile(name) ? texture : nullptr;
}
GfxRef<GfxTimeQuery_c> NullGfxDevice_c::CreateTimeQuery() { return Keep<GfxTimeQuery_c>(new NullTimeQuery_c()); }
GfxRef<GfxBuffer_c> NullGfxDevice_c::CreateVertexBuffer(const GfxBufferDesc_s& desc) {
    // Vertex, index and constant buffers are all the same byte-backed NullBuffer_c.
    return Keep<GfxBuffer_c>(new NullBuffer_c(desc));
}
GfxRef<GfxBuffer_c> NullGfxDevice_c::CreateIndexBuffer(const GfxBufferDesc_s& desc) {
    return Keep<GfxBuffer_c>(new NullBuffer_c(desc));
}
GfxRef<GfxBuffer_c> NullGfxDevice_c::CreateConstantBuffer(const GfxBufferDesc_s& desc) {
    return Keep<GfxBuffer_c>(new NullBuffer_c(desc));
}
GfxRef<VertexDeclaration_c> NullGfxDevice_c::CreateVertexDeclarationObject() {
    return Keep<VertexDeclaration_c>(new VertexDeclaration_c());
}

}  // namespace orm

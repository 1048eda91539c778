/*
 * Implements the OpenGL objects behind the device: buffers, read-back pixel buffers, depth
 * surfaces, sampler setups shared by description, frame buffers with multisample resolve, shader
 * bindings, vertex arrays and timer queries. Most hold a GL name made lazily by Realize or
 * Prepare, and only on the thread recorded by SetGlThread. Off that thread they keep CPU-side data
 * or hand back the name they already have, and the GL work happens later when the object is used
 * on the rendering thread. A buffer keeps a CPU copy until it is realised, then drops it unless
 * its usage is 4. Each live sampler setup holds one sampler-pool block until its last reference
 * goes.
 */
#include "engine/gfx/gl/gl_objects.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/gfx/compiled_shader.h"
#include "engine/gfx/gfx_device.h"

namespace orm {
namespace {

// A default-constructed id equals no running thread, so before SetGlThread or after ClearGlThread
// every IsGlThread check fails and all GL work is deferred.
std::thread::id g_glThread;

// Destroying GL names is only legal on the GL thread while its context lives;
// elsewhere, or after the device is gone, the name is left for the context to
// free at teardown (a rare path: objects normally die on the thread that
// renders with them, before the device).
template <typename Fn>
void OnGlThread(Fn&& fn) {
    if (IsGlThread()) fn();
}

}  // namespace

bool IsGlThread() { return std::this_thread::get_id() == g_glThread; }
void SetGlThread() { g_glThread = std::this_thread::get_id(); }
void ClearGlThread() { g_glThread = std::thread::id(); }

// Maps a vertex semantic and index to a fixed attribute location. Position always gets 0, colour 3
// or 4, and texcoord 7 to 15. Example: texcoord index 2 gives 9, and index 12 clamps to 15, which
// is also the location every unknown semantic gets.
u32 GlAttributeLocation(u32 semantic, u32 index) {
    switch (semantic) {
        case kSemanticPosition:
            return std::min<u32>(index, 0u);
        case kSemanticNormal:
            return 1;
        case kSemanticTangent:
            return 2;
        case kSemanticColour:
            return 3 + std::min<u32>(index, 1u);
        case kSemanticBlendIndices:
            return 5;
        case kSemanticBlendWeight:
            return 6;
        case kSemanticTexcoord:
            return 7 + std::min<u32>(index, 8u);
        default:
            return 15;
    }
}

// ---- buffers

GlBuffer_c::GlBuffer_c(const GfxBufferDesc_s& desc) : m_type(desc.type), m_usage(desc.usage), m_size(desc.size) {
    // The CPU copy is zero-filled to the full size first, so a description with no data, or with
    // fewer meaningful bytes, still uploads defined contents.
    m_cpu.assign(desc.size, 0);
    if (desc.data && desc.size) std::memcpy(m_cpu.data(), desc.data, desc.size);
    m_dirty = true;
    Charge();
    // Off the GL thread the buffer stays CPU-only, and the first Realize on the GL thread creates
    // and fills it.
    if (IsGlThread()) Realize();
}

GlBuffer_c::~GlBuffer_c() {
    OnGlThread([&] {
        if (m_name) glDeleteBuffers(1, &m_name);
    });
}

GLuint GlBuffer_c::Realize() {
    if (!IsGlThread()) return m_name;
    if (!m_name) {
        glCreateBuffers(1, &m_name);
        // Immutable buffers get their contents once; all others can be written.
        const GLbitfield flags = m_usage == 0 ? 0 : (GL_DYNAMIC_STORAGE_BIT | GL_MAP_WRITE_BIT | GL_MAP_READ_BIT);
        // Storage is never created with size zero (at least one byte), because zero-sized buffer
        // storage is a GL error. Flags of 0 make the storage immutable after this initial fill.
        glNamedBufferStorage(m_name, std::max<u32>(m_size, 1), m_cpu.empty() ? nullptr : m_cpu.data(), flags);
        m_dirty = false;
        // After upload the CPU copy is released for every usage except 4, and Charge runs again
        // with the smaller footprint. Later writes then check for an empty copy to pick the direct
        // GL path.
        if (m_usage != 4) std::vector<u8>().swap(m_cpu);
        Charge();
    } else if (m_dirty) {
        // A realised buffer that was written off-thread uploads its whole CPU copy, not just the
        // changed range.
        glNamedBufferSubData(m_name, 0, m_size, m_cpu.data());
        m_dirty = false;
    }
    return m_name;
}

void* GlBuffer_c::Lock(u32 mode, u32 offset, u32 size) {
    // The offset is checked before computing m_size - offset, so the subtraction cannot wrap.
    // Example: with size 100, offset 90 and size 20, the check is 20 > 10, so the lock is refused.
    // A size of 0 passes and means "to the end".
    if (offset > m_size || size > m_size - offset || m_mapped) return nullptr;
    NoteWrite();
    if (size == 0) size = m_size - offset;
    // Maps GL storage directly only on the GL thread and for writable usage. Immutable buffers,
    // and any call from another thread, take the CPU-copy path below.
    if (IsGlThread() && Realize() && m_usage != 0) {
        GLbitfield access = 0;
        switch (mode) {
            case kLockRead:
                access = GL_MAP_READ_BIT;
                break;
            case kLockWrite:
                access = GL_MAP_WRITE_BIT;
                break;
            case kLockReadWrite:
                access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
                break;
            case kLockWriteDiscard:
                access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
                break;
            case kLockWriteNoOverwrite:
                access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
                break;
            default:
                // An unrecognised lock mode maps read-only.
                access = GL_MAP_READ_BIT;
        }
        void* p = glMapNamedBufferRange(m_name, offset, size, access);
        m_mapped = p != nullptr;
        return p;
    }
    // Off the GL thread: write into the CPU copy, uploaded at the next bind.
    if (m_usage == 0 && m_name) return nullptr;
    // Realize may have dropped the copy, so it is regrown to full size and charged again before a
    // pointer into it is handed out.
    if (m_cpu.size() < m_size) {
        m_cpu.resize(m_size, 0);
        Charge();
    }
    m_mapped = true;
    // The range is remembered so Unlock can upload just the locked bytes. m_lockSize already has a
    // size of 0 expanded to the rest of the buffer.
    m_lockOffset = offset;
    m_lockSize = size;
    return m_cpu.data() + offset;
}

void GlBuffer_c::Update(const void* data, u32 offset, u32 size) {
    if (!data || offset > m_size || size > m_size - offset || m_mapped) return;
    NoteWrite();
    // Data goes straight to GL only when no CPU copy is held, so a kept copy never drifts from the
    // GL storage. Every other case is handed to the base class.
    if (IsGlThread() && m_usage != 0 && Realize() && m_cpu.empty()) {
        glNamedBufferSubData(m_name, offset, size, data);
        return;
    }
    GfxBuffer_c::Update(data, offset, size);
}

void GlBuffer_c::Unlock() {
    if (!m_mapped) return;
    m_mapped = false;
    // This condition matches the mapping branch of Lock: a GL-mapped range is unmapped, and a
    // CPU-copy lock continues below.
    if (IsGlThread() && m_name && m_usage != 0 && m_cpu.empty()) {
        glUnmapNamedBuffer(m_name);
        return;
    }
    // If the buffer has no GL name yet, or this is not the GL thread, the dirty flag leaves the
    // upload to the next Realize, which sends the whole copy.
    m_dirty = true;
    if (IsGlThread() && m_name) {
        glNamedBufferSubData(m_name, m_lockOffset, m_lockSize, m_cpu.data() + m_lockOffset);
        m_dirty = false;
    }
}

GlPixelBuffer_c::~GlPixelBuffer_c() {
    OnGlThread([&] {
        if (m_name) glDeleteBuffers(1, &m_name);
    });
}

void GlPixelBuffer_c::ReadFrom(i32 x, i32 y, i32 w, i32 h) {
    if (!IsGlThread() || w <= 0 || h <= 0) return;
    // Reads RGBA8, four bytes per pixel. Example: 640 by 480 gives 1,228,800 bytes. Storage is
    // reallocated only when this size changes.
    const u32 size = static_cast<u32>(w) * static_cast<u32>(h) * 4;
    if (!m_name) glCreateBuffers(1, &m_name);
    if (size != m_size) {
        glNamedBufferData(m_name, size, nullptr, GL_STREAM_READ);
        m_size = size;
        m_charge.Set(size);
    }
    m_width = w;
    m_height = h;
    m_pitch = static_cast<u32>(w) * 4;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_name);
    // An alignment of 1 packs rows tightly, so the pitch is exactly w * 4 with no row padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Frame buffers keep row 0 at the top, so rows come out top first.
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Unbinding matters because, while a pixel-pack buffer is bound, other glReadPixels calls
    // would treat their pointer as an offset into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

void* GlPixelBuffer_c::Lock(u32 mode, u32 offset, u32 size) {
    (void)mode;
    if (!m_name || !IsGlThread() || offset > m_size) return nullptr;
    (void)size;
    // Mode and size are ignored: the whole buffer is mapped read-only, and the offset is applied
    // to the returned pointer.
    auto* p = static_cast<u8*>(glMapNamedBufferRange(m_name, 0, m_size, GL_MAP_READ_BIT));
    return p ? p + offset : nullptr;
}

void GlPixelBuffer_c::Unlock() {
    if (m_name && IsGlThread()) glUnmapNamedBuffer(m_name);
}

bool GlSupportsSamples(GLenum internal, u32 samples) {
    // One sample is always reported as supported, even with no format and off the GL thread.
    // Example: a request for 4 with reported counts {8, 4, 2} returns true.
    if (samples == 1) return true;
    if (!internal || !IsGlThread()) return false;
    GLint n = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    if (n <= 0) return false;
    std::vector<GLint> counts(static_cast<size_t>(n));
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, internal, GL_SAMPLES, n, counts.data());
    return std::find(counts.begin(), counts.end(), static_cast<GLint>(samples)) != counts.end();
}

GLenum GlDepthFormat(u32 format) {
    // Format 36 gets stencil-only storage, formats 37 to 40 go through the general format table,
    // and anything else falls back to combined 24-bit depth with 8-bit stencil.
    if (format == 36) return GL_STENCIL_INDEX8;
    return format >= 37 && format <= 40 ? GlInternalFormat(format) : GL_DEPTH24_STENCIL8;
}

// ---- surfaces

bool GlDepthStencilSurface_c::Create(const DepthSurfaceDesc_s& desc) {
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return false;
    GfxRef<Texture_c> texture = device->CreateTexture();
    // Sample mode 1 becomes 2 samples, mode 2 becomes 4, and any other value becomes 1.
    const u32 samples = desc.sampleMode == 1 ? 2 : desc.sampleMode == 2 ? 4 : 1;
    auto* gl = static_cast<GlTexture_c*>(texture.Get());
    if (!gl || !gl->CreateSurface(desc.width, desc.height, desc.format, GlDepthFormat(desc.format), samples))
        return false;
    return SetTexture(texture.Get());
}

// ---- samplers

GlSamplerSetup_c::Key_s GlSamplerSetup_c::KeyOf(const TextureBinding_s& desc) {
    // Only these fields identify a setup. Two bindings that agree on them share one GL sampler and
    // one pool block.
    Key_s key{};
    key.address[0] = desc.addressU;
    key.address[1] = desc.addressV;
    key.address[2] = desc.addressW;
    key.filter[0] = desc.magFilter;
    key.filter[1] = desc.minFilter;
    key.filter[2] = desc.mipFilter;
    key.maxAnisotropy = desc.maxAnisotropy;
    const float floats[7] = {desc.borderColour[0], desc.borderColour[1], desc.borderColour[2], desc.borderColour[3],
                             desc.mipLodBias,      desc.minLod,          desc.maxLod};
    std::memcpy(key.floats, floats, sizeof floats);
    return key;
}

GlSamplerSetup_c::~GlSamplerSetup_c() {
    OnGlThread([&] {
        if (m_name) glDeleteSamplers(1, &m_name);
    });
    // Returns the sampler-pool block that the takeBlock call in Acquire took for this setup.
    GlReturnStateBlock(kPoolSampler);
}

std::shared_ptr<GlSamplerSetup_c> GlSamplerSetups_c::Acquire(const TextureBinding_s& desc,
                                                             const std::function<bool()>& takeBlock) {
    const GlSamplerSetup_c::Key_s key = GlSamplerSetup_c::KeyOf(desc);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_setups.find(key);
    // A setup still alive is reused without taking another pool block. An expired entry falls
    // through and is replaced below.
    if (found != m_setups.end())
        if (std::shared_ptr<GlSamplerSetup_c> setup = found->second.lock()) return setup;
    // When the pool is exhausted, null is returned and the table is left unchanged.
    if (!takeBlock()) return nullptr;
    // The last user of a setup takes its entry out of the table (unless a new
    // setup of the same key has replaced it meanwhile).
    std::weak_ptr<GlSamplerSetups_c> owner = weak_from_this();
    // The deleter holds only a weak reference to the table, so a setup that outlives the table
    // still frees itself. It erases the entry only if that entry has expired.
    std::shared_ptr<GlSamplerSetup_c> setup(new GlSamplerSetup_c(desc), [owner, key](GlSamplerSetup_c* gone) {
        if (std::shared_ptr<GlSamplerSetups_c> setups = owner.lock()) {
            std::lock_guard<std::mutex> lock(setups->m_mutex);
            auto entry = setups->m_setups.find(key);
            if (entry != setups->m_setups.end() && entry->second.expired()) setups->m_setups.erase(entry);
        }
        delete gone;
    });
    m_setups[key] = setup;
    return setup;
}

size_t GlSamplerSetups_c::GetCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_setups.size();
}

GLuint GlSamplerSetup_c::Realize() {
    // The GL sampler is built once, on the first Realize on the GL thread. Off that thread the
    // call returns 0 until then.
    if (m_name || !IsGlThread()) return m_name;
    glCreateSamplers(1, &m_name);
    auto wrap = [](u32 mode) -> GLint {
        switch (mode) {
            // Address mode 0 repeats, 2 clamps to the border colour, and every other value clamps
            // to the edge.
            case 0:
                return GL_REPEAT;
            case 2:
                return GL_CLAMP_TO_BORDER;
            default:
                return GL_CLAMP_TO_EDGE;
        }
    };
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_S, wrap(m_desc.addressU));
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_T, wrap(m_desc.addressV));
    glSamplerParameteri(m_name, GL_TEXTURE_WRAP_R, wrap(m_desc.addressW));
    // A filter value of 2 means linear and any other value means point. Example: min 2 with mip 1
    // gives GL_LINEAR_MIPMAP_NEAREST.
    const bool minLinear = m_desc.minFilter == 2;
    const bool mipLinear = m_desc.mipFilter == 2;
    glSamplerParameteri(m_name, GL_TEXTURE_MAG_FILTER, m_desc.magFilter == 2 ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(m_name, GL_TEXTURE_MIN_FILTER,
                        minLinear ? (mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                                  : (mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST));
    glSamplerParameterfv(m_name, GL_TEXTURE_BORDER_COLOR, m_desc.borderColour);
    glSamplerParameterf(m_name, GL_TEXTURE_LOD_BIAS, m_desc.mipLodBias);
    glSamplerParameterf(m_name, GL_TEXTURE_MIN_LOD, m_desc.minLod);
    glSamplerParameterf(m_name, GL_TEXTURE_MAX_LOD, m_desc.maxLod);
    // The filter is always one of the eight point/linear ones, so the maximum
    // anisotropy, kept in the description, never applies.
    return m_name;
}

// ---- frame buffers

GlFrameBuffer_c::GlFrameBuffer_c(const FrameBufferDesc_s& desc) : FrameBuffer_c(desc), m_sampleMode(desc.sampleMode) {
    // A multisampled depth surface decides the sample mode.
    if (auto* depth = desc.depth ? static_cast<GlTexture_c*>(desc.depth->GetTexture()) : nullptr) {
        // A depth texture with 2 samples forces sample mode 1, and one with 4 forces mode 2,
        // whatever the description asked for.
        if (depth->GetSamples() == 2) m_sampleMode = 1;
        if (depth->GetSamples() == 4) m_sampleMode = 2;
    }
    // Off the GL thread, preparation waits for the first GetTargetCount, GetColourTexture or
    // Realize call on the GL thread.
    if (IsGlThread()) Prepare();
}

GlFrameBuffer_c::~GlFrameBuffer_c() {
    OnGlThread([&] {
        if (m_name) glDeleteFramebuffers(1, &m_name);
        if (m_resolveName) glDeleteFramebuffers(1, &m_resolveName);
    });
}

GfxRef<FrameBuffer_c> GlFrameBuffer_c::MakeWindow(u32 width, u32 height, u32 colourFormat, u32 depthFormat) {
    FrameBufferDesc_s desc;
    // These surfaces carry only size and format, with no texture. With m_window set, Realize
    // returns name 0, which is GL's default (window) frame buffer.
    GfxRef<ColourSurface_c> colour(new GlColourSurface_c());
    colour->width = width;
    colour->height = height;
    colour->format = colourFormat;
    desc.colour[0] = colour;
    if (depthFormat) {
        GfxRef<DepthStencilSurface_c> depth(new GlDepthStencilSurface_c());
        depth->width = width;
        depth->height = height;
        depth->format = depthFormat;
        desc.depth = depth;
    }
    auto* window = new GlFrameBuffer_c(desc);
    window->m_window = true;
    window->m_prepared = true;
    window->m_targetCount = 1;
    return GfxRef<FrameBuffer_c>(window);
}

void GlFrameBuffer_c::Prepare() {
    if (m_prepared || !IsGlThread()) return;
    m_prepared = true;
    GfxDevice_c* device = GetGfxDevice();
    for (u32 i = 0; i < 4; ++i) {
        auto* surface = static_cast<GlTexture_c*>(m_desc.colour[i] ? m_desc.colour[i]->GetTexture() : nullptr);
        if (!surface) continue;
        // Single-sampled targets need no extra texture. The count is one past the highest colour
        // slot present, so gaps below it are kept.
        if (m_sampleMode == 0) {
            m_targetCount = i + 1;
            continue;
        }
        // With no device, or if the multisampled texture cannot be made, the slot is skipped. A
        // lower slot can then set the final count.
        GfxRef<Texture_c> multisampled = device ? device->CreateTexture() : nullptr;
        auto* ms = static_cast<GlTexture_c*>(multisampled.Get());
        if (!ms || !ms->CreateSurface(surface->width, surface->height, surface->format, surface->GetInternalFormat(),
                                      m_sampleMode == 1 ? 2 : 4))
            continue;  // left out of the target count
        Target& t = m_targets[i];
        t.multisampled = multisampled;
        t.format = surface->format;
        // A target with a resolve flag is resolved into the surface's own texture. Without one,
        // the multisampled texture itself is what GetColourTexture hands out.
        if (m_desc.resolve[i])
            t.resolve = surface;
        else
            t.readable = multisampled;
        m_targetCount = i + 1;
    }
}

Texture_c* GlFrameBuffer_c::GetColourTexture(int target) {
    Prepare();
    return target >= 0 && target < 4 ? m_targets[target].readable.Get() : nullptr;
}

u32 GlFrameBuffer_c::GetTargetCount() {
    Prepare();
    return m_targetCount;
}

u32 GlFrameBuffer_c::GetWidth() const {
    if (m_desc.colour[0]) return m_desc.colour[0]->width;
    return m_desc.depth ? m_desc.depth->width : 0;
}

u32 GlFrameBuffer_c::GetHeight() const {
    if (m_desc.colour[0]) return m_desc.colour[0]->height;
    return m_desc.depth ? m_desc.depth->height : 0;
}

GLuint GlFrameBuffer_c::Realize() {
    if (m_name || m_window || !IsGlThread()) return m_name;
    Prepare();
    glCreateFramebuffers(1, &m_name);
    GLenum drawBuffers[4];
    for (u32 i = 0; i < 4; ++i) {
        drawBuffers[i] = GL_NONE;
        // Slots at or above the target count, and empty slots, stay GL_NONE in the draw-buffer
        // list, so fragment outputs keep their index.
        if (i >= m_targetCount) continue;
        Texture_c* texture = m_sampleMode ? m_targets[i].multisampled.Get()
                                          : (m_desc.colour[i] ? m_desc.colour[i]->GetTexture() : nullptr);
        if (!texture) continue;
        glNamedFramebufferTexture(m_name, GL_COLOR_ATTACHMENT0 + i, static_cast<GlTexture_c*>(texture)->Realize(), 0);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
    }
    // A frame buffer with no colour targets (depth only) still passes one GL_NONE entry and gets
    // no read buffer.
    glNamedFramebufferDrawBuffers(m_name, m_targetCount ? static_cast<GLsizei>(m_targetCount) : 1, drawBuffers);
    if (m_targetCount) glNamedFramebufferReadBuffer(m_name, GL_COLOR_ATTACHMENT0);
    if (m_desc.depth) {
        auto* tex = static_cast<GlTexture_c*>(m_desc.depth->GetTexture());
        if (tex) {
            const GLenum f = tex->GetInternalFormat();
            // The attachment point follows the texture's internal format: stencil-only, combined
            // depth-stencil, or plain depth.
            const GLenum attachment = f == GL_STENCIL_INDEX8                                    ? GL_STENCIL_ATTACHMENT
                                      : (f == GL_DEPTH24_STENCIL8 || f == GL_DEPTH32F_STENCIL8) ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                                                : GL_DEPTH_ATTACHMENT;
            glNamedFramebufferTexture(m_name, attachment, tex->Realize(), 0);
        }
    }
    return m_name;
}

void GlFrameBuffer_c::Resolve() {
    if (!m_sampleMode || !IsGlThread() || !Realize()) return;
    for (u32 i = 0; i < m_targetCount; ++i) {
        auto* destination = static_cast<GlTexture_c*>(m_targets[i].resolve.Get());
        if (!destination || !m_targets[i].multisampled) continue;
        // A single helper frame buffer is made once and re-pointed at each destination texture in
        // turn.
        if (!m_resolveName) {
            glCreateFramebuffers(1, &m_resolveName);
            glNamedFramebufferDrawBuffer(m_resolveName, GL_COLOR_ATTACHMENT0);
        }
        glNamedFramebufferTexture(m_resolveName, GL_COLOR_ATTACHMENT0, destination->Realize(), 0);
        glNamedFramebufferReadBuffer(m_name, GL_COLOR_ATTACHMENT0 + i);
        const GLint w = static_cast<GLint>(destination->width), h = static_cast<GLint>(destination->height);
        // The blit uses the destination's size, since the multisampled texture was created at the
        // surface's size.
        glBlitNamedFramebuffer(m_name, m_resolveName, 0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    glNamedFramebufferReadBuffer(m_name, m_targetCount ? GL_COLOR_ATTACHMENT0 : GL_NONE);
}

// ---- pipeline states

void GlPipelineBindings_s::Build(Shader_c* shader, const GfxRef<SamplerState_c> (&samplerStates)[16],
                                 const GfxRef<GfxBuffer_c> (&constantBuffers)[16]) {
    auto* compiled = dynamic_cast<CompiledShader_c*>(shader);
    if (!compiled) return;
    // Takes as many sampler states as the shader declares, up to 16, in slot order.
    const size_t n = std::min<size_t>(compiled->GetSamplerNameHashes().size(), 16);
    samplers.assign(samplerStates, samplerStates + n);
    // Entry 0 of constantBuffers always feeds the shader's default slot, and the others shift up
    // by one. Example: with the default slot at 2 and four layouts, the result is cb1, cb2, cb0,
    // cb4. The cap of 15 keeps i + 1 within the 16 entries.
    const size_t m = std::min<size_t>(compiled->GetConstantBufferLayouts()->size(), 15);
    buffers.resize(m);
    for (size_t i = 0; i < m; ++i)
        buffers[i] = static_cast<i32>(i) == compiled->GetDefaultSlot() ? constantBuffers[0] : constantBuffers[i + 1];
}

GlVertexState_c::GlVertexState_c(const VertexStateDesc_s& desc) : shader(desc.shader), declaration(desc.declaration) {
    bindings.Build(desc.shader.Get(), desc.samplers, desc.constantBuffers);
}

GlPixelState_c::GlPixelState_c(const PixelStateDesc_s& desc) : shader(desc.shader), blend(desc.blend) {
    bindings.Build(desc.shader.Get(), desc.samplers, desc.constantBuffers);
}

// ---- vertex arrays

GlVertexArray_c::~GlVertexArray_c() {
    OnGlThread([&] {
        if (m_name) glDeleteVertexArrays(1, &m_name);
    });
}

GLuint GlVertexArray_c::Realize() {
    if (m_name || !IsGlThread()) return m_name;
    glCreateVertexArrays(1, &m_name);
    VertexDeclaration_c* decl = m_desc.declaration.Get();
    if (!decl) return m_name;
    // Each stream's buffer is bound at offset 0 with the stride the declaration gives for that
    // stream.
    for (u32 s = 0; s < VertexDeclaration_c::kMaxStreams; ++s) {
        auto* buffer = static_cast<GlBuffer_c*>(m_desc.buffers[s].Get());
        if (buffer) glVertexArrayVertexBuffer(m_name, s, buffer->Realize(), 0, static_cast<GLsizei>(decl->GetStride(s)));
    }
    for (u32 i = 0; i < decl->GetElementCount(); ++i) {
        const VertexElement_s& e = decl->GetElement(static_cast<int>(i));
        // A negative semantic index is treated as 0.
        const u32 loc = GlAttributeLocation(e.semantic, static_cast<u32>(std::max(e.semanticIndex, 0)));
        glEnableVertexArrayAttrib(m_name, loc);
        glVertexArrayAttribBinding(m_name, loc, e.stream);
        switch (e.kind) {
            case kComponentFloat32:
                glVertexArrayAttribFormat(m_name, loc, static_cast<GLint>(e.count), GL_FLOAT, GL_FALSE, e.offset);
                break;
            case kComponentFloat16:
                glVertexArrayAttribFormat(m_name, loc, static_cast<GLint>(e.count), GL_HALF_FLOAT, GL_FALSE, e.offset);
                break;
            // Byte kinds always use four components, whatever count the element gives. UNorm8 is
            // normalised to floats, and UInt8 stays integer.
            case kComponentUNorm8:
                glVertexArrayAttribFormat(m_name, loc, 4, GL_UNSIGNED_BYTE, GL_TRUE, e.offset);
                break;
            case kComponentUInt8:
                glVertexArrayAttribIFormat(m_name, loc, 4, GL_UNSIGNED_BYTE, e.offset);
                break;
            case kComponentSInt32:
                glVertexArrayAttribIFormat(m_name, loc, static_cast<GLint>(e.count), GL_INT, e.offset);
                break;
            default:
                // An element of unknown kind leaves its location disabled.
                glDisableVertexArrayAttrib(m_name, loc);
                break;
        }
        // The divisor is set on the stream's binding, so it applies to every attribute read from
        // that stream.
        if (e.stepRate) glVertexArrayBindingDivisor(m_name, e.stream, e.stepRate);
    }
    return m_name;
}

// ---- queries

GlTimeQuery_c::~GlTimeQuery_c() {
    OnGlThread([&] {
        if (m_queries[0]) glDeleteQueries(2, m_queries);
    });
}

void GlTimeQuery_c::Begin() {
    if (!IsGlThread()) return;
    // Both timestamp queries are created together on first use and reused by later Begin calls.
    if (!m_queries[0]) glCreateQueries(GL_TIMESTAMP, 2, m_queries);
    glQueryCounter(m_queries[0], GL_TIMESTAMP);
    m_begun = true;
    // A new Begin clears the ended flag, so GetResult fails until the matching End.
    m_ended = false;
}

void GlTimeQuery_c::End() {
    if (!IsGlThread() || !m_begun) return;
    glQueryCounter(m_queries[1], GL_TIMESTAMP);
    m_ended = true;
}

int GlTimeQuery_c::GetResult(u64* start, u64* end, u64* frequency) {
    if (!m_ended || !IsGlThread()) return kFailed;
    GLint available = 0;
    // Only the end timestamp is checked for availability. If the start is not ready yet, the
    // GL_QUERY_RESULT read below waits for it.
    glGetQueryObjectiv(m_queries[1], GL_QUERY_RESULT_AVAILABLE, &available);
    if (!available) return kNotReady;
    GLuint64 t0 = 0, t1 = 0;
    glGetQueryObjectui64v(m_queries[0], GL_QUERY_RESULT, &t0);
    glGetQueryObjectui64v(m_queries[1], GL_QUERY_RESULT, &t1);
    if (start) *start = t0;
    if (end) *end = t1;
    if (frequency) *frequency = 1000000000ull;  // GL timestamps are nanoseconds
    return kReady;
}

}  // namespace orm

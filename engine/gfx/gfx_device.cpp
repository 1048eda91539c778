/*
 * Base device: the last one constructed becomes the global device returned by GetGfxDevice, and it
 * supplies fallback factories a back end can override. Vertex declarations are cached in an
 * open-addressed hash table keyed by Fnv1Hash of the element array, probed in triangular steps
 * over a power-of-two capacity, with removed entries left as tombstones until a grow rehashes the
 * live ones. Both lookup forms build a full element key, then LookupDeclaration finds or inserts
 * an entry and asks the back end for the declaration object; RemoveVertexDeclaration tombstones
 * the entry holding a given object. Shader programs are reused through the pixel shader's program
 * list.
 */
#include "engine/gfx/gfx_device.h"

#include <cstring>

#include "engine/core/fnv.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/shader.h"

namespace orm {
namespace {

// Set by each constructor, cleared only by the destructor of the device it points to.
GfxDevice_c* g_device = nullptr;

using Cache = VertexDeclarationCache_s;

bool SameKey(const Cache::Entry& e, u32 state, u32 count, const VertexElement_s* key) {
    // State and count must match before the first count elements are compared byte for byte.
    return e.state == state && e.count == count &&
           std::memcmp(e.elements, key, sizeof(VertexElement_s) * count) == 0;
}

// Probes for the key: the index of an equal entry, or of the slot an insert
// should use (the first deleted entry passed, else the empty one ending the
// probe). `found` tells which.
u32 Probe(const Cache& c, u32 state, u32 count, const VertexElement_s* key, bool* found) {
    // capacity is 64 or a doubling of it from Grow, so the mask replaces a modulo; Probe runs only
    // on a nonzero capacity.
    const u32 mask = c.capacity - 1;
    u32 index = state & mask;
    u32 firstDeleted = Cache::kEmpty;
    for (u32 n = 0; n < c.capacity; ++n) {
        const Cache::Entry& e = c.entries[index];
        if (e.state == Cache::kEmpty) break;
        if (e.state == Cache::kDeleted) {
            if (firstDeleted == Cache::kEmpty) firstDeleted = index;
        } else if (SameKey(e, state, count, key)) {
            *found = true;
            return index;
        }
        // Triangular steps: from index 6 the probe visits 7, 9, 12, 16; with a power-of-two
        // capacity this reaches every slot within capacity steps.
        index = (index + n + 1) & mask;
    }
    *found = false;
    // A tombstone passed on the way is preferred, so inserts refill deleted slots instead of
    // lengthening chains.
    return firstDeleted != Cache::kEmpty ? firstDeleted : index;
}

void Grow(Cache& c) {
    // An empty cache starts at 64 slots; 64 grows to 128, 128 to 256.
    const u32 newCapacity = c.capacity ? c.capacity * 2 : 64;
    Cache::Entry* old = c.entries;
    const u32 oldCapacity = c.capacity;
    c.entries = new Cache::Entry[newCapacity];
    c.capacity = newCapacity;
    for (u32 i = 0; i < oldCapacity; ++i) {
        const Cache::Entry& e = old[i];
        if (e.state == Cache::kEmpty || e.state == Cache::kDeleted) continue;
        bool found = false;
        const u32 slot = Probe(c, e.state, e.count, e.elements, &found);
        // The new table holds no tombstones or duplicates, so each probe ends on an empty slot and
        // found is not needed.
        c.entries[slot] = e;
    }
    delete[] old;
    // Tombstones are gone after the rehash, so the occupied count drops to the live count.
    c.used = c.live;
}

}  // namespace

GfxDevice_c* GetGfxDevice() { return g_device; }

GfxDevice_c::GfxDevice_c() {
    g_device = this;
    Register(false);
}

GfxDevice_c::~GfxDevice_c() {
    delete[] m_declCache.entries;
    m_declCache = {};
    // A device constructed later keeps the global.
    if (g_device == this) g_device = nullptr;
    m_immediateContext = nullptr;
    delete m_display;
    m_display = nullptr;
}

GfxRef<BlendState_c> GfxDevice_c::CreateBlendStates(const BlendStateDesc_s& desc, u32 targetCount) {
    (void)targetCount;
    // The two factories call each other in the base; a back end supplies one.
    if (m_inBlendFallback) return nullptr;
    m_inBlendFallback = true;
    GfxRef<BlendState_c> result = CreateBlendState(desc);
    m_inBlendFallback = false;
    return result;
}

GfxRef<BlendState_c> GfxDevice_c::CreateBlendState(const BlendStateDesc_s& desc) {
    if (m_inBlendFallback) return nullptr;
    m_inBlendFallback = true;
    GfxRef<BlendState_c> result = CreateBlendStates(desc, 1);
    m_inBlendFallback = false;
    return result;
}

// Types outside the four known ones yield null.
GfxRef<GfxBuffer_c> GfxDevice_c::CreateBuffer(const GfxBufferDesc_s& desc) {
    switch (desc.type) {
        case kBufferVertex:
            return CreateVertexBuffer(desc);
        case kBufferIndex:
            return CreateIndexBuffer(desc);
        case kBufferConstant:
            return CreateConstantBuffer(desc);
        case kBufferPixel:
            return CreatePixelBuffer(desc);
        default:
            return nullptr;
    }
}

GfxRef<GfxBuffer_c> GfxDevice_c::CreatePixelBuffer(const GfxBufferDesc_s& desc) {
    (void)desc;
    // The description is ignored; the buffer starts with no texture, so its Lock returns null.
    return GfxRef<GfxBuffer_c>(new NullPixelBuffer_c());
}

GfxRef<VertexDeclaration_c> GfxDevice_c::GetVertexDeclaration(u32 count, const VertexElementShort_s* elements) {
    // More than kMaxElements elements yield null instead of a declaration.
    if (count > VertexDeclaration_c::kMaxElements) return nullptr;
    VertexElement_s key[VertexDeclaration_c::kMaxElements];
    for (u32 i = 0; i < count; ++i) {
        // Only semantic, stream, kind, count and stepRate are copied; other fields of each key
        // element are not set here, and entries past count are not hashed.
        key[i].semantic = elements[i].semantic;
        key[i].stream = elements[i].stream;
        key[i].kind = elements[i].kind;
        key[i].count = elements[i].count;
        key[i].stepRate = elements[i].stepRate;
    }
    return LookupDeclaration(count, key);
}

GfxRef<VertexDeclaration_c> GfxDevice_c::GetVertexDeclarationForFormat(u32 count, const VertexElement_s* elements) {
    if (count > VertexDeclaration_c::kMaxElements) return nullptr;
    VertexElement_s key[VertexDeclaration_c::kMaxElements];
    for (u32 i = 0; i < count; ++i) key[i] = elements[i];
    return LookupDeclaration(count, key);
}

GfxRef<VertexDeclaration_c> GfxDevice_c::LookupDeclaration(u32 count, const VertexElement_s* key) {
    Cache& c = m_declCache;
    const u32 hash = Fnv1Hash(key, static_cast<u32>(sizeof(VertexElement_s) * count));
    // The full hash is kept in the entry while the probe key is state, the hash with bit 1
    // cleared.
    const u32 state = hash & ~2u;
    u32 slot = 0;
    bool found = false;
    // An empty table skips the probe; found stays false.
    if (c.capacity) {
        slot = Probe(c, state, count, key, &found);
        if (found) return GfxRef<VertexDeclaration_c>(c.entries[slot].declaration);
    }
    // reuse holds while fewer than two thirds of the slots are occupied (live or tombstone), and
    // the same threshold forces a grow otherwise: at capacity 64 the probed slot is kept up to 42
    // used, and an insert finding 43 used grows to 128 and probes again.
    const bool reuse = c.capacity && c.used * 3 < c.capacity * 2;
    if (!reuse) {
        if (c.capacity == 0 || c.used * 6 >= c.capacity * 4) Grow(c);
        slot = Probe(c, state, count, key, &found);
    }
    Cache::Entry& e = c.entries[slot];
    // Filling a tombstone does not raise used, since it was already counted; live rises either
    // way.
    if (e.state == Cache::kEmpty) ++c.used;
    e.hash = hash;
    e.state = state;
    e.count = count;
    // Elements past count are reset to default values.
    for (u32 i = 0; i < VertexDeclaration_c::kMaxElements; ++i) e.elements[i] = i < count ? key[i] : VertexElement_s{};
    ++c.live;

    GfxRef<VertexDeclaration_c> decl = CreateVertexDeclarationObject();
    if (decl) {
        for (u32 i = 0; i < count; ++i)
            decl->AddElement(key[i].stream, key[i].semantic, key[i].kind, key[i].count, key[i].stepRate,
                             key[i].semanticIndex);
        decl->Finish();
    }
    // The entry may have moved if creating the declaration touched the cache.
    bool again = false;
    // After the re-probe a null declaration turns the entry into a tombstone, so a later lookup
    // retries creation; if the entry is no longer found, the result is returned uncached.
    const u32 at = Probe(c, state, count, key, &again);
    if (again) {
        if (decl)
            c.entries[at].declaration = decl.Get();
        else {
            c.entries[at].state = Cache::kDeleted;
            c.entries[at].count = 0;
            --c.live;
        }
    }
    return decl;
}

void GfxDevice_c::RemoveVertexDeclaration(VertexDeclaration_c* declaration) {
    Cache& c = m_declCache;
    // A linear scan by object pointer; only the first match is tombstoned, and used is unchanged
    // so the slot still counts toward the grow threshold.
    for (u32 i = 0; i < c.capacity; ++i) {
        Cache::Entry& e = c.entries[i];
        if (e.state == Cache::kEmpty || e.state == Cache::kDeleted || e.declaration != declaration) continue;
        e = Cache::Entry{};
        e.state = Cache::kDeleted;
        --c.live;
        return;
    }
}

GfxRef<ShaderProgram_c> GfxDevice_c::GetShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader) {
    // An existing program is found only through the pixel shader's list; with a null pixel shader
    // a new program is always created.
    if (pixelShader)
        for (ShaderProgram_c* program : pixelShader->GetPrograms())
            if (program->GetVertexShader() == vertexShader) return GfxRef<ShaderProgram_c>(program);
    return CreateShaderProgram(vertexShader, pixelShader);
}

GfxRef<ShaderProgram_c> GfxDevice_c::CreateShaderProgram(Shader_c* vertexShader, Shader_c* pixelShader) {
    GfxRef<ShaderProgram_c> program(new ShaderProgram_c(vertexShader, pixelShader));
    // Each program created here has its constant buffers built before it is returned.
    program->BuildConstantBuffers();
    return program;
}

GfxRef<ShaderProgram_c> GfxDevice_c::LoadShaderProgram(const char* vertexName, const char* pixelName) {
    // A shader that fails to load is passed on as null.
    GfxRef<Shader_c> vs = LoadVertexShader(vertexName);
    GfxRef<Shader_c> ps = LoadPixelShader(pixelName);
    return GetShaderProgram(vs.Get(), ps.Get());
}

GfxRef<VertexArray_c> GfxDevice_c::CreateSingleStreamVertexArray(VertexDeclaration_c* declaration,
                                                                  GfxBuffer_c* const* buffers, u32 bufferCount) {
    VertexArrayDesc_s desc;
    desc.declaration = declaration;
    // Buffers past kMaxStreams are ignored.
    for (u32 i = 0; i < bufferCount && i < VertexDeclaration_c::kMaxStreams; ++i) desc.buffers[i] = buffers[i];
    return CreateVertexArray(desc);
}

GfxRef<VertexState_c> GfxDevice_c::CreateVertexState(const VertexStateDesc_s& desc) {
    // The base versions return null-object implementations built from the description.
    return GfxRef<VertexState_c>(new NullVertexState_c(desc));
}

GfxRef<PixelState_c> GfxDevice_c::CreatePixelState(const PixelStateDesc_s& desc) {
    return GfxRef<PixelState_c>(new NullPixelState_c(desc));
}

GfxRef<DrawCall_c> GfxDevice_c::CreateDrawCall(const DrawCallDesc_s& desc) {
    return GfxRef<DrawCall_c>(new NullDrawCall_c(desc));
}

}  // namespace orm

/*
 * Implements the base command context that back ends derive from. Frame begin and end go through
 * the global device's display. Vertex and pixel state objects of the null back end are unpacked
 * into per-slot calls on the thread's current GfxContext_c. Strips, fans and quads are rewritten
 * as indexed lists over 16-bit index buffers, which are generated once per kind and cached in
 * m_generated. Buffer copies and staged locks are built from the buffers' own Lock, Unlock and
 * Update.
 */
#include "engine/gfx/gfx_device_context.h"

#include <algorithm>
#include <cstring>

#include "engine/core/per_thread_record.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"

namespace orm {

// Null on any thread where no context has been made current.
GfxDeviceContext_c* GetCurrentGfxDeviceContext() { return GetPerThreadRecord().gfxDeviceContext; }

// The slot is cleared only if it still names this object, so destroying a context leaves another
// one current on that thread untouched.
GfxDeviceContext_c::~GfxDeviceContext_c() {
    PerThreadRecord& record = GetPerThreadRecord();
    if (record.gfxDeviceContext == this) record.gfxDeviceContext = nullptr;
}

// Fails when there is no device or the device has no display; in that case no frame begins.
bool GfxDeviceContext_c::BeginFrame() {
    GfxDevice_c* device = GetGfxDevice();
    GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display) return false;
    display->FrameBeginHook();
    return true;
}

// Returns what Present returns, or 0 when there is no device or display.
int GfxDeviceContext_c::EndFrame() {
    GfxDevice_c* device = GetGfxDevice();
    GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    return display ? display->Present() : 0;
}

// Only NullVertexState_c objects are understood; any other state type, or the lack of a current
// context, makes this a no-op. All 16 slots from 0 are rebound, not just the ones the state
// filled.
void GfxDeviceContext_c::SetVertexState(VertexState_c* state) {
    auto* s = dynamic_cast<NullVertexState_c*>(state);
    GfxContext_c* ctx = GetCurrentGfxContext();
    if (!s || !ctx) return;
    SamplerState_c* samplers[16];
    for (int i = 0; i < 16; ++i) samplers[i] = s->GetDesc().samplers[i].Get();
    ctx->SetVertexTextures(0, 16, samplers);
}

// Same as SetVertexState, but the state's blend state is bound before the 16 pixel samplers.
void GfxDeviceContext_c::SetPixelState(PixelState_c* state) {
    auto* s = dynamic_cast<NullPixelState_c*>(state);
    GfxContext_c* ctx = GetCurrentGfxContext();
    if (!s || !ctx) return;
    ctx->SetBlendState(s->GetDesc().blend.Get());
    SamplerState_c* samplers[16];
    for (int i = 0; i < 16; ++i) samplers[i] = s->GetDesc().samplers[i].Get();
    ctx->SetPixelTextures(0, 16, samplers);
}

// The cached buffer of a kind is reused whenever it holds enough indices. Otherwise capacity
// starts at 4096 and doubles until it covers the request, e.g. 5000 gives 8192, and the buffer is
// rebuilt whole.
GfxBuffer_c* GfxDeviceContext_c::GetGeneratedIndices(IndexKind_e kind, u32 indexCount) {
    Generated& g = m_generated[kind];
    if (g.buffer && g.capacity >= indexCount) return g.buffer.Get();
    u32 capacity = 4096;
    while (capacity < indexCount) capacity *= 2;
    std::vector<u16> indices(capacity, 0);
    switch (kind) {
        case kQuadList:
            // Quad q covers vertices 4q..4q+3 as triangles (v,v+1,v+2) and (v,v+2,v+3). Capacity
            // is not a multiple of 6, so the tail stays zero: 4096 gives 682 quads, 4092 indices,
            // then 4 zeros.
            for (u32 q = 0; q < capacity / 6; ++q) {
                const u16 v = static_cast<u16>(q * 4);
                u16* o = &indices[q * 6];
                o[0] = v, o[1] = v + 1, o[2] = v + 2, o[3] = v, o[4] = v + 2, o[5] = v + 3;
            }
            break;
        case kFan:
            // Triangle i is (0, i+1, i+2), so every triangle shares index 0; Draw passes the fan's
            // first vertex as base vertex, which makes it the hub.
            for (u32 i = 0; i < capacity / 3; ++i) {
                indices[i * 3] = 0;
                indices[i * 3 + 1] = static_cast<u16>(i + 1);
                indices[i * 3 + 2] = static_cast<u16>(i + 2);
            }
            break;
        case kLinePairs:
            // Pair i is (i, i+1), which turns a line strip into a line list.
            for (u32 i = 0; i < capacity / 2; ++i) {
                indices[i * 2] = static_cast<u16>(i);
                indices[i * 2 + 1] = static_cast<u16>(i + 1);
            }
            break;
        case kSequential:
            for (u32 i = 0; i < capacity; ++i) indices[i] = static_cast<u16>(i);
            break;
    }
    // If there is no device or creation fails, null is returned and the old cache entry is kept,
    // so the next call tries again.
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return nullptr;
    GfxBufferDesc_s desc;
    // Byte size is capacity * 2 because each index is a u16.
    desc.Init(kBufferIndex, 0, capacity * 2, indices.data());
    GfxRef<GfxBuffer_c> buffer = device->CreateBuffer(desc);
    if (!buffer) return nullptr;
    g.buffer = buffer;
    g.capacity = capacity;
    return g.buffer.Get();
}

// The result is bound even when it is null, which leaves no index buffer bound.
void GfxDeviceContext_c::BindGeneratedIndices(IndexKind_e kind, u32 indexCount) {
    GfxBuffer_c* buffer = GetGeneratedIndices(kind, indexCount);
    if (GfxContext_c* ctx = GetCurrentGfxContext()) ctx->SetIndexBuffer(buffer);
}

void GfxDeviceContext_c::Draw(u32 primitive, u32 first, u32 count) {
    switch (primitive) {
        case kPrimLineStrip: {
            // A strip of fewer than 2 vertices has no line.
            if (count < 2) return;
            // A strip of count vertices has count-1 lines of 2 indices each: count 4 gives 6.
            // `first` goes in as base vertex because the pair indices start at 0.
            const u32 n = 2 * count - 2;
            BindGeneratedIndices(kLinePairs, n);
            DrawIndexed(kPrimLineList, 0, n, static_cast<i32>(first));
            return;
        }
        case kPrimTriangleFan: {
            // A fan of fewer than 3 vertices has no triangle.
            if (count < 3) return;
            // A fan of count vertices has count-2 triangles: count 5 gives 9 indices.
            const u32 n = 3 * count - 6;
            BindGeneratedIndices(kFan, n);
            DrawIndexed(kPrimTriangleList, 0, n, static_cast<i32>(first));
            return;
        }
        case kPrimQuads: {
            // Whole quads only; leftover vertices are dropped. Example: first 8, count 12 starts
            // at index 12, draws 18 indices and needs a buffer of 30.
            if (u64(first) + count < 65536) {
                BindGeneratedIndices(kQuadList, 6 * (first / 4) + 6 * (count / 4));
                DrawIndexed(kPrimTriangleList, 6 * (first / 4), 6 * (count / 4), 0);
                return;
            }
            // Larger ranges are drawn in chunks of 65536 vertices, each chunk using base vertex
            // `first` so the u16 index values stay in range. One full chunk is 16384 quads, which
            // is 98304 indices, the amount bound here.
            BindGeneratedIndices(kQuadList, 98304);
            while (count > 0) {
                const u32 chunk = std::min<u32>(count, 65536);
                // A chunk of fewer than 4 vertices holds no quad and draws nothing.
                if (chunk / 4) DrawIndexed(kPrimTriangleList, 0, 6 * (chunk / 4), static_cast<i32>(first));
                first += chunk;
                count -= chunk;
            }
            return;
        }
        default:
            // Identity indices let `first` act as the first index, so the buffer must hold first +
            // count.
            BindGeneratedIndices(kSequential, first + count);
            DrawIndexed(primitive, first, count, 0);
            return;
    }
}

// Only quads are rewritten here, through the same arithmetic as Draw's small path and with no
// chunking. Strips and fans reach DrawIndexedInstanced with their primitive unchanged.
void GfxDeviceContext_c::DrawInstanced(u32 primitive, u32 first, u32 count, u32 firstInstance, u32 instanceCount) {
    if (primitive == kPrimQuads) {
        BindGeneratedIndices(kQuadList, 6 * (first / 4) + 6 * (count / 4));
        DrawIndexedInstanced(kPrimTriangleList, 6 * (first / 4), 6 * (count / 4), firstInstance, instanceCount);
        return;
    }
    BindGeneratedIndices(kSequential, first + count);
    DrawIndexedInstanced(primitive, first, count, firstInstance, instanceCount);
}

// Without an index buffer the call goes through Draw, which may bind generated indices. With one,
// its first, count and base vertex are used as given.
void GfxDeviceContext_c::ExecuteDrawCall(DrawCall_c* call) {
    const DrawCallDesc_s* d = call ? call->GetDesc() : nullptr;
    GfxContext_c* ctx = GetCurrentGfxContext();
    if (!d || !ctx) return;
    ctx->SetVertexArray(d->vertexArray.Get());
    if (!d->indexBuffer) {
        Draw(d->primitive, d->first, d->count);
        return;
    }
    ctx->SetIndexBuffer(d->indexBuffer.Get());
    DrawIndexed(d->primitive, d->first, d->count, d->baseVertex);
}

void* GfxDeviceContext_c::LockBuffer(GfxBuffer_c* buffer, u32 mode, u32 offset, u32 size) {
    return buffer ? buffer->Lock(mode, offset, size) : nullptr;
}

void GfxDeviceContext_c::UnlockBuffer(GfxBuffer_c* buffer) {
    if (buffer) buffer->Unlock();
}

void GfxDeviceContext_c::UpdateBuffer(GfxBuffer_c* buffer, const void* data, u32 offset, u32 size) {
    if (buffer) buffer->Update(data, offset, size);
}

// The source is locked for reading and the destination with write-discard, and the smaller of the
// two sizes is copied. If either lock fails nothing is copied, but each lock that succeeded is
// still undone.
void GfxDeviceContext_c::CopyBuffer(GfxBuffer_c* dst, GfxBuffer_c* src) {
    if (!dst || !src) return;
    const u32 size = src->GetSize();
    const void* from = LockBuffer(src, kLockRead, 0, size);
    void* to = LockBuffer(dst, kLockWriteDiscard, 0, size);
    if (from && to) std::memcpy(to, from, std::min(size, dst->GetSize()));
    if (to) UnlockBuffer(dst);
    if (from) UnlockBuffer(src);
}

// Only one staged lock exists at a time: a new call replaces the buffer, offset and size. The
// scratch bytes grow and never shrink, and the returned pointer is invalidated by a later
// StagingLock that grows them.
void* GfxDeviceContext_c::StagingLock(GfxBuffer_c* buffer, u32 offset, u32 size) {
    m_stagingBuffer = buffer;
    if (m_staging.size() < size) m_staging.resize(size);
    m_stagingOffset = offset;
    m_stagingSize = size;
    return m_staging.data();
}

// Unlocking a buffer other than the staged one does nothing. Moving the reference out empties
// m_stagingBuffer before the upload, so a second unlock is a no-op.
void GfxDeviceContext_c::StagingUnlock(GfxBuffer_c* buffer) {
    if (!m_stagingBuffer || m_stagingBuffer.Get() != buffer) return;
    GfxRef<GfxBuffer_c> held = std::move(m_stagingBuffer);
    held->Update(m_staging.data(), m_stagingOffset, m_stagingSize);
}

}  // namespace orm

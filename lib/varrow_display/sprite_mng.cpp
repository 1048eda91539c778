/*
 * Keeps a manager's drawables in registration order and, each draw, turns them into sorted
 * per-pass lists, then draws one pass through a shared quad buffer. Without the frustum check,
 * visible drawables sit in a flat list. With it, they are spread over a grid of cells: moved
 * drawables are re-celled, and only cells under the current view are collected. Refresh runs the
 * pending compactions, grid updates and rebuilds that the flags ask for, so Add, Remove and
 * visibility changes only mark work. The quad buffer is one global published by InitSharedBuffers
 * and withdrawn by ReleaseSharedBuffers. It stages vertices on the CPU and uploads and draws them
 * whenever the bound state changes.
 */
#include "lib/varrow_display/sprite_mng.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "script/lib/gmLibHelpers.h"

namespace plexa2d {
namespace {

// g_publishedBuffer is null before InitSharedBuffers and after ReleaseSharedBuffers; DrawPass then
// draws without flushing any quads.
SharedQuadBuffer g_sharedBuffer;
SharedQuadBuffer* g_publishedBuffer = nullptr;
// Shared by every manager: SetCurrentPass writes it and Draw draws only this pass.
i32 g_currentPass = 0;

constexpr u32 kProjectionNameId = 0x07027D72u;

// Byte fields from low to high are first column, first row, end column and end row, with both ends
// exclusive; each value must fit in 8 bits, which the clamp to 64 in CellCoordinate keeps. Pack(2,
// 3, 5, 7) is 0x07050302.
u32 Pack(u32 c0, u32 r0, u32 c1, u32 r1) { return c0 | r0 << 8 | c1 << 16 | r1 << 24; }
u32 FirstCol(u32 cells) { return cells & 0xFF; }
u32 FirstRow(u32 cells) { return cells >> 8 & 0xFF; }
u32 EndCol(u32 cells) { return cells >> 16 & 0xFF; }
u32 EndRow(u32 cells) { return cells >> 24; }

// A world coordinate in cells: not above 0 (NaN too) gives 0, not below 64 gives 64.
f32 CellCoordinate(f32 v) {
    const f32 s = v * SpriteMng::kCellScale;
    if (!(s > 0.0f)) return 0.0f;
    return s < 64.0f ? s : 64.0f;
}

// Minimums are floored and maximums ceiled, so a box that covers part of a cell includes it: x
// from 1.5 to 3.2 cells gives columns 1 up to 4, that is cells 1, 2 and 3.
u32 CellsOf(f32 minX, f32 minY, f32 maxX, f32 maxY) {
    return Pack(u32(std::floor(CellCoordinate(minX))), u32(std::floor(CellCoordinate(minY))),
                u32(std::ceil(CellCoordinate(maxX))), u32(std::ceil(CellCoordinate(maxY))));
}

// Half-open ranges, so boxes that only share an edge (end column 3 against first column 3) do not
// overlap, and an empty range overlaps nothing.
bool Overlap(u32 a, u32 b) {
    return FirstCol(a) < EndCol(b) && FirstRow(a) < EndRow(b) && FirstCol(b) < EndCol(a) && FirstRow(b) < EndRow(a);
}

// Clears the first slot holding d; false when none does.
bool ClearSlot(std::vector<DrawableObject*>& list, const DrawableObject* d) {
    // The slot is nulled, not erased, so the slots stored in other drawables stay right until the
    // list is compacted.
    const auto it = std::find(list.begin(), list.end(), d);
    if (it == list.end()) return false;
    *it = nullptr;
    return true;
}

// The same, trying the slot the drawable was last put in first.
bool ClearSlot(std::vector<DrawableObject*>& list, const DrawableObject* d, u32 hint) {
    // The hint can be stale after the list is rebuilt or reordered; the linear search then still
    // finds the drawable.
    if (hint < list.size() && list[hint] == d) {
        list[hint] = nullptr;
        return true;
    }
    return ClearSlot(list, d);
}

// Run after RemoveNulls has shifted entries, so the stored slots hit again on the next removal.
void NoteRegisteredSlots(const std::vector<DrawableObject*>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->registeredSlot = u32(i);
}

void NoteVisibleSlots(const std::vector<DrawableObject*>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) list[i]->visibleSlot = u32(i);
}

void PushVisible(std::vector<DrawableObject*>& list, DrawableObject* d) {
    d->visibleSlot = u32(list.size());
    list.push_back(d);
}

void RemoveNulls(std::vector<DrawableObject*>& list) { list.erase(std::remove(list.begin(), list.end(), nullptr), list.end()); }

// Priority fills the upper 32 bits and order the lower, so priority decides first and order breaks
// ties: priority 2 with order 5 sorts after priority 1 with order 1000.
u64 SortKey(const DrawableObject* d) { return u64(d->priority) << 32 | d->order; }

}  // namespace

// b holds minX, minY, maxX and maxY.
u32 GridCellsOfBounds(const f32 b[4]) { return CellsOf(b[0], b[1], b[2], b[3]); }

// --- shared quad buffer -----------------------------------------------------------

void SharedQuadBuffer::Init(u32 quads, tyx::VramManager* manager) {
    capacity = quads;
    vram = manager;
    // The layout is built once and kept across later Init calls; its five attributes are four
    // components each, at 16-byte steps inside one kVertexBytes stride, and the enabled mask holds
    // exactly their slot bits.
    if (!layout) {
        layout = new tyx::VertexArraySpec();
        const i32 slots[5] = {0, 3, 15, 8, 10};
        u32 mask = 0;
        for (i32 i = 0; i < 5; ++i) {
            tyx::VertexAttribute& a = layout->Attribute(slots[i]);
            a.count = 4;
            a.type = 0;
            a.declType = 0;
            a.stride = i32(kVertexBytes);
            a.offset = i * 16;
            mask |= 1u << slots[i];
        }
        layout->SetEnabledMask(mask);
    }
    for (Half& h : halves) Resize(h, capacity);
    // Staging holds four vertices per quad.
    std::vector<SpriteVertex>(size_t(capacity) * 4).swap(staging);
    half = cursor = pending = drawnThisFrame = firstPending = 0;
    // All ones differs from most frame counters, so the first BeginFrameIfNew starts a frame and
    // flips the half.
    lastFrame = 0xFFFFFFFFu;
}

void SharedQuadBuffer::Resize(Half& h, u32 quads) {
    common::StrongHandle<tyx::VramBufferRef0> buffer(new tyx::VramBufferRef0());
    // Usage 4: the render layer's dynamic buffer, rewritten every frame. The
    // buffer it replaces stays with the device until the draws made from it
    // this frame are done.
    buffer->CreateDeviceBuffer(quads * 4 * kVertexBytes, nullptr, 4);
    h.binding = tyx::VertexArrayBinding(layout.Get(), buffer.Get(), 0);
    h.quads = quads;
}

// Drops both halves' bindings, the staging memory and the handles, leaving capacity at zero.
void SharedQuadBuffer::Release() {
    for (Half& h : halves) {
        h.binding = tyx::VertexArrayBinding();
        h.quads = 0;
    }
    std::vector<SpriteVertex>().swap(staging);
    layout.Release();
    vram.Release();
    capacity = 0;
}

// The half switches on each new frame, so a frame writes into the other buffer than the one the
// previous frame drew from. Later passes in the same frame keep the half and cursor and continue
// after them.
void SharedQuadBuffer::BeginFrameIfNew() {
    const u32 frame = framework::GetFrameCounter();
    if (frame == lastFrame) return;
    lastFrame = frame;
    half = 1 - half;
    cursor = firstPending = drawnThisFrame = pending = 0;
}

// Returns room for n quads in staging; the caller fills it before the next call, because staging
// may reallocate, and before Flush uploads it. Staging index 0 is device vertex firstPending.
SpriteVertex* SharedQuadBuffer::AllocQuads(u32 n) {
    if (n == 0 || n > kMaxRequest || !layout) return nullptr;
    const Half& h = halves[half];
    // cursor / 4 is the quads taken this frame; a half may grow up to kGrowLimit, or up to its own
    // size when that is larger.
    if (u64(cursor / 4) + n > std::max(h.quads, kGrowLimit)) {
        // Past the growth limit: draw what is pending with the state bound
        // now (it is theirs) and fill the half again from its start.
        Flush();
        cursor = firstPending = 0;
    }
    // The staging array grows by half again, so a frame of many small
    // requests copies it a few times only, without doubling its size.
    const size_t used = size_t(cursor - firstPending), needed = used + 4 * size_t(n);
    if (needed > staging.size()) {
        const size_t grown = std::max(needed, staging.size() + staging.size() / 2);
        staging.reserve(grown);
        staging.resize(grown);
    }
    SpriteVertex* out = staging.data() + used;
    cursor += 4 * n;
    pending += n;
    return out;
}

// Uploads the pending vertices at vertex offset firstPending and draws them as quads. Without a
// context, wrap or buffer, they are still counted as drawn, so the cursor moves on.
void SharedQuadBuffer::Flush() {
    if (pending == 0) return;
    Half& h = halves[half];
    // The device buffer takes the frame's quads so far, with an eighth more
    // for the frames that draw a little more (within the growth limit).
    const u32 frameQuads = cursor / 4;
    // With 800 quads this frame in a 600-quad half, the half becomes 900 quads if kGrowLimit
    // allows it. The new buffer is written only from firstPending on, since earlier quads were
    // already drawn from the old one.
    if (frameQuads > h.quads) Resize(h, std::max(frameQuads, std::min(frameQuads + frameQuads / 8, kGrowLimit)));
    tyx::VramBufferRef0* buffer = h.binding.GetBufferRef();
    orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext();
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (dc && wrap && buffer && buffer->GetBuffer()) {
        dc->UpdateBuffer(buffer->GetBuffer(), staging.data(), firstPending * kVertexBytes, pending * 4 * kVertexBytes);
        h.binding.Draw(*wrap, orm::kPrimQuads, firstPending, pending * 4);
    }
    drawnThisFrame += pending;
    // used becomes zero, so the next allocation refills staging from its start.
    firstPending = cursor;
    pending = 0;
}

SharedQuadBuffer* GetSharedQuadBuffer() { return g_publishedBuffer; }

// --- the manager ----------------------------------------------------------------------

SpriteMng::SpriteMng() {
    // One 64-byte constant variable at offset 0, which Draw fills with the top projection matrix;
    // without a device, no buffer is made and Draw skips the upload.
    orm::ConstantBufferVariable_s projection;
    projection.offset = 0;
    projection.classCode = 4;
    projection.size = 16;
    projection.nameHash = kProjectionNameId;
    m_layout.Set(0, &projection, 1, true, 64);
    if (orm::GfxDevice_c* device = orm::GetGfxDevice()) {
        orm::GfxBufferDesc_s desc;
        desc.Init(orm::kBufferConstant, 3, 64, nullptr);
        m_binding.buffer = device->CreateBuffer(desc);
    }
    m_binding.layout = &m_layout;
}

SpriteMng::~SpriteMng() {
    // Drawables hold the manager, so none is registered any more.
    m_binding.Clear();
}

// Tries the stored slot first, then searches the whole list.
bool SpriteMng::IsRegistered(const DrawableObject* d) const {
    if (d->registeredSlot < registered.size() && registered[d->registeredSlot] == d) return true;
    return std::find(registered.begin(), registered.end(), d) != registered.end();
}

// The new order is one past that of the last live registered drawable (order 7 gives 8), which
// keeps registration order as the tie-break in SortKey; if no live drawable remains, the drawable
// keeps its own order.
void SpriteMng::Add(DrawableObject* d) {
    for (auto it = registered.rbegin(); it != registered.rend(); ++it)
        if (*it) {
            d->order = (*it)->order + 1;
            break;
        }
    d->registeredSlot = u32(registered.size());
    registered.push_back(d);
    AddToVisibility(d);
}

// With the frustum check, invisible drawables are kept too, because visibility is tested again
// when the grid is collected. Gridded drawables get their cells later in UpdateGridCells.
void SpriteMng::AddToVisibility(DrawableObject* d) {
    if (flags & kFrustumCheck) {
        if (d->flags & DrawableObject::kUsesGrid)
            d->MarkTransformChanged();
        else
            ungridded.push_back(d);
        flags |= kDirty;
    } else if (d->IsVisible()) {
        PushVisible(visible, d);
        flags |= kDirty;
    }
}

void SpriteMng::Remove(DrawableObject* d) {
    // An unregistered drawable is ignored, so a second Remove does nothing; compaction waits for
    // Refresh.
    if (!ClearSlot(registered, d, d->registeredSlot)) return;
    flags |= kCompactRegistered;
    if (d->IsVisible()) {
        flags |= kDirty;
        // In frustum mode the visible list is rebuilt from the grid, so only kDirty is needed.
        if (!(flags & kFrustumCheck) && ClearSlot(visible, d, d->visibleSlot)) flags |= kCompactVisible;
    }
    if (flags & kFrustumCheck) {
        if (d->flags & DrawableObject::kUsesGrid) {
            RemoveFromCells(d, d->gridCells);
            // The nulled moved entry is skipped by UpdateGridCells.
            if (d->flags & DrawableObject::kInMovedList) ClearSlot(moved, d);
            d->flags &= ~u32(DrawableObject::kInMovedList);
        } else {
            ClearSlot(ungridded, d);
        }
    }
}

void SpriteMng::OnVisibilityChanged(DrawableObject* d, bool on) {
    // A detached drawable must never re-enter the lists it has left.
    if (!IsRegistered(d)) return;
    // In frustum mode visibility is read during collection, so only a rebuild is requested.
    if (!(flags & kFrustumCheck)) {
        if (on)
            PushVisible(visible, d);
        else if (ClearSlot(visible, d, d->visibleSlot))
            flags |= kCompactVisible;
    }
    flags |= kDirty;
}

void SpriteMng::SetFrustumCheck(bool on) {
    // Every structure is rebuilt from the registered list, so switching costs a pass over all
    // drawables.
    if (bool(flags & kFrustumCheck) == on) return;
    // The drawables move between the visible list and the grid structures.
    for (Cell& c : grid) c.items.clear();
    visible.clear();
    ungridded.clear();
    moved.clear();
    flags = on ? flags | kFrustumCheck : flags & ~u32(kFrustumCheck);
    // The grid is allocated on first enable and kept, emptied, while disabled.
    if (on && grid.empty()) grid.resize(size_t(kGridSize) * kGridSize);
    RemoveNulls(registered);
    NoteRegisteredSlots(registered);
    // Compaction is done here and ungridded is empty, so the deferred flags are cleared.
    flags &= ~u32(kCompactRegistered | kCompactVisible);
    for (DrawableObject* d : registered) {
        // All ones gives empty cell ranges, so the first UpdateGridCells removes nothing before
        // adding.
        d->gridCells = 0xFFFFFFFFu;
        d->flags &= ~u32(DrawableObject::kInMovedList);
        AddToVisibility(d);
    }
    flags |= kDirty;
}

void SpriteMng::RemoveFromCells(DrawableObject* d, u32 cells) {
    for (u32 r = FirstRow(cells); r < EndRow(cells) && r < u32(kGridSize); ++r)
        for (u32 c = FirstCol(cells); c < EndCol(cells) && c < u32(kGridSize); ++c) {
            std::vector<DrawableObject*>& items = grid[r * kGridSize + c].items;
            const auto it = std::find(items.begin(), items.end(), d);
            // Swap-with-last removal changes the order inside a cell, which sorting makes up for
            // later.
            if (it == items.end()) continue;
            *it = items.back();
            items.pop_back();
        }
}

void SpriteMng::AddToCells(DrawableObject* d, u32 cells) {
    for (u32 r = FirstRow(cells); r < EndRow(cells) && r < u32(kGridSize); ++r)
        for (u32 c = FirstCol(cells); c < EndCol(cells) && c < u32(kGridSize); ++c)
            grid[r * kGridSize + c].items.push_back(d);
}

void SpriteMng::CompactRegistered() {
    RemoveNulls(registered);
    NoteRegisteredSlots(registered);
    // Remove nulls ungridded entries too; moved is emptied by UpdateGridCells instead.
    RemoveNulls(ungridded);
}

void SpriteMng::CompactVisible() {
    RemoveNulls(visible);
    NoteVisibleSlots(visible);
}

// Reads the projection as a scale and a translation: p[0] = 2/800 with p[12] = -1 gives width 800,
// hw 400 and centre 400, so x runs from 0 to 800. The list is rebuilt only when the covered cells
// change.
void SpriteMng::ComputeViewCells() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    const f32* p = wrap->Projection().Top().matrix.m;
    const f32 sx = 2.0f / p[0], sy = 2.0f / p[5];
    const f32 hw = std::fabs(sx) * 0.5f, cx = p[12] * sx * -0.5f;
    const f32 hh = std::fabs(sy) * 0.5f, cy = p[13] * sy * -0.5f;
    const u32 cells = CellsOf(cx - hw, cy - hh, cx + hw, cy + hh);
    if (cells != viewCells) {
        viewCells = cells;
        flags |= kDirty;
    }
}

void SpriteMng::UpdateGridCells() {
    for (DrawableObject* d : moved) {
        if (!d) continue;
        // A later move puts it into the list again.
        d->flags &= ~u32(DrawableObject::kInMovedList);
        const u32 old = d->gridCells;
        d->ComputeGridCells();
        const u32 now = d->gridCells;
        if (now == old) continue;
        RemoveFromCells(d, old);
        AddToCells(d, now);
        // A move far from the view changes no visible set, so it causes no re-sort.
        if (Overlap(old, viewCells) || Overlap(now, viewCells)) flags |= kDirty;
    }
    moved.clear();
}

// Ungridded drawables come first; a drawable over several view cells is pushed once per cell, and
// the repeats are removed after sorting.
void SpriteMng::CollectVisibleFromGrid() {
    visible.clear();
    for (DrawableObject* d : ungridded)
        if (d && d->IsVisible()) visible.push_back(d);
    for (u32 r = FirstRow(viewCells); r < EndRow(viewCells) && r < u32(kGridSize); ++r)
        for (u32 c = FirstCol(viewCells); c < EndCol(viewCells) && c < u32(kGridSize); ++c)
            for (DrawableObject* d : grid[r * kGridSize + c].items)
                if (d->IsVisible()) visible.push_back(d);
}

// A stable ascending sort, whose descending result is its exact reverse, ties included.
void SpriteMng::SortVisible() {
    const size_t n = visible.size();
    if (n == 0) return;
    // Bottom-up merge sort: ties keep the left run first ascending and take the
    // right run first descending.
    const bool descending = flags & kSortDescending;
    std::vector<DrawableObject*> scratch(n);
    std::vector<DrawableObject*>* from = &visible;
    std::vector<DrawableObject*>* to = &scratch;
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                const u64 a = SortKey((*from)[i]), b = SortKey((*from)[j]);
                const bool left = descending ? a > b : a <= b;
                (*to)[k++] = left ? (*from)[i++] : (*from)[j++];
            }
            while (i < mid) (*to)[k++] = (*from)[i++];
            while (j < hi) (*to)[k++] = (*from)[j++];
        }
        std::swap(from, to);
    }
    // The sorted data ends in from; if that is scratch, the vectors are swapped.
    if (from != &visible) visible.swap(scratch);
    if (flags & kFrustumCheck) visible.erase(std::unique(visible.begin(), visible.end()), visible.end());
    NoteVisibleSlots(visible);
    // Depths follow sorted order from depthStart, with the step clamped to ±1000: start 0 and step
    // 0.5 give 0, 0.5 and 1.0. A positive step writes depth directly and marks only changed ones;
    // otherwise SetDepth is called for each.
    f32 d = depthStart;
    if (depthStep > 0.0f) {
        const f32 s = std::min(depthStep, 1000.0f);
        for (DrawableObject* o : visible) {
            if (o->depth != d) {
                o->depth = d;
                o->MarkTransformChanged();
            }
            d += s;
        }
    } else {
        const f32 s = std::max(depthStep, -1000.0f);
        for (DrawableObject* o : visible) {
            o->SetDepth(d);
            d += s;
        }
    }
}

void SpriteMng::BuildPassLists() {
    for (Pass& p : passes) p.entries.clear();
    for (DrawableObject* d : visible) {
        // Each drawable gives at most its first two infos; a pass takes an info when its filter is
        // -1 or equals the info's index.
        for (u32 i = 0; i < d->infoCount && i < 2; ++i) {
            BindableObject* info = d->infos[i].Get();
            if (!info || info->renderPass < 0 || info->renderPass >= kPasses) continue;
            Pass& p = passes[info->renderPass];
            if (p.infoFilter == -1 || p.infoFilter == i32(i)) p.entries.push_back({d, info, d->priority, i});
        }
    }
    // Entries follow the visible order, which is reversed for passes whose direction differs from
    // the manager's.
    const bool descending = flags & kSortDescending;
    for (Pass& p : passes)
        if (p.entries.size() >= 2 && bool(p.descending) != descending)
            std::reverse(p.entries.begin(), p.entries.end());
}

// Registered slots are fixed first; view cells are computed before the grid update, whose
// dirtiness tests overlap with them.
void SpriteMng::Refresh() {
    if (flags & kCompactRegistered) {
        CompactRegistered();
        flags &= ~u32(kCompactRegistered);
    }
    if (flags & kFrustumCheck) {
        ComputeViewCells();
        UpdateGridCells();
    }
    if (flags & kCompactVisible) {
        CompactVisible();
        flags &= ~u32(kCompactVisible);
    }
    if (flags & kDirty) {
        if (flags & kFrustumCheck) CollectVisibleFromGrid();
        SortVisible();
        BuildPassLists();
        flags &= ~u32(kDirty);
    }
}

void SpriteMng::SetCurrentPass(i32 pass) { g_currentPass = pass; }

// Uploads the current projection (64 bytes) on every call, refreshes, then draws the global
// current pass.
void SpriteMng::Draw() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext();
    if (wrap && dc && m_binding.buffer)
        dc->UpdateBuffer(m_binding.buffer.Get(), wrap->Projection().Top().matrix.m, 0, 64);
    Refresh();
    DrawPass(g_currentPass);
}

void SpriteMng::DrawPass(i32 passIndex) {
    if (passIndex < 0 || passIndex >= kPasses) return;
    const Pass& pass = passes[passIndex];
    if (pass.entries.empty()) return;
    SharedQuadBuffer* quads = g_publishedBuffer;
    if (quads) quads->BeginFrameIfNew();
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    i32 remembered[4];
    std::copy(pixelScissor, pixelScissor + 4, remembered);
    const bool scissor = (flags & kScissor) && wrap;
    // The rectangle's origin goes through the modelview-projection into NDC, then into viewport
    // pixels: NDC x 0 in an 800-wide viewport gives 400. The y is then lowered by the height.
    if (scissor) {
        const math::matrix m = wrap->ModelviewProjection();
        const f32 x = f32(scissorRect[0]), y = f32(scissorRect[1]);
        const f32 ndcX = m.m[0] * x + m.m[4] * y + m.m[12];
        const f32 ndcY = m.m[1] * x + m.m[5] * y + m.m[13];
        const tyx::GlRect& vp = wrap->GetViewport();
        // Converted saturating and taken wide: the rectangle and the viewport
        // are a script's ints.
        pixelScissor[0] = gmlib::SaturateToInt((ndcX + 1.0f) * f32(vp.width) * 0.5f);
        pixelScissor[1] = i32(std::clamp<i64>(
            i64(gmlib::SaturateToInt((ndcY + 1.0f) * f32(vp.height) * 0.5f)) - scissorRect[3], INT32_MIN, INT32_MAX));
        pixelScissor[2] = scissorRect[2];
        pixelScissor[3] = scissorRect[3];
        wrap->Scissor(pixelScissor[0], pixelScissor[1], pixelScissor[2], pixelScissor[3]);
    }
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) ctx->SetConstantBuffer(m_binding);
    DefaultBindableObject nothing;
    // Bind receives the previous object; an entry whose batchKey matches the one bound keeps the
    // binding and joins the same batch.
    BindableObject* bound = &nothing;
    for (size_t i = 0; i < pass.entries.size(); ++i) {
        const Entry e = pass.entries[i];
        if (!e.drawable->MatchesGroup(visibleGroup)) continue;
        if ((flags & kAlphaTest) && e.drawable->colour[3] < 0.000001f) continue;
        if (e.info->batchKey != bound->batchKey) {
            // Pending quads are drawn before rebinding, so they draw with the state they were
            // written under.
            if (quads) quads->Flush();
            e.info->Bind(bound);
            bound = e.info;
        }
        e.drawable->Draw(e.info, e.infoIndex);
    }
    // Draws the last batch before its state is unbound.
    if (quads) quads->Flush();
    bound->Unbind();
    // Restores default render state after the pass; the scissor goes back to the member values
    // held before it.
    if (wrap) {
        wrap->UseBlendStateObject(nullptr);
        wrap->UseDepthStencilStateObject(nullptr);
        wrap->Disable(31);
        wrap->Disable(tyx::kCapDepthTest);
        if (wrap->GetDepthStencilDesc().depthWrite != 1) wrap->EditDepthStencilDesc().depthWrite = 1;
        orm::RasterStateDesc_s& raster = wrap->EditRasterDesc();
        raster.fillMode = 2;
        raster.depthClip = 1;
        if (scissor) {
            std::copy(remembered, remembered + 4, pixelScissor);
            wrap->Scissor(pixelScissor[0], pixelScissor[1], pixelScissor[2], pixelScissor[3]);
        }
    }
}

void SpriteMng::InitSharedBuffers(u32 capacity, tyx::VramManager* vram) {
    // Each call registers the shutdown hook again.
    g_sharedBuffer.Init(capacity, vram);
    g_publishedBuffer = &g_sharedBuffer;
    // The buffer is a global: its device buffers go with the render layer at
    // the latest.
    tyx::AddRenderLayerShutdownHook(&SpriteMng::ReleaseSharedBuffers);
}

void SpriteMng::ReleaseSharedBuffers() {
    // Unpublished first, so no draw reaches the buffer while it is released.
    g_publishedBuffer = nullptr;
    g_sharedBuffer.Release();
}

}  // namespace plexa2d

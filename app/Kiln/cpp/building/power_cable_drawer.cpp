/*
 * Keeps cables in a vector of slots indexed by id, together with a stack of free ids and a doubly
 * linked list threaded through the slots' previous and next fields. AddCable takes the id on top
 * of the stack and appends that slot at the list's tail. RemoveCable unlinks the slot and pushes
 * its id back. DrawCables walks the list from m_first, so cables are drawn in the order they were
 * added. SamplePoints turns each spline into the points of one line strip, reusing m_points across
 * cables.
 */
#include "app/Kiln/cpp/building/power_cable_drawer.h"

#include <algorithm>

#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"

namespace kiln {

// Ids are pushed from 511 down to 0, so the top of the stack is 0 and the first cables get ids 0,
// 1, 2 in turn.
PowerCableDrawer::PowerCableDrawer() : m_slots(kInitialSlots) {
    m_freeIds.reserve(kInitialSlots);
    for (i32 id = kInitialSlots - 1; id >= 0; --id) m_freeIds.push_back(id);
}

// Appends the slot at the tail; when the list is empty (m_last is kEnd) the id also becomes the
// head. The slot must not already be linked.
void PowerCableDrawer::Link(i32 id) {
    CableSlot& slot = m_slots[size_t(id)];
    slot.previous = m_last;
    slot.next = kEnd;
    if (m_last == kEnd)
        m_first = id;
    else
        m_slots[size_t(m_last)].next = id;
    m_last = id;
}

void PowerCableDrawer::Unlink(i32 id) {
    CableSlot& slot = m_slots[size_t(id)];
    // A slot that was never linked, or was already unlinked, is left alone, which makes a second
    // Unlink harmless.
    if (slot.previous == kUnlinked) return;
    (slot.previous == kEnd ? m_first : m_slots[size_t(slot.previous)].next) = slot.next;
    (slot.next == kEnd ? m_last : m_slots[size_t(slot.next)].previous) = slot.previous;
    // Marking the slot kUnlinked is what lets the check above recognise it later.
    slot.previous = slot.next = kUnlinked;
}

i32 PowerCableDrawer::AddCable(varrow_misc::CatmullSpline* spline) {
    if (!spline) return -1;
    // With every id taken, the slots grow by kGrowth. From 512 slots, n is 544 and ids 543 down to
    // 512 are pushed, so 512 is handed out next. After Release the same path grows from 0 to 32
    // slots and restarts at id 0.
    if (m_freeIds.empty()) {
        const i32 n = GetSlotCount() + kGrowth;
        m_slots.resize(size_t(n));
        for (i32 id = n - 1; id >= n - kGrowth; --id) m_freeIds.push_back(id);
    }
    const i32 id = m_freeIds.back();
    m_freeIds.pop_back();
    m_slots[size_t(id)].spline = spline;
    // New and freed slots are both kUnlinked, so this Unlink changes nothing for them; it keeps
    // Link from running on a slot that is still in the list.
    Unlink(id);
    Link(id);
    return id;
}

void PowerCableDrawer::RemoveCable(i32 id) {
    // A slot without a spline is free, so this check also keeps the same id from being pushed onto
    // the free stack twice.
    if (id < 0 || id >= GetSlotCount() || !m_slots[size_t(id)].spline) return;
    Unlink(id);
    m_slots[size_t(id)].spline = nullptr;
    m_freeIds.push_back(id);
}

void PowerCableDrawer::Release() {
    m_first = m_last = kEnd;
    // Swapping with empty vectors frees their storage as well; m_points keeps its buffer.
    std::vector<i32>().swap(m_freeIds);
    std::vector<CableSlot>().swap(m_slots);
}

std::vector<i32> PowerCableDrawer::GetCableOrder() const {
    std::vector<i32> order;
    for (i32 id = m_first; id != kEnd; id = m_slots[size_t(id)].next) order.push_back(id);
    return order;
}

// Samples the spline every kSampleStep length units at time d / length, then adds the exact end.
// For a length of 40 the walk samples d = 0, 16 and 32 and stops when d reaches 40; the end point
// is then appended, giving four points. A null spline or a zero length gives the single point (0,
// 0), and the spline is not read.
void PowerCableDrawer::SamplePoints(const varrow_misc::CatmullSpline* spline, std::vector<f32>& points) {
    points.clear();
    auto put = [&](f32 x, f32 y) { points.insert(points.end(), {x, y, 0.0f, 1.0f}); };
    const f32 length = spline ? spline->totalLength : 0.0f;
    f32 d = 0.0f;
    // A length so great that the step no longer advances, or that would give
    // more samples than a cable is drawn through, ends the walk early.
    for (i32 samples = 0; length > d && samples < kMaxSamples; ++samples) {
        const math::v3 p = spline->PositionAtTime(d / length);
        put(p.x, p.y);
        const f32 next = std::min(d + kSampleStep, length);
        // Once d is so large that adding the step rounds back to d, the walk stops instead of
        // repeating the same sample.
        if (!(next > d)) break;
        d = next;
    }
    if (length > 0.0f) {
        // The exact end (d / length when the walk reached it).
        const math::v3 p = spline->PositionAtTime(1.0f);
        put(p.x, p.y);
    } else {
        put(0.0f, 0.0f);
    }
}

void PowerCableDrawer::DrawCables() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // With no cables or no GL wrapper, no colour or shader state is touched.
    if (m_first == kEnd || !wrap) return;
    wrap->SetColor(0.0f, 0.0f, 0.0f, 1.0f);
    tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet();
    if (set) {
        set->SetTextured(false);
        set->Begin();
    }
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(2);
    for (i32 id = m_first; id != kEnd; id = m_slots[size_t(id)].next) {
        SamplePoints(m_slots[size_t(id)].spline.Get(), m_points);
        // Each point is four floats, so the vertex count is the buffer size divided by 4.
        if (spec) spec->DrawArrays(*wrap, orm::kPrimLineStrip, u32(m_points.size() / 4), m_points.data());
    }
    // End is called only when Begin was.
    if (set) set->End();
}

}  // namespace kiln

// Power cables between buildings: Catmull-Rom splines kept under small integer
// ids and drawn each frame as black line strips sampled every 16 length units.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "lib/varrow_misc/maths/spline.h"

namespace kiln {

class PowerCableDrawer : public common::StrongHandledObject<PowerCableDrawer> {
public:
    static constexpr i32 kInitialSlots = 512;
    static constexpr i32 kGrowth = 32;
    // Spacing of the samples along a cable, in length units.
    static constexpr f32 kSampleStep = 16.0f;
    // Most samples one cable is drawn through (the end point comes on top).
    static constexpr i32 kMaxSamples = 1 << 16;

    struct CableSlot {
        i32 previous = kUnlinked;
        i32 next = kUnlinked;
        common::StrongHandle<varrow_misc::CatmullSpline> spline;
    };

    PowerCableDrawer();

    // The id the cable is kept under (the most recently freed one first, else
    // the lowest new one); -1 for a null spline.
    i32 AddCable(varrow_misc::CatmullSpline* spline);
    // Nothing for an id that holds no cable (out of range included).
    void RemoveCable(i32 id);
    void DrawCables();
    // Drops every cable, id and slot; the next AddCable starts from id 0.
    void Release();

    i32 GetSlotCount() const { return static_cast<i32>(m_slots.size()); }
    // The ids of the cables in drawing order.
    std::vector<i32> GetCableOrder() const;
    // The points a cable of this spline is drawn through (x, y, 0, 1 each).
    static void SamplePoints(const varrow_misc::CatmullSpline* spline, std::vector<f32>& points);

private:
    static constexpr i32 kUnlinked = -2;
    static constexpr i32 kEnd = -1;

    void Link(i32 id);
    void Unlink(i32 id);

    std::vector<i32> m_freeIds;
    std::vector<CableSlot> m_slots;
    i32 m_first = kEnd, m_last = kEnd;
    std::vector<f32> m_points;
};

}  // namespace kiln

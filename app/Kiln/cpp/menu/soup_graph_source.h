// The soup business's sales records: the program-wide recipe table (base
// price and chart colour of every recipe, by registration index) and sales
// sources, each a series of business periods ("segments") whose bowls are
// counted per recipe and priced when the segment closes. A source keeps at
// most 21 segments, dropping the oldest seven at a time, and carries its
// running total across the drop.
#pragma once
#include <deque>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/v4.h"

namespace kiln {

struct SoupRecipe {
    i32 basePrice = 0;
    math::v4 colour;
};

// The recipe table: grows only, for the whole run.
i32 AddSoupRecipe(i32 basePrice, const math::v4& colour);
i32 SoupRecipeCount();
// The recipe at an index; null outside the table.
const SoupRecipe* SoupRecipeAt(i32 index);

class SoupGraphSource : public common::StrongHandledObject<SoupGraphSource> {
public:
    static constexpr i32 kSegmentMax = 21;
    static constexpr i32 kSegmentRemoveUnit = 7;

    struct RecipeTally {
        i32 recipeIndex = -1;
        i32 count = 0;
        i32 extra = 0;
        i32 total = 0;
    };
    struct Segment {
        std::vector<RecipeTally> tallies;
        i32 subtotal = 0;
        i32 cumulativeTotal = 0;
        i32 number = 0;
    };

    SoupGraphSource() = default;

    void BeginSegment();
    // Ignored without a segment or for a recipe the newest segment has no tally of.
    void AddItem(i32 recipeIndex, i32 extraAmount);
    // Prices the newest segment's bowls; ignored without a segment.
    void EndSegment();

    void SetSoupPrice(i32 price) { m_soupPrice = price; }
    void SetPriceRate(f32 rate) { m_priceRate = rate; }
    void SetSegmentCount(i32 count) { m_segmentCounter = count; }

    i32 GetTotal() const;
    i32 GetSegmentNumberMin() const;
    i32 GetSegmentNumberMax() const;
    i32 GetSegmentSubtotalByNumber(i32 number) const;
    i32 GetSegmentSubtotalMax() const;

    // The unit price of a recipe under the current soup price and rate.
    i32 UnitPrice(i32 recipeIndex) const;

    i32 Revision() const { return m_revision; }
    i32 SegmentCount() const { return i32(m_segments.size()); }
    const Segment& SegmentAt(i32 position) const { return m_segments[size_t(position)]; }
    // The segment holding a number, null when it was dropped or not begun.
    const Segment* FindSegment(i32 number) const;
    bool IsOpen() const { return m_open; }

private:
    std::deque<Segment> m_segments;
    i32 m_segmentCounter = 0;
    bool m_open = false;
    i32 m_revision = 1;
    i32 m_soupPrice = -1;
    f32 m_priceRate = 0.0f;
    common::NativeCharge m_charge;  // the segments' tallies (native_memory.h)
};

}  // namespace kiln

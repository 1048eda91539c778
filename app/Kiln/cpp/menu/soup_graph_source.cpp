/*
 * Keeps the program-wide recipe table and runs each sales source's segment cycle. BeginSegment
 * opens a segment that has a tally per known recipe and carries the previous running total.
 * AddItem then tallies bowls into the newest segment at base price, and EndSegment reprices them
 * under the soup price and rate and adds the subtotal to the running total. Each change bumps the
 * source's revision counter, and all money arithmetic wraps in 32 bits.
 */
#include "app/Kiln/cpp/menu/soup_graph_source.h"

#include "engine/core/float_to_int.h"

namespace kiln {
namespace {

// A function-local static, so the table is built on first use whatever order other files
// initialise in.
std::vector<SoupRecipe>& Recipes() {
    static std::vector<SoupRecipe> recipes;
    return recipes;
}

// Money wraps in 32 bits as the stored totals do.
i32 Add(i32 a, i32 b) { return i32(u32(a) + u32(b)); }
i32 Mul(i32 a, i32 b) { return i32(u32(a) * u32(b)); }

}  // namespace

i32 AddSoupRecipe(i32 basePrice, const math::v4& colour) {
    Recipes().push_back({basePrice, colour});
    // The new recipe's index, as AddItem and UnitPrice take it; recipes are never removed, so an
    // index stays valid for the run.
    return i32(Recipes().size()) - 1;
}

i32 SoupRecipeCount() { return i32(Recipes().size()); }

const SoupRecipe* SoupRecipeAt(i32 index) {
    return index >= 0 && index < SoupRecipeCount() ? &Recipes()[size_t(index)] : nullptr;
}

void SoupGraphSource::BeginSegment() {
    m_segmentCounter = Add(m_segmentCounter, 1);
    const i32 carried = m_segments.empty() ? 0 : m_segments.back().cumulativeTotal;
    // At 21 segments the oldest seven go before the new one is pushed, so the source drops to 15
    // and grows to 21 again; the carried total was read first, so it survives the drop.
    if (i32(m_segments.size()) >= kSegmentMax)
        for (i32 i = 0; i < kSegmentRemoveUnit; ++i) m_segments.pop_front();
    Segment segment;
    // Sized to the recipes known now; a recipe added later has no tally here, so AddItem ignores
    // it for this segment.
    segment.tallies.resize(Recipes().size());
    segment.number = m_segmentCounter;
    segment.cumulativeTotal = carried;
    m_segments.push_back(std::move(segment));
    // Recounts every segment's tally capacity and reports it to the memory charge.
    u64 held = 0;
    for (const Segment& each : m_segments) held += common::CapacityBytes(each.tallies);
    m_charge.Set(held);
    m_revision = Add(m_revision, 1);
    m_open = true;
}

void SoupGraphSource::AddItem(i32 recipeIndex, i32 extraAmount) {
    if (m_segments.empty()) return;
    Segment& segment = m_segments.back();
    if (recipeIndex < 0 || recipeIndex >= i32(segment.tallies.size())) return;
    // A bowl counts as its base price plus the extra, e.g. base 300 with extra 50 adds 350;
    // EndSegment later replaces these provisional totals.
    const i32 amount = Add(extraAmount, Recipes()[size_t(recipeIndex)].basePrice);
    RecipeTally& tally = segment.tallies[size_t(recipeIndex)];
    tally.total = Add(tally.total, amount);
    tally.count = Add(tally.count, 1);
    tally.extra = Add(tally.extra, extraAmount);
    // Set on first use, so a tally that never got a bowl keeps index -1.
    tally.recipeIndex = recipeIndex;
    segment.subtotal = Add(segment.subtotal, amount);
    m_revision = Add(m_revision, 1);
}

i32 SoupGraphSource::UnitPrice(i32 recipeIndex) const {
    // A soup price of 0 or more overrides every recipe; otherwise base price times rate is
    // truncated and rounded up to a multiple of 5, e.g. base 300 at rate 1.23 gives 369, remainder
    // 4, so 370. With the default rate of 0 every price is 0, and an unknown recipe counts as base
    // 0.
    if (m_soupPrice >= 0) return m_soupPrice;
    const SoupRecipe* recipe = SoupRecipeAt(recipeIndex);
    const i32 p = orm::TruncateToInt(f64(f32(recipe ? recipe->basePrice : 0) * m_priceRate));
    const i32 r = p % 5;
    // Rounded up to the next multiple of 5 (wrapping at the top of the range).
    return r != 0 ? Add(p, 5 - r) : p;
}

void SoupGraphSource::EndSegment() {
    if (m_segments.empty()) return;
    Segment& segment = m_segments.back();
    // Rebuilt from scratch: each total becomes count times the current unit price plus the summed
    // extras, e.g. 3 bowls at 370 with 50 extra give 1160.
    segment.subtotal = 0;
    for (size_t i = 0; i < segment.tallies.size(); ++i) {
        RecipeTally& tally = segment.tallies[i];
        tally.total = Add(Mul(tally.count, UnitPrice(i32(i))), tally.extra);
        segment.subtotal = Add(segment.subtotal, tally.total);
    }
    // Only here does the running total grow, so an open segment still holds the carried total.
    segment.cumulativeTotal = Add(segment.cumulativeTotal, segment.subtotal);
    m_revision = Add(m_revision, 1);
    m_open = false;
}

// The newest segment's running total, 0 with no segments.
i32 SoupGraphSource::GetTotal() const { return m_segments.empty() ? 0 : m_segments.back().cumulativeTotal; }

i32 SoupGraphSource::GetSegmentNumberMin() const { return m_segments.empty() ? 0 : m_segments.front().number; }

i32 SoupGraphSource::GetSegmentNumberMax() const { return m_segments.empty() ? 0 : m_segments.back().number; }

const SoupGraphSource::Segment* SoupGraphSource::FindSegment(i32 number) const {
    if (m_segments.empty()) return nullptr;
    // The position is taken as the number minus the front's number, which holds while numbers rise
    // by one per BeginSegment; i64 keeps the difference from overflowing. E.g. front 8 and number
    // 10 give position 2.
    const i64 k = i64(number) - i64(m_segments.front().number);
    return k >= 0 && k < i64(m_segments.size()) ? &m_segments[size_t(k)] : nullptr;
}

i32 SoupGraphSource::GetSegmentSubtotalByNumber(i32 number) const {
    const Segment* segment = FindSegment(number);
    return segment ? segment->subtotal : 0;
}

i32 SoupGraphSource::GetSegmentSubtotalMax() const {
    // Starting below zero and clamping at 0 makes an empty source, or one whose subtotals are all
    // negative, report 0.
    i32 best = -1;
    for (const Segment& segment : m_segments)
        if (segment.subtotal > best) best = segment.subtotal;
    return best < 0 ? 0 : best;
}

}  // namespace kiln

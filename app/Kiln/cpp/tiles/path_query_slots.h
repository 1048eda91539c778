// A world's table of live path queries of one class, by slot index. A new
// query takes the lowest free slot (a new one at the end when none is free);
// two levels of free-slot bits find it in constant time. At most kMaxLive
// queries live in one table: a script that forgets to free its queries is
// stopped there instead of filling memory.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace kiln {

template <class Q>
class PathQuerySlots {
public:
    static constexpr i32 kWordBits = 64;
    static constexpr i32 kMaxLive = kWordBits * kWordBits;

    i32 Size() const { return i32(m_slots.size()); }
    i32 GetLiveCount() const { return m_live; }
    bool IsFull() const { return m_live >= kMaxLive; }

    // The query of a slot; null for a free slot or an index outside the table.
    Q* Get(i32 slot) const { return slot >= 0 && slot < Size() ? m_slots[size_t(slot)].Get() : nullptr; }

    // Keeps query (taking a reference) in the lowest free slot; -1, keeping
    // nothing, when the table is full.
    i32 Store(Q* query)
    {
        if (IsFull()) return -1;
        i32 slot;
        if (m_freeSummary) {
            const i32 word = __builtin_ctzll(m_freeSummary);
            const i32 bit = __builtin_ctzll(m_freeWords[word]);
            slot = word * kWordBits + bit;
            MarkUsed(slot);
            m_slots[size_t(slot)] = query;
        } else {
            slot = Size();
            m_slots.emplace_back(query);
        }
        ++m_live;
        return slot;
    }

    // Releases the slot's query; the slot becomes free. A free slot or an
    // index outside the table is left alone.
    void Free(i32 slot)
    {
        if (!Get(slot)) return;
        m_slots[size_t(slot)].Release();
        --m_live;
        const i32 word = slot / kWordBits;
        m_freeWords[word] |= u64(1) << (slot % kWordBits);
        m_freeSummary |= u64(1) << word;
    }

private:
    void MarkUsed(i32 slot)
    {
        const i32 word = slot / kWordBits;
        m_freeWords[word] &= ~(u64(1) << (slot % kWordBits));
        if (!m_freeWords[word]) m_freeSummary &= ~(u64(1) << word);
    }

    // The table never has more slots than kMaxLive: it grows only when every
    // slot holds a query.
    std::vector<common::StrongHandle<Q>> m_slots;
    u64 m_freeWords[kWordBits] = {};  // bit b of word w: slot w x 64 + b is free
    u64 m_freeSummary = 0;            // bit w: word w has a free slot
    i32 m_live = 0;
};

}  // namespace kiln

// Lists of tile object ids: the growable list scripts hold (and the world's
// highlight list), and a fixed list of up to N ids used as scratch when a
// change is passed on to the neighbours of an object.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"

namespace kiln {

class TileObjectIds : public common::StrongHandledObject<TileObjectIds> {
public:
    TileObjectIds() = default;
    ~TileObjectIds() override = default;

    void PushBack(u32 id)
    {
        m_ids.push_back(id);
        m_charge.Set(common::CapacityBytes(m_ids));
    }
    void Clear() { m_ids.clear(); }
    i32 Size() const { return i32(m_ids.size()); }
    u32 operator[](i32 i) const { return m_ids[size_t(i)]; }
    bool Contains(u32 id) const;
    const std::vector<u32>& GetIds() const { return m_ids; }

private:
    std::vector<u32> m_ids;
    common::NativeCharge m_charge;  // the ids (native_memory.h)
};

template <int N>
class TileObjectIdsFixed : public common::StrongHandledObject<TileObjectIdsFixed<N>> {
public:
    static constexpr int kCapacity = N;

    // False when the list is full.
    bool PushBack(u32 id)
    {
        if (m_count >= N) return false;
        m_ids[m_count++] = id;
        return true;
    }
    // Appends an id that is not listed yet.
    bool PushBackUnique(u32 id) { return Contains(id) || PushBack(id); }
    bool Contains(u32 id) const
    {
        for (i32 i = 0; i < m_count; ++i)
            if (m_ids[i] == id) return true;
        return false;
    }
    void Clear() { m_count = 0; }
    i32 Size() const { return m_count; }
    u32 operator[](i32 i) const { return m_ids[i]; }

private:
    u32 m_ids[N] = {};
    i32 m_count = 0;
};

}  // namespace kiln

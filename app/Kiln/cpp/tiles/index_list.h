// Doubly linked lists of records kept in a vector and linked by index, so the
// vector may grow without breaking the links. A record has u32 fields next
// and prev; kNoIndex ends a list.
#pragma once
#include <vector>

#include "engine/core/types.h"

namespace kiln {

struct IndexListHead {
    static constexpr u32 kNoIndex = 0xFFFFFFFF;
    u32 first = kNoIndex, last = kNoIndex;

    template <class Record>
    void PushBack(std::vector<Record>& records, u32 index)
    {
        Record& r = records[index];
        r.prev = last;
        r.next = kNoIndex;
        if (last != kNoIndex)
            records[last].next = index;
        else
            first = index;
        last = index;
    }
    template <class Record>
    void Remove(std::vector<Record>& records, u32 index)
    {
        Record& r = records[index];
        if (r.prev != kNoIndex)
            records[r.prev].next = r.next;
        else
            first = r.next;
        if (r.next != kNoIndex)
            records[r.next].prev = r.prev;
        else
            last = r.prev;
        r.next = r.prev = kNoIndex;
    }
};

}  // namespace kiln

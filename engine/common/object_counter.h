// Counts the live instances of a class: derive from ObjectCounter<Class>.
#pragma once
#include <atomic>

#include "engine/core/types.h"

namespace common {

template <class T>
class ObjectCounter {
public:
    ObjectCounter() { s_count.fetch_add(1, std::memory_order_relaxed); }
    ObjectCounter(const ObjectCounter&) { s_count.fetch_add(1, std::memory_order_relaxed); }
    ObjectCounter& operator=(const ObjectCounter&) = default;
    ~ObjectCounter() { s_count.fetch_sub(1, std::memory_order_relaxed); }

    static i32 GetInstanceCount() { return s_count.load(std::memory_order_relaxed); }

private:
    static inline std::atomic<i32> s_count{0};
};

}  // namespace common

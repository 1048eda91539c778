// Arrays of the tile grids: elements whose all-zero bytes are their empty
// value, made zeroed without writing them. A small one comes from calloc; a
// large one (kPagedBytes and up) is mapped straight from the system, whose
// fresh pages are zero, aligned and advised for huge pages, so that making
// it writes nothing and a grid that is mostly empty takes few page faults
// however large it is (a fault per 4 KiB page costs microseconds, one per
// 2 MiB page hardly more). Unwritten pages stay out of the resident set.
// Inaccessible pages lie before and after a mapped array, so a stray index
// on either side faults at once.
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

#include "engine/common/native_memory.h"

namespace kiln {

// The untyped storage: count x size zero bytes.
class ZeroedBlock {
public:
    static constexpr size_t kPagedBytes = size_t(2) << 20;

    ZeroedBlock() = default;
    // Throws std::bad_alloc as new would.
    ZeroedBlock(size_t count, size_t size);
    ~ZeroedBlock() { Reset(); }
    ZeroedBlock(ZeroedBlock&& other) noexcept { *this = std::move(other); }
    ZeroedBlock& operator=(ZeroedBlock&& other) noexcept;

    void* Get() { return m_data; }
    const void* Get() const { return m_data; }
    // Whether the block is mapped rather than from calloc.
    bool IsMapped() const { return m_mapping != nullptr; }

private:
    void Reset();

    void* m_data = nullptr;
    void* m_mapping = nullptr;
    size_t m_mappingBytes = 0;
    common::NativeCharge m_charge;  // count x size, either way it is made
};

template <class T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t count) : m_block(count, sizeof(T)) {}

    T* get() { return static_cast<T*>(m_block.Get()); }
    const T* get() const { return static_cast<const T*>(m_block.Get()); }
    T& operator[](size_t i) { return get()[i]; }
    const T& operator[](size_t i) const { return get()[i]; }
    bool IsMapped() const { return m_block.IsMapped(); }

private:
    ZeroedBlock m_block;
};

}  // namespace kiln

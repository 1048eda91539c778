// A heap array whose storage starts on a given byte boundary (vectors for SIMD,
// buffers handed to devices).
#pragma once
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/allocator.h"
#include "engine/core/types.h"

namespace common {

template <class T, u32 Alignment = 16>
class ValArray {
    static_assert((Alignment & (Alignment - 1)) == 0, "alignment must be a power of two");
    static constexpr u32 kAlign = Alignment < alignof(T) ? static_cast<u32>(alignof(T)) : Alignment;

public:
    ValArray() = default;
    explicit ValArray(u32 size) { Resize(size); }
    ValArray(const ValArray& other) { *this = other; }
    ValArray(ValArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    ValArray& operator=(const ValArray& other) {
        if (this == &other) return *this;
        Clear();
        if (other.m_size && Allocate(other.m_size)) {
            for (u32 i = 0; i < other.m_size; ++i) new (m_data + i) T(other.m_data[i]);
            m_size = other.m_size;
        }
        return *this;
    }
    ValArray& operator=(ValArray&& other) noexcept {
        if (this != &other) {
            Clear();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ~ValArray() { Clear(); }

    // Makes the array hold `size` value-initialised elements (old contents are
    // kept up to the new size). False (array unchanged) when memory runs out.
    bool Resize(u32 size) {
        if (size == m_size) return true;
        if (size == 0) {
            Clear();
            return true;
        }
        if (static_cast<u64>(size) * sizeof(T) > 0xFFFFFFFFull) return false;
        T* old = m_data;
        const u32 oldSize = m_size;
        m_data = nullptr;
        if (!Allocate(size)) {
            m_data = old;
            return false;
        }
        const u32 keep = oldSize < size ? oldSize : size;
        for (u32 i = 0; i < keep; ++i) new (m_data + i) T(std::move(old[i]));
        for (u32 i = keep; i < size; ++i) new (m_data + i) T();
        for (u32 i = 0; i < oldSize; ++i) old[i].~T();
        EngineFree(old);
        m_size = size;
        return true;
    }
    void Clear() {
        for (u32 i = 0; i < m_size; ++i) m_data[i].~T();
        EngineFree(m_data);
        m_data = nullptr;
        m_size = 0;
    }

    // Hands the storage to the caller, who frees it with EngineFree; the array
    // is left empty. Only for element types without destructors.
    T* Release() {
        static_assert(std::is_trivially_destructible_v<T>, "the elements would never be destroyed");
        m_size = 0;
        return std::exchange(m_data, nullptr);
    }

    // Takes over storage of at least size elements, aligned as the array's
    // own, that EngineFree frees (the elements are taken as they are). Only
    // for element types without constructors or destructors.
    void Adopt(T* data, u32 size) {
        static_assert(std::is_trivial_v<T>, "the elements would be neither made nor destroyed");
        Clear();
        m_data = data;
        m_size = data ? size : 0;
    }

    u32 Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](u32 i) { return m_data[i]; }
    const T& operator[](u32 i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    static constexpr u32 GetAlignment() { return kAlign; }

private:
    bool Allocate(u32 size) {
        // Such arrays hold files and pictures: they may be larger than the
        // engine pool has room for.
        m_data = static_cast<T*>(EngineAllocBulk(u64(size) * sizeof(T), kAlign));
        return m_data != nullptr;
    }

    T* m_data = nullptr;
    u32 m_size = 0;
};

}  // namespace common

// The engine's growable array: {data, size, capacity}, storage from the engine
// allocator. Adding one element doubles the capacity (from 1); Reserve and
// Resize give exactly the capacity asked for. Plain element types are moved
// with byte copies; types with their own copy semantics (engine strings, mount
// entries, counted pointers) are constructed, assigned and destroyed properly.
// Storage the heap cannot give is a fatal error with a message, never a write
// through null; sizes that come from outside data go through TryReserve and
// TryResize, which refuse instead.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/core/allocator.h"
#include "engine/core/types.h"

namespace orm {

namespace array_internal {

[[noreturn]] inline void SizeOverflow() {
    std::fputs("orm::Array: size overflow\n", stderr);
    std::abort();
}

[[noreturn]] inline void OutOfMemory(u64 bytes) {
    std::fprintf(stderr, "orm::Array: out of memory (%llu bytes)\n", static_cast<unsigned long long>(bytes));
    std::abort();
}

// Null when the heap refuses or the size does not fit 32 bits.
template <typename T>
T* TryAllocateElements(i32 count) {
    const u64 bytes = static_cast<u64>(count) * sizeof(T);
    if (count <= 0 || bytes > 0xFFFFFFF0ull) return nullptr;
    void* p = alignof(T) > 16 ? EngineAllocAligned(static_cast<u32>(bytes), alignof(T))
                              : EngineMalloc(static_cast<u32>(bytes));
    return static_cast<T*>(p);
}

// The same, but storage the heap cannot give is a fatal error.
template <typename T>
T* AllocateElements(i32 count) {
    const u64 bytes = static_cast<u64>(count) * sizeof(T);
    if (bytes > 0xFFFFFFF0ull) SizeOverflow();
    T* p = TryAllocateElements<T>(count);
    if (!p && count > 0) OutOfMemory(bytes);
    return p;
}

}  // namespace array_internal

template <typename T>
class Array {
    static constexpr bool kPlain = std::is_trivially_copyable_v<T>;

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    Array() = default;
    Array(const Array& other) { CopyFrom(other); }
    Array(Array&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity) {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    ~Array() { Free(); }

    Array& operator=(const Array& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            Free();
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = other.m_capacity = 0;
        }
        return *this;
    }

    i32 Size() const { return m_size; }
    i32 Capacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](i32 i) { return m_data[i]; }
    const T& operator[](i32 i) const { return m_data[i]; }
    T& Back() { return m_data[m_size - 1]; }
    const T& Back() const { return m_data[m_size - 1]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

    // Capacity to twice its value (1 when 0).
    void Grow() { Reallocate(m_capacity ? NextCapacity(m_capacity) : 1); }

    // Capacity exactly n when n is above it (count unchanged).
    void Reserve(i32 n) {
        if (n > m_capacity) Reallocate(n);
    }
    // The same, but false (and nothing changed) when the storage cannot be had.
    bool TryReserve(i32 n) { return n <= m_capacity || TryReallocate(n); }

    void PushBack(const T& value) {
        if (m_size == m_capacity) {
            T copy(value);  // value may live in this array
            Grow();
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(copy));
        } else {
            ::new (static_cast<void*>(m_data + m_size)) T(value);
        }
        ++m_size;
    }
    void PushBack(T&& value) {
        if (m_size == m_capacity) {
            T moved(std::move(value));
            Grow();
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(moved));
        } else {
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(value));
        }
        ++m_size;
    }
    template <typename... Args>
    T& EmplaceBack(Args&&... args) {
        if (m_size == m_capacity) {
            T made(std::forward<Args>(args)...);
            Grow();
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(made));
        } else {
            ::new (static_cast<void*>(m_data + m_size)) T(std::forward<Args>(args)...);
        }
        return m_data[m_size++];
    }

    void PopBack() {
        if (m_size > 0) m_data[--m_size].~T();
    }

    // Inserts before position (clamped to [0, size]).
    void Insert(i32 position, const T& value) {
        if (position < 0) position = 0;
        if (position >= m_size) {
            PushBack(value);
            return;
        }
        T copy(value);
        if (m_size == m_capacity) Grow();
        if constexpr (kPlain) {
            std::memmove(static_cast<void*>(m_data + position + 1), m_data + position,
                         sizeof(T) * (m_size - position));
            ::new (static_cast<void*>(m_data + position)) T(std::move(copy));
        } else {
            ::new (static_cast<void*>(m_data + m_size)) T(std::move(m_data[m_size - 1]));
            for (i32 i = m_size - 1; i > position; --i) m_data[i] = std::move(m_data[i - 1]);
            m_data[position] = std::move(copy);
        }
        ++m_size;
    }

    // Removes one element, moving the tail down; returns the same position, which
    // now holds the next element (Size() when the last one was removed).
    i32 EraseAt(i32 position) { return Erase(position, position + 1); }

    // Removes [first, last); returns first.
    i32 Erase(i32 first, i32 last) {
        if (first < 0) first = 0;
        if (last > m_size) last = m_size;
        if (first >= last) return first;
        const i32 count = last - first;
        if constexpr (kPlain) {
            std::memmove(static_cast<void*>(m_data + first), m_data + last, sizeof(T) * (m_size - last));
        } else {
            for (i32 i = first; i + count < m_size; ++i) m_data[i] = std::move(m_data[i + count]);
            for (i32 i = m_size - count; i < m_size; ++i) m_data[i].~T();
        }
        m_size -= count;
        return first;
    }

    // Removes the element by moving the last one into its place (order not kept).
    void EraseAtUnordered(i32 position) {
        if (position < 0 || position >= m_size) return;
        if (position != m_size - 1) m_data[position] = std::move(m_data[m_size - 1]);
        m_data[--m_size].~T();
    }

    // Index of the first element equal to value, or -1.
    template <typename U>
    i32 Find(const U& value) const {
        for (i32 i = 0; i < m_size; ++i)
            if (m_data[i] == value) return i;
        return -1;
    }

    // New elements are value-initialised; growing past the capacity makes it
    // exactly n.
    void Resize(i32 n) {
        if (n < 0) n = 0;
        if (n > m_capacity) Reserve(n);
        SetSize(n);
    }
    // The same, but false (and nothing changed) when the storage cannot be had.
    bool TryResize(i32 n) {
        if (n < 0) n = 0;
        if (!TryReserve(n)) return false;
        SetSize(n);
        return true;
    }

    // Destroys the elements and keeps the storage.
    void Clear() {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (i32 i = 0; i < m_size; ++i) m_data[i].~T();
        m_size = 0;
    }

    // Destroys the elements and frees the storage: size 0, capacity 0, data null.
    void Free() {
        Clear();
        if (m_capacity != 0) EngineFree(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

private:
    static i32 NextCapacity(i32 cap) {
        if (cap > 0x3FFFFFFF) array_internal::SizeOverflow();
        return cap * 2;
    }

    void SetSize(i32 n) {
        for (i32 i = m_size; i < n; ++i) ::new (static_cast<void*>(m_data + i)) T();
        for (i32 i = n; i < m_size; ++i) m_data[i].~T();
        m_size = n;
    }

    void Reallocate(i32 newCapacity) { Adopt(array_internal::AllocateElements<T>(newCapacity), newCapacity); }

    bool TryReallocate(i32 newCapacity) {
        T* fresh = array_internal::TryAllocateElements<T>(newCapacity);
        if (!fresh) return false;
        Adopt(fresh, newCapacity);
        return true;
    }

    // Moves the elements into `fresh` and frees the old storage.
    void Adopt(T* fresh, i32 newCapacity) {
        if (m_size) {
            if constexpr (kPlain) {
                std::memcpy(static_cast<void*>(fresh), m_data, sizeof(T) * m_size);
            } else {
                for (i32 i = 0; i < m_size; ++i) {
                    ::new (static_cast<void*>(fresh + i)) T(std::move(m_data[i]));
                    m_data[i].~T();
                }
            }
        }
        if (m_capacity != 0) EngineFree(m_data);
        m_data = fresh;
        m_capacity = newCapacity;
    }

    void CopyFrom(const Array& other) {
        Reserve(other.m_size);
        if constexpr (kPlain) {
            if (other.m_size) std::memcpy(static_cast<void*>(m_data), other.m_data, sizeof(T) * other.m_size);
        } else {
            for (i32 i = 0; i < other.m_size; ++i) ::new (static_cast<void*>(m_data + i)) T(other.m_data[i]);
        }
        m_size = other.m_size;
    }

    T* m_data = nullptr;
    i32 m_size = 0;
    i32 m_capacity = 0;
};

}  // namespace orm

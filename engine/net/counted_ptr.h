// A counted reference to an object with AddRef and Release (connections and
// message buffers of the peer-to-peer layer, whose counts are locked because
// the network thread and the main thread share them). Copying adds a
// reference; destruction and Reset drop it.
#pragma once
#include <utility>

namespace orm {

template <typename T>
class CountedPtr {
public:
    CountedPtr() = default;
    CountedPtr(std::nullptr_t) {}  // NOLINT: implicit like a plain null pointer
    // Adds a reference for this holder.
    explicit CountedPtr(T* object) : m_object(object) {
        if (m_object) m_object->AddRef();
    }
    // Takes over a reference the caller already holds.
    static CountedPtr Adopt(T* object) {
        CountedPtr p;
        p.m_object = object;
        return p;
    }
    CountedPtr(const CountedPtr& other) : CountedPtr(other.m_object) {}
    CountedPtr(CountedPtr&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~CountedPtr() { Reset(); }

    CountedPtr& operator=(const CountedPtr& other) {
        if (other.m_object) other.m_object->AddRef();  // counted before the old one goes
        T* old = m_object;
        m_object = other.m_object;
        if (old) old->Release();
        return *this;
    }
    CountedPtr& operator=(CountedPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_object;
            m_object = other.m_object;
            other.m_object = nullptr;
            if (old) old->Release();
        }
        return *this;
    }

    void Reset() {
        if (T* old = m_object) {
            m_object = nullptr;
            old->Release();
        }
    }
    // Hands the reference to the caller.
    T* Detach() {
        T* p = m_object;
        m_object = nullptr;
        return p;
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const CountedPtr& other) const { return m_object == other.m_object; }
    bool operator==(const T* other) const { return m_object == other; }

private:
    T* m_object = nullptr;
};

}  // namespace orm

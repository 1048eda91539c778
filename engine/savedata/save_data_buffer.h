// Save images in memory: a counted block of bytes handed between the game thread
// and the save-data worker, and a holder that keeps one reference to it.
//
// A save image is a 32-byte header followed by the payload. Buffers made for a
// payload always reserve the header space in front of it.
#pragma once
#include "engine/core/ref_countable.h"
#include "engine/core/types.h"

namespace orm {

constexpr i32 kSaveHeaderSize = 32;

class SaveDataBuffer_c : public AtomicRefCountable_c {
public:
    // A buffer for a payload: header space, then the payload (copied from
    // initialData when given, zeros otherwise). A negative or too large payload
    // size leaves the buffer empty.
    SaveDataBuffer_c(const void* initialData, i32 payloadSize);
    // A buffer holding exactly `size` bytes of a file image (copied when given,
    // zeros otherwise).
    struct FileImage_t {};
    SaveDataBuffer_c(FileImage_t, i32 size, const void* initialData);
    ~SaveDataBuffer_c() override;
    SaveDataBuffer_c(const SaveDataBuffer_c&) = delete;
    SaveDataBuffer_c& operator=(const SaveDataBuffer_c&) = delete;

    // Makes the size payloadSize + 32 (storage grows to exactly that when it does
    // not fit), clears every byte and copies initialData, when given, to offset 32.
    // False (nothing changes) for a negative payload or one too large to count.
    bool Resize(const void* initialData, i32 payloadSize);
    // Grows the size to at least `size`, keeping the contents; new bytes are 0.
    // Never shrinks. False when the size cannot be counted.
    bool GrowTo(i32 size);
    // Sets the size to a value within the storage already there (shrinking).
    bool SetSize(i32 size);

    u8* GetData() { return m_data; }
    const u8* GetData() const { return m_data; }
    i32 GetSize() const { return m_size; }
    i32 GetCapacity() const { return m_capacity; }
    // The bytes after the header (none when the buffer is not longer than it).
    u8* GetPayload() { return m_size > kSaveHeaderSize ? m_data + kSaveHeaderSize : nullptr; }
    i32 GetPayloadSize() const { return m_size > kSaveHeaderSize ? m_size - kSaveHeaderSize : 0; }

private:
    bool Reserve(i32 capacity, bool keep);

    u8* m_data = nullptr;
    i32 m_size = 0;
    i32 m_capacity = 0;
};

// Holds one reference to a counted object (a save-data buffer). Assigning takes
// a reference to the new object before the old one is released.
template <typename T>
class AtomicRefHolder {
public:
    AtomicRefHolder() = default;
    AtomicRefHolder(T* object) : m_object(object) {  // NOLINT: implicit like a raw pointer
        if (m_object) m_object->AddRef();
    }
    AtomicRefHolder(const AtomicRefHolder& other) : AtomicRefHolder(other.m_object) {}
    AtomicRefHolder(AtomicRefHolder&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~AtomicRefHolder() { Reset(); }

    AtomicRefHolder& operator=(T* object) {
        if (object) object->AddRef();
        T* old = m_object;
        m_object = object;
        if (old) old->Release();
        return *this;
    }
    AtomicRefHolder& operator=(const AtomicRefHolder& other) { return *this = other.m_object; }
    AtomicRefHolder& operator=(AtomicRefHolder&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = other.m_object;
            other.m_object = nullptr;
        }
        return *this;
    }

    void Reset() {
        T* old = m_object;
        m_object = nullptr;
        if (old) old->Release();
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

}  // namespace orm

// The audio command buffer: the main thread appends commands of 32-bit words,
// the audio update thread reads them back in order. Each command is its opcode
// followed by its operands. An operand of n bytes starts at a byte offset (from
// the start of the storage) that is a multiple of the smallest power of two not
// below n, and at least 4; the words skipped to get there are padding, and the
// reader skips the same words. Pointers take 8 bytes. Objects (names,
// parameter blocks) are constructed in place and destroyed by the reader.
#pragma once
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/resource.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

namespace orm {

// A resource operand: its pointer goes with one reference of its own.
template <typename T>
struct AudioCounted {
    T* resource;
};
template <typename T>
AudioCounted<T> Counted(T* resource) {
    return {resource};
}

enum AudioOpcode_e : u32 {
    kAudioCmdPlay = 0,
    kAudioCmdStart = 1,
    kAudioCmdNothing = 2,
    kAudioCmdStop = 3,
    kAudioCmdPause = 4,
    kAudioCmdResume = 5,
    kAudioCmdSetFadeOutTime = 6,
    kAudioCmdSetVolume = 7,
    kAudioCmdSetLoop = 8,
    kAudioCmdSetPan = 9,
    kAudioCmdSetGroup = 10,
    kAudioCmdFadeVolume = 11,
    kAudioCmdSetPosition = 12,
    kAudioCmdSetVelocity = 13,
    kAudioCmdSetPositional = 14,
    kAudioCmdSetFilter = 15,
    kAudioCmdSetFilterRecord = 16,
    kAudioCmdApplyFilter = 17,
    kAudioCmdKill = 18,
    kAudioCmdSetSpeed = 19,
    kAudioCmdSetOutputBus = 20,
    kAudioCmdSetOutputBusById = 21,
    kAudioCmdGroupSetName = 22,
    kAudioCmdGroupSetVolume = 23,
    kAudioCmdBusConnect = 24,
    kAudioCmdBusConnectById = 25,
    kAudioCmdFilterBusFilter = 26,
    kAudioCmdReverbBusReverb = 27,
    kAudioCmdReverbBusFilter = 28,
    kAudioCmdReverbBusVolume = 29,
    kAudioCmdMasterBusVolume = 30,
    kAudioCmdReserved31 = 31,
    kAudioCmdReserved32 = 32,
    kAudioCmdSetListener = 33,
    kAudioCmdEnd = 34,
};

class AudioCommandBuffer {
public:
    static constexpr u32 kGrowthStep = 128;  // words

    AudioCommandBuffer() = default;
    ~AudioCommandBuffer();
    AudioCommandBuffer(const AudioCommandBuffer&) = delete;
    AudioCommandBuffer& operator=(const AudioCommandBuffer&) = delete;

    // The word index at which an operand of `bytes` bytes goes when the next
    // free word is `position`.
    static u32 AlignedPosition(u32 position, u32 bytes) {
        const u32 alignWords = std::bit_ceil(bytes < 4 ? 4u : bytes) / 4;
        return (position + alignWords - 1) / alignWords * alignWords;
    }

    // Makes room for n more words: nothing when count + n is below the
    // capacity; otherwise the capacity grows by max(n, 128) rounded up to a
    // multiple of 128.
    void Reserve(u32 words);

    // Writing (main thread).
    void WriteWord(u32 word) {
        Reserve(1);
        m_words[m_count++] = word;
    }
    void WriteInt(i32 value) { WriteWord(static_cast<u32>(value)); }
    void WriteFloat(f32 value) { WriteWord(std::bit_cast<u32>(value)); }
    void WriteFlag(bool value) { WriteWord(value ? 1u : 0u); }
    void WritePointer(const void* pointer) { Emplace<const void*>(pointer); }
    // The pointer with one reference that the reader takes over.
    template <typename T>
    void WriteResource(T* resource) {
        if (resource) resource->AddRef();
        WritePointer(resource);
    }
    // Appends an opcode and its operands in order: integers, floats and flags
    // as words, pointers, counted resources, vectors and other objects at
    // their aligned places.
    template <typename... Operands>
    void Append(u32 opcode, const Operands&... operands) {
        WriteWord(opcode);
        (WriteOperand(operands), ...);
    }
    void WriteOperand(u32 word) { WriteWord(word); }
    void WriteOperand(i32 value) { WriteInt(value); }
    void WriteOperand(f32 value) { WriteFloat(value); }
    void WriteOperand(bool value) { WriteFlag(value); }
    void WriteOperand(const void* pointer) { WritePointer(pointer); }
    void WriteOperand(const math::v4& vector) { Emplace<math::v4>(vector); }
    template <typename T>
    void WriteOperand(const AudioCounted<T>& counted) {
        WriteResource(counted.resource);
    }
    template <typename T>
    void WriteOperand(const T& object) {
        Emplace<T>(object);
    }

    // Constructs an operand in place at its aligned position.
    template <typename T, typename... Args>
    T* Emplace(Args&&... args) {
        const u32 at = AlignedPosition(m_count, sizeof(T));
        const u32 words = static_cast<u32>((sizeof(T) + 3) / 4);
        Reserve(at - m_count + words);
        while (m_count < at) m_words[m_count++] = 0;
        T* object = new (m_words + at) T(std::forward<Args>(args)...);
        m_count = at + words;
        return object;
    }

    // Reading (update thread).
    bool AtEnd() const { return m_read >= m_count; }
    u32 ReadWord() { return m_read < m_count ? m_words[m_read++] : 0; }
    i32 ReadInt() { return static_cast<i32>(ReadWord()); }
    f32 ReadFloat() { return std::bit_cast<f32>(ReadWord()); }
    bool ReadFlag() { return ReadWord() != 0; }
    template <typename T>
    T* ReadPointer() {
        const void* const* p = Object<const void*>();
        return p ? static_cast<T*>(const_cast<void*>(*p)) : nullptr;
    }
    // Takes over the resource's reference and clears the word.
    template <typename T>
    ResourceRef<T> TakeResource() {
        const void** p = Object<const void*>();
        if (!p) return {};
        T* resource = static_cast<T*>(const_cast<void*>(*p));
        *p = nullptr;
        return ResourceRef<T>::Adopt(resource);
    }
    // The operand in place (null past the end); the reader destroys objects
    // with a destructor of their own.
    template <typename T>
    T* Object() {
        const u32 at = AlignedPosition(m_read, sizeof(T));
        const u32 words = static_cast<u32>((sizeof(T) + 3) / 4);
        if (at + words > m_count) {
            m_read = m_count;
            return nullptr;
        }
        m_read = at + words;
        return reinterpret_cast<T*>(m_words + at);
    }

    // Read position and count back to 0; the storage is kept.
    void Reset() { m_read = m_count = 0; }

    u32 GetCapacity() const { return m_capacity; }
    u32 GetCount() const { return m_count; }
    u32 GetReadPosition() const { return m_read; }
    const u32* GetWords() const { return m_words; }

private:
    u32* m_words = nullptr;  // 16-byte aligned
    u32 m_capacity = 0;
    u32 m_read = 0;
    u32 m_count = 0;
    u32 m_growth = kGrowthStep;
};

}  // namespace orm

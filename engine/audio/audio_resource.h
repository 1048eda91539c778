// Groups and buses: the two ways in which many voices are treated alike. A
// group is a named volume that its voices multiply into their gains; a bus is a
// mixing voice that voices and other buses send into (the master bus, filter
// buses and reverb buses). Both are counted across threads; every change made
// on the main thread travels as an audio command and is applied on the audio
// update thread.
#pragma once
#include <atomic>
#include <mutex>

#include "engine/audio/i3dl2_reverb.h"
#include "engine/core/resource.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class MixVoice_c;
class Voice_c;

class AudioResource_c {
public:
    // The count starts at 0; the serial comes from a program-wide counter.
    AudioResource_c();
    AudioResource_c(const AudioResource_c&) = delete;
    AudioResource_c& operator=(const AudioResource_c&) = delete;
    virtual void Hook() {}
    virtual ~AudioResource_c() = default;

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 deletes the object.
    void Release() {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    i32 GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }
    u32 GetSerial() const { return m_serial; }

private:
    std::atomic<i32> m_refCount{0};
    u32 m_serial;
};

class AudioGroup_c : public AudioResource_c {
public:
    // The volume is clamped to [0, 1].
    AudioGroup_c(const char* name, f32 volume);

    String_c GetName() const;
    bool HasName(const char* name) const;
    void SetName(const char* name);
    // Read by voices on the update thread and by scripts on the main thread.
    f32 GetVolume() const { return m_volume.load(std::memory_order_relaxed); }
    // Stored as given (command 23 does not clamp).
    void SetVolume(f32 volume) { m_volume.store(volume, std::memory_order_relaxed); }

    // Command 23: the volume, on the update thread.
    void QueueSetVolume(f32 volume);

private:
    mutable std::mutex m_nameLock;  // renamed on the update thread, read on the main thread
    String_c m_name;
    std::atomic<f32> m_volume;
};

enum BusKind_e : i32 { kBusMaster = 1, kBusReverb = 2, kBusFilter = 3 };
// Filter kinds of filter buses and voice filters.
enum AudioFilterKind_e : i32 { kAudioLowPass = 1, kAudioHighPass = 2, kAudioBandPass = 3 };

constexpr i32 kMasterBusId = 0xFFFF;

class Bus_c : public AudioResource_c {
public:
    explicit Bus_c(i32 id) : m_id(id) {}
    i32 GetId() const { return m_id; }

    virtual i32 GetKind() const = 0;
    // Routes the voice's platform voice into this bus (the flags are not used).
    virtual void ConnectVoice(Voice_c* voice, u32 flags) = 0;
    virtual MixVoice_c* GetPlatformVoice() const = 0;
    // Routes this bus into the given one (the flags are not used); the
    // reference passed in is dropped.
    virtual void ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) = 0;
    // Gives the mixer voice back early (the device shuts down while the bus is
    // still held); the bus then does nothing.
    virtual void ReleasePlatformVoice() {}

    // Command 25: connects this bus to the bus with the id, on the update thread.
    void QueueConnect(i32 id, u32 flags);

protected:
    i32 m_id;
};

struct FilterBusParams_s {
    String_c name;
    i32 kind = kAudioLowPass;
    f32 volume = 1.0f;
    f32 frequency = 5000.0f;  // Hz
    f32 oneOverQ = 1.0f;
};

class FilterBus_c : public Bus_c {
public:
    using Bus_c::Bus_c;
    i32 GetKind() const override { return kBusFilter; }
    // Command 26.
    void QueueFilter(f32 volume, f32 frequency, f32 oneOverQ);
    virtual void ApplyFilter(f32 volume, f32 frequency, f32 oneOverQ) = 0;
};

class MasterBus_c : public Bus_c {
public:
    MasterBus_c() : Bus_c(kMasterBusId) {}
    i32 GetKind() const override { return kBusMaster; }
    // The master bus sends nowhere: this only drops the reference.
    void ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) override {
        (void)flags;
        bus.Reset();
    }
    // Command 30.
    void QueueVolume(f32 volume);
    virtual void ApplyVolume(f32 volume) = 0;
};

struct ReverbBusParams_s {
    String_c name;
    I3DL2Reverb_s reverb;
};

class ReverbBus_c : public Bus_c {
public:
    using Bus_c::Bus_c;
    i32 GetKind() const override { return kBusReverb; }
    // Commands 27, 28 and 29.
    void QueueReverb(const ReverbBusParams_s& parameters);
    void QueueFilter(f32 frequency, u32 word);
    void QueueVolume(f32 volume);
    virtual void ApplyReverb(const ReverbBusParams_s& parameters) = 0;
    virtual void ApplyFilter(f32 frequency, u32 word) = 0;
    virtual void ApplyVolume(f32 volume) = 0;
};

}  // namespace orm

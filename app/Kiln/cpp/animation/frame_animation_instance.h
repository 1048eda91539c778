// Playing frame animations: an instance plays one animation of a data bank on
// one sprite (normalised time, speed, direction, playing flag, play-once or
// loop mode) and writes the frame for its time into the sprite's frame field;
// the manager owns a pool of instances addressed by slot and advances the
// playing ones once per Update.
#pragma once
#include <vector>

#include "app/Kiln/cpp/animation/frame_animation_data_bank.h"
#include "engine/common/handle.h"
#include "lib/varrow_display/drawable.h"

namespace kiln {

class FrameAnimationInstanceManager;

class FrameAnimationInstance : public common::StrongHandledObject<FrameAnimationInstance> {
public:
    // Frame number for the current time: 0 without a bank or frames; the
    // looping lookup in mode 1, else the play-once one.
    i32 GetCurrentFrame() const;
    // Writes the current frame into the drawable (when there is one).
    void RefreshSpriteFrame();
    // Switches to a valid animation of the bank and takes its default mode.
    void SetAnimation(i32 id);

    void Play() { playing = 1; }
    void Pause() { playing = 0; }
    i32 GetPlaybackState() const { return playing == 1 ? 1 : 0; }
    void Reverse() { direction *= -1.0f; }
    void SetPlaybackDirection(f32 v) { direction = v < 0.0f ? -1.0f : 1.0f; }
    // The speed's sign sets the direction.
    void SetPlaybackSpeed(f32 v);
    void ResetTime() { time = direction == 1.0f ? 0.0f : 1.0f; }
    void ResetPlayback();
    // 1 when a play-once animation has reached its end in its direction.
    i32 HasFinished() const;
    // Back to the constructed state without animation, slot or drawable; the
    // bank and manager links stay.
    void Reset();
    // Hands the slot back to the manager (nothing once the manager is gone).
    void Release();

    f32 time = 0.0f;
    f32 speed = 1.0f;
    f32 direction = 1.0f;
    i32 playing = 0;
    i32 mode = kFrameAnimationModeOnce;
    i32 animationId = 0;
    i32 slot = 0;
    common::StrongHandle<plexa2d::DrawableObjectHasFrame> drawable;
    common::StrongHandle<FrameAnimationDataBank> bank;
    common::WeakHandle<FrameAnimationInstanceManager> manager;
};

class FrameAnimationInstanceManager : public common::StrongHandledObject<FrameAnimationInstanceManager> {
public:
    enum : i32 { kMinPool = 32, kMaxPool = 8192 };

    // A manager without bank makes no instances.
    explicit FrameAnimationInstanceManager(FrameAnimationDataBank* bank);

    // Raises the pool's capacity to n clamped to kMinPool..kMaxPool.
    void Reserve(i32 n);
    // A new instance of a valid animation in a slot of the pool (stopped, at
    // time 0, in the row's default mode); null for an invalid id.
    FrameAnimationInstance* MakeInstance(i32 id, plexa2d::DrawableObjectHasFrame* drawable);
    // Resets the slot's instance and frees the slot; out-of-range or free
    // slots are ignored.
    void ReleaseInstance(i32 slot);
    void SetGlobalPlaybackSpeed(f32 v) { m_globalSpeed = v; }
    // Advances every playing instance by dt seconds and sets its sprite's frame.
    void Update(f32 dt);

    FrameAnimationDataBank* Bank() const { return m_bank.Get(); }
    size_t PoolSize() const { return m_pool.size(); }
    size_t PoolCapacity() const { return m_pool.capacity(); }
    size_t FreeSlotCount() const { return m_freeSlots.size(); }
    FrameAnimationInstance* InstanceAt(i32 slot) const;

private:
    i32 AllocateSlot();

    std::vector<common::StrongHandle<FrameAnimationInstance>> m_pool;
    std::vector<i32> m_freeSlots;
    common::StrongHandle<FrameAnimationDataBank> m_bank;
    f32 m_globalSpeed = 1.0f;
};

}  // namespace kiln

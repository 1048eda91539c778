/*
 * Plays one frame animation instance and runs the pool that owns and advances them. An instance
 * holds an animation id into its bank plus time, speed, direction, playing flag and mode, and
 * looks up its frame through FrameOfRow. The manager keeps instances in m_pool by slot; slot 0
 * holds one it never hands out, and freed slots are reused last-in first-out. Update turns seconds
 * into 1/60 s ticks and advances each playing instance by the row's normalised frame time per
 * tick, then writes the frame to its drawable.
 */
#include "app/Kiln/cpp/animation/frame_animation_instance.h"

namespace kiln {

// --- instances ---------------------------------------------------------------------

namespace {

i32 FrameOfRow(const FrameAnimationRow* row, i32 mode, f32 time) {
    if (!row) return 0;
    const size_t n = row->frames.size();
    // Only kFrameAnimationModeLoop wraps the time; every other mode value clamps it.
    const i32 k = mode == kFrameAnimationModeLoop ? FrameIndexAtTimeLooping(n, time) : FrameIndexAtTime(n, time);
    return row->frames[size_t(k)];
}

}  // namespace

i32 FrameAnimationInstance::GetCurrentFrame() const {
    // The row is looked up on every call, so releasing the data in the bank makes the instance
    // show 0 at once.
    return FrameOfRow(bank ? bank->FindRow(animationId) : nullptr, mode, time);
}

void FrameAnimationInstance::RefreshSpriteFrame() {
    if (drawable) drawable->frame = f32(GetCurrentFrame());
}

void FrameAnimationInstance::SetAnimation(i32 id) {
    const FrameAnimationRow* row = bank ? bank->FindRow(id) : nullptr;
    // An invalid id leaves the animation and mode as they were.
    if (!row) return;
    animationId = id;
    mode = row->defaultMode;
}

void FrameAnimationInstance::SetPlaybackSpeed(f32 v) {
    // speed stays non-negative and direction holds the sign.
    if (v < 0.0f) {
        direction = -1.0f;
        speed = -v;
    } else {
        direction = 1.0f;
        speed = v;
    }
}

void FrameAnimationInstance::ResetPlayback() {
    time = 0.0f;
    speed = 1.0f;
    direction = 1.0f;
    playing = 0;
    // Without a bank the mode is left unchanged.
    if (bank) {
        const FrameAnimationRow* row = bank->FindRow(animationId);
        mode = row ? row->defaultMode : 0;
    }
}

i32 FrameAnimationInstance::HasFinished() const {
    if (mode != kFrameAnimationModeOnce) return 0;
    // Any direction other than exactly 1 counts as backward.
    return (direction == 1.0f ? time >= 1.0f : time <= 0.0f) ? 1 : 0;
}

void FrameAnimationInstance::Reset() {
    time = 0.0f;
    speed = 1.0f;
    direction = 1.0f;
    playing = 0;
    mode = kFrameAnimationModeOnce;
    animationId = 0;
    // Slot 0 marks an instance that holds no slot, which ReleaseInstance uses to ignore a second
    // release.
    slot = 0;
    drawable.Release();
}

void FrameAnimationInstance::Release() {
    if (FrameAnimationInstanceManager* m = manager.Get()) m->ReleaseInstance(slot);
}

// --- the manager ---------------------------------------------------------------------

FrameAnimationInstanceManager::FrameAnimationInstanceManager(FrameAnimationDataBank* bank) : m_bank(bank) {
    m_pool.reserve(kMinPool);
    // This fills slot 0, so real slots start at 1.
    auto* placeholder = new FrameAnimationInstance();
    placeholder->bank = bank;
    placeholder->manager = this;
    m_pool.emplace_back(placeholder);
}

void FrameAnimationInstanceManager::Reserve(i32 n) {
    n = n < kMinPool ? kMinPool : n > kMaxPool ? kMaxPool : n;
    // Reserve only ever grows the capacity.
    if (m_pool.capacity() < size_t(n)) m_pool.reserve(size_t(n));
}

FrameAnimationInstance* FrameAnimationInstanceManager::InstanceAt(i32 slot) const {
    return slot >= 0 && size_t(slot) < m_pool.size() ? m_pool[size_t(slot)].Get() : nullptr;
}

i32 FrameAnimationInstanceManager::AllocateSlot() {
    if (!m_freeSlots.empty()) {
        const i32 slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        return slot;
    }
    // The new entry only makes the slot exist; MakeInstance overwrites it right away.
    m_pool.emplace_back(new FrameAnimationInstance());
    return i32(m_pool.size()) - 1;
}

FrameAnimationInstance* FrameAnimationInstanceManager::MakeInstance(i32 id, plexa2d::DrawableObjectHasFrame* drawable) {
    const FrameAnimationRow* row = m_bank ? m_bank->FindRow(id) : nullptr;
    if (!row) return nullptr;
    auto* instance = new FrameAnimationInstance();
    const i32 slot = AllocateSlot();
    instance->animationId = id;
    instance->mode = row->defaultMode;
    instance->bank = m_bank;
    instance->manager = this;
    instance->slot = slot;
    instance->drawable = drawable;
    // A reused slot gets this new instance rather than the reset one that held it.
    m_pool[size_t(slot)] = instance;
    return instance;
}

void FrameAnimationInstanceManager::ReleaseInstance(i32 slot) {
    FrameAnimationInstance* instance = slot > 0 ? InstanceAt(slot) : nullptr;
    // A released instance has slot 0, so a second release pushes no duplicate free slot.
    if (!instance || instance->slot == 0) return;
    instance->Reset();
    m_freeSlots.push_back(slot);
}

void FrameAnimationInstanceManager::Update(f32 dt) {
    // With dt 1/30 s this gives 2 ticks; on an 8-entry row at speed 1, time grows by 0.25.
    const f32 ticks = dt * 60.0f;
    for (const common::StrongHandle<FrameAnimationInstance>& entry : m_pool) {
        FrameAnimationInstance& instance = *entry;
        if (instance.playing != 1) continue;
        // Pool entries read the manager's bank, which is their own.
        const FrameAnimationRow* row = m_bank ? m_bank->FindRow(instance.animationId) : nullptr;
        const f32 rowTime = row ? row->normalisedFrameTime : 0.0f;
        // The time is neither clamped nor wrapped here; the frame lookup does that.
        instance.time = instance.time + rowTime * instance.speed * m_globalSpeed * instance.direction * ticks;
        if (instance.drawable) instance.drawable->frame = f32(FrameOfRow(row, instance.mode, instance.time));
    }
}

}  // namespace kiln

// A local player's trophies (achievements). The net services unlock queued
// trophies through it once its list is ready (state 4). Neither back end loads
// a list or unlocks anything: store achievements go through the store's own
// script library.
#pragma once
#include "engine/core/array.h"
#include "engine/core/types.h"

namespace orm {

struct TrophyRecord_s {
    i32 id = 0;
    u8 unlocked = 0;
};

class Trophies_c {
public:
    static constexpr i32 kStateReady = 4;

    Trophies_c() = default;
    Trophies_c(const Trophies_c&) = delete;
    Trophies_c& operator=(const Trophies_c&) = delete;
    virtual ~Trophies_c() = default;
    virtual void Unlock(i32 trophyId) = 0;

    // The unlocked flag of the first record with the id; false when none.
    bool IsUnlocked(i32 trophyId) const;

    i32 GetUserId() const { return m_userId; }
    i32 GetState() const { return m_state; }
    void SetState(i32 state) { m_state = state; }
    Array<TrophyRecord_s>& GetTrophies() { return m_trophies; }

protected:
    i32 m_userId = -1;
    i32 m_state = 0;
    Array<TrophyRecord_s> m_trophies;
};

class SteamTrophies_c final : public Trophies_c {
public:
    explicit SteamTrophies_c(i32 userId) { m_userId = userId; }
    void Unlock(i32) override {}
};

class OrmTrophies_c final : public Trophies_c {
public:
    explicit OrmTrophies_c(i32 userId) { m_userId = userId; }
    void Unlock(i32) override {}
};

}  // namespace orm

/*
 * Finds a trophy's unlocked flag by a linear scan of the player's records.
 */
#include "engine/net/trophies.h"

namespace orm {

bool Trophies_c::IsUnlocked(i32 trophyId) const {
    for (const TrophyRecord_s& t : m_trophies)
        if (t.id == trophyId) return t.unlocked != 0;
    return false;
}

}  // namespace orm
